"""End to end: a huge plain text from another program's clipboard pasted
into the text editor. While it goes in, the window answers the tree within a
second and shows its progress with Cancel; Cancel leaves the document as it
was, and a paste left to finish arrives whole at the caret."""

import subprocess
import time

import harness

KEPT = "kept as it was"


def huge_text(megabytes):
    line = "line %07d of a huge paste, plain words to fill it up\n"
    lines = []
    size = 0
    while size < megabytes * 1_000_000:
        lines.append(line % len(lines))
        size += len(lines[-1])
    return "".join(lines)


def own_clipboard(text):
    """xclip holds the clipboard (it serves the text from the background)."""
    data = text.encode()
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=data, check=True)
    harness.Suite._wait(lambda: len(harness.clipboard_text()) == len(data), 30,
                        "xclip to hold the clipboard")


def characters(document):
    return document.queryText().characterCount


def answers_while_pasting(suite, document):
    """Waits for the paste's panel, then asks the tree about the document:
    the answer comes within a second. Returns the panel. The panel is looked
    for in the form alone: a walk of the whole tree, one question a turn of
    the suite's event loop, would take seconds."""
    panel = suite.find(name="Pasting", role="progress bar", showing=True, root=document.parent)
    start = time.time()
    assert suite.showing(panel) and characters(document) > len(KEPT)
    took = time.time() - start
    assert took < 1.0, "the tree took %.1f s to answer during the paste" % took
    return panel


def cancel(suite, panel, document, how):
    """Cancels the paste as soon as its panel shows, then waits for the panel
    to go: the window answers within a second meanwhile (Cancel undoes what
    went in, in one go), and the document is as it was."""
    how()
    deadline = time.time() + 30
    while time.time() < deadline:
        start = time.time()
        showing = suite.showing(panel)
        took = time.time() - start
        assert took < 1.0, "the tree took %.1f s to answer after Cancel" % took
        if not showing:
            break
        time.sleep(0.1)
    assert not suite.showing(panel), "the panel stayed"
    left = suite.text_of(document)
    assert left == KEPT, (len(left), left[:30], left[-30:])


def paste_at_end():
    harness.key("ctrl+End")
    harness.key("ctrl+v")


def test_cancel_then_paste_whole():
    pasted = huge_text(40)
    own_clipboard(pasted)
    suite = harness.Suite(harness.binary())
    try:
        suite.press(suite.find(role="push button", name="Scrivo"))
        document = suite.find(role="text", name="Document", showing=True)
        suite.set_text(document, KEPT)
        suite.wait_for(lambda: suite.text_of(document) == KEPT, "the typed text")
        suite.click(document)
        harness.wait_focus(suite, "Document")

        # Cancel part of the way in.
        paste_at_end()
        panel = answers_while_pasting(suite, document)
        button = suite.find(role="push button", name="Cancel", root=panel.parent)
        cancel(suite, panel, document, lambda: suite.press(button))

        # Escape on the panel cancels too.
        harness.wait_focus(suite, "Document")
        paste_at_end()
        panel = answers_while_pasting(suite, document)
        cancel(suite, panel, document, lambda: harness.key("Escape"))

        # Left to finish, it arrives whole after the text at the caret; the
        # window answers throughout.
        harness.wait_focus(suite, "Document")
        paste_at_end()
        panel = suite.find(name="Pasting", role="progress bar", showing=True, root=document.parent)
        whole = len(KEPT) + len(pasted)
        deadline = time.time() + 240
        while time.time() < deadline:
            start = time.time()
            count = characters(document)
            took = time.time() - start
            assert took < 1.0, "the tree took %.1f s to answer during the paste" % took
            if count == whole:
                break
            time.sleep(0.2)
        assert characters(document) == whole, (characters(document), whole)
        suite.wait_for(lambda: not suite.showing(panel), "the panel to go at the end")
        text = document.queryText()
        assert text.getText(0, 40) == (KEPT + pasted)[:40], text.getText(0, 40)
        assert text.getText(whole - 60, whole) == pasted[-60:], text.getText(whole - 60, whole)
        middle = len(KEPT) + len(pasted) // 2
        assert text.getText(middle, middle + 200) == pasted[middle - len(KEPT):][:200]
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_cancel_then_paste_whole], screen="1280x800")
