"""End to end: a long File > Open keeps the window answering, shows its
progress with Cancel, and Cancel leaves the document as it was."""

import os
import tempfile
import time

import harness


def big_rtf(path, paragraphs):
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi ")
        f.write(b"{\\b bold} and plain words in a long document\\par\n" * paragraphs)
        f.write(b"}")


def open_through_dialog(suite, path, confirm):
    # With the mouse: the dialogs are modal, and an action pressed through
    # the tree would hold the tree's answer until they close.
    menu_bar = suite.find(role="menu bar")
    suite.click(suite.find(role="menu item", name="File", root=menu_bar))
    suite.click(suite.find(role="menu item", name="Open", showing=True))
    if confirm:  # the typed text is not saved: discard it?
        yes = suite.find(role="push button", name="Yes", showing=True)
        suite.press(yes)
        suite.wait_for(lambda: not suite.find_all(role="push button", name="Yes", showing=True),
                       "the question to close")
    dialog = suite.find(role="dialog", showing=True)
    boxes = [acc for acc in suite.find_all(role="text", root=dialog) if suite.showing(acc)]
    assert boxes, "no file name box in the open dialog"
    suite.set_text(boxes[-1], path)
    suite.press(suite.find(role="push button", name="Open", root=dialog))


def test_cancel_then_finish():
    folder = tempfile.mkdtemp(prefix="tavrin-load-")
    path = os.path.join(folder, "long.rtf")
    big_rtf(path, 400_000)  # about 20 MB
    suite = harness.Suite(harness.binary())
    try:
        suite.press(suite.find(role="push button", name="Scrivo"))
        document = suite.find(role="text", name="Document", showing=True)
        suite.set_text(document, "kept as it was")
        suite.wait_for(lambda: suite.text_of(document) == "kept as it was", "the typed text")

        open_through_dialog(suite, path, confirm=True)
        panel = suite.find(name="Opening long.rtf", role="progress bar", showing=True)
        # The window answers while the file is read.
        start = time.time()
        suite.find_all(role="push button", showing=True)
        assert time.time() - start < 1.0, "the tree took %.1f s to answer" % (time.time() - start)
        suite.press(suite.find(role="push button", name="Cancel", showing=True))
        suite.wait_for(lambda: not suite.showing(panel), "the panel to go")
        assert suite.text_of(document) == "kept as it was", suite.text_of(document)[:80]

        open_through_dialog(suite, path, confirm=True)
        suite.wait_for(lambda: suite.text_of(document).startswith("bold and plain"),
                       "the opened document", seconds=120)
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_cancel_then_finish])
