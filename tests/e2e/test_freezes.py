"""End to end: hostile content does not freeze the window. Markup nested
thirty thousand levels deep, as some web pages copy, is pasted into the
text editor while another program owns the clipboard; a document of a
gigabyte is refused for the memory it would need. Throughout, the window
answers the accessibility tree, and nothing typed is lost."""

import os
import subprocess
import time

import harness
from harness import key, type_text, wait_focus

LEVELS = 30_000


def deep_markup():
    tags = ("div", "b", "i")
    opening = "".join("<%s>" % tags[level % 3] for level in range(LEVELS))
    closing = "".join("</%s>" % tags[level % 3] for level in reversed(range(LEVELS)))
    return ("<html><body>" + opening + "deep words" + closing + "</body></html>").encode()


def answers_within(suite, seconds):
    start = time.time()
    suite.find_all(role="push button", showing=True)
    took = time.time() - start
    assert took < seconds, "the tree took %.1f s to answer" % took


def test_deeply_nested_markup_pasted():
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "text/html",
                              "-i"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    owner.stdin.write(deep_markup())
    owner.stdin.close()
    suite = None
    try:
        harness.Suite._wait(
            lambda: b"deep words" in subprocess.run(
                ["xclip", "-o", "-selection", "clipboard", "-t", "text/html"],
                capture_output=True, timeout=10).stdout, 10, "xclip to hold the markup")
        suite = harness.Suite(harness.binary())
        suite.press(suite.find(role="push button", name="Scrivo"))
        document = suite.find(role="text", name="Document", showing=True)
        wait_focus(suite, "Document")
        type_text("a")
        key("ctrl+v")
        answers_within(suite, 1.0)
        type_text("z")
        suite.wait_for(lambda: suite.text_of(document) == "adeep wordsz",
                       "the pasted words between the typed ones (it holds %r)"
                       % suite.text_of(document)[:80], seconds=10)
        answers_within(suite, 1.0)
    finally:
        if suite:
            suite.close()
        owner.kill()
        owner.wait(5)


def bare_paragraphs(path, size):
    chunk = b"\\par\n" * 200_000
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi ")
        for _ in range(size // len(chunk)):
            f.write(chunk)
        f.write(b"}")


def test_a_document_too_large_for_memory():
    folder = harness.scratch("tavrin-freeze-")
    path = os.path.join(folder, "huge.rtf")
    bare_paragraphs(path, 1 << 30)  # two hundred million paragraphs
    suite = harness.Suite(harness.binary())
    try:
        suite.press(suite.find(role="push button", name="Scrivo"))
        document = suite.find(role="text", name="Document", showing=True)
        wait_focus(suite, "Document")
        type_text("kept")
        suite.wait_for(lambda: suite.text_of(document) == "kept", "the typed text")
        suite.choose("File", "Open")
        suite.press(suite.find(role="push button", name="Yes", showing=True))
        suite.answer_file_dialog(path, "Open")
        deadline = time.time() + 120
        while not suite.find_all(role="push button", name="OK", showing=True):
            assert time.time() < deadline, "no message after two minutes"
            assert suite.proc.poll() is None, "the suite ended (%r)" % suite.proc.returncode
            answers_within(suite, 1.0)
            time.sleep(0.3)
        said = [label.name for label in suite.find_all(role="label", showing=True)]
        assert any("of memory to open" in name for name in said), said
        suite.press(suite.find(role="push button", name="OK", showing=True))
        assert suite.text_of(document) == "kept", suite.text_of(document)[:80]
    finally:
        suite.close()
        os.remove(path)


if __name__ == "__main__":
    harness.run([test_deeply_nested_markup_pasted, test_a_document_too_large_for_memory],
                screen="1280x800")
