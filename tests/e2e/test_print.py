"""End to end: two presses of the printer button, then exit, deliver one
job to a real CUPS server whose text holds the RTF source twice. With
--wayland, on a headless Wayland session instead of X11."""

import subprocess
import sys
import time

import cups
import harness


def test_print_twice_then_exit():
    server = cups.PrivateCups()
    suite = None
    try:
        suite = harness.Suite(harness.binary(), env=server.env())
        suite.press(suite.find(role="push button", name="Scrivo"))
        document = suite.find(name="Document", showing=True)
        suite.set_text(document, "Hello printer")
        printer_button = suite.find(role="push button", name="Print", showing=True)
        suite.click(printer_button)
        suite.click(printer_button)
        assert server.documents() == [], "printed before the suite ended"

        # The text editor's menu bar hides Exit: switch tools first.
        suite.press(suite.find(role="push button", name="Clip"))
        menu_bar = suite.find(role="menu bar")
        file_menu = suite.find(role="menu item", name="File", root=menu_bar)
        suite.press(suite.find(role="menu item", name="Exit", root=file_menu))
        assert suite.wait_exit(60) == 0

        deadline = time.time() + 30
        while not server.documents() and time.time() < deadline:
            time.sleep(0.2)
        documents = server.documents()
        assert len(documents) == 1, "jobs: %r; log: %s" % (documents, server.log())
        text = subprocess.run(["pdftotext", "-layout", documents[0], "-"],
                              capture_output=True, text=True, check=True).stdout
        assert text.count("{\\rtf1") == 2, text[:2000]
        assert text.count("Hello printer") == 2, text[:2000]
    finally:
        if suite:
            suite.close()
        server.stop()


if __name__ == "__main__":
    harness.run([test_print_twice_then_exit], wayland="--wayland" in sys.argv)
