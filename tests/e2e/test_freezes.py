"""End to end: hostile clipboard content does not freeze the window. Markup
nested thirty thousand levels deep, as some web pages copy, is pasted into
the text editor while another program owns the clipboard; the window keeps
answering the accessibility tree and the text arrives."""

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


if __name__ == "__main__":
    harness.run([test_deeply_nested_markup_pasted], screen="1280x800")
