"""End to end: a document of many short paragraphs, taller than Qt's text
layout could once reach the end of, opens whole and saves whole, and all
the while the window answers within a second."""

import os
import time

import harness

PARAGRAPHS = 700_000  # bare, in RTF's 12 points: some 13 million pixels down


def answering(suite):
    """The time the window takes to answer a walk of its tree."""
    start = time.time()
    suite.find_all(role="push button", showing=True)
    return time.time() - start


def answers_until(suite, done, what, seconds, then=0.0):
    """Walks the tree again and again until `done` holds, and for `then`
    seconds more, each walk answered within a second."""
    deadline, finished = time.time() + seconds, None
    slowest = 0.0
    while finished is None or time.time() < finished + then:
        took = answering(suite)
        slowest = max(slowest, took)
        assert took < 1.0, "the tree took %.1f s to answer, waiting for %s" % (took, what)
        if finished is None:
            try:
                if done():
                    finished = time.time()
            except Exception:
                pass
            assert time.time() < deadline, "timed out waiting for " + what
        time.sleep(0.05)
    return slowest


def test_open_and_save_many_paragraphs():
    folder = harness.scratch("tavrin-many-")
    path = os.path.join(folder, "many.rtf")
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi " + b"\\par\n" * PARAGRAPHS + b"}")
    saved = os.path.join(folder, "saved.rtf")
    suite = harness.Suite(harness.binary())
    try:
        suite.press(suite.find(role="push button", name="Scrivo"))
        document = suite.find(role="text", name="Document", showing=True)

        suite.choose("File", "Open")
        dialog = suite.answer_file_dialog(path, "Open")
        suite.wait_for(lambda: not suite.showing(dialog), "the open dialog to close")
        # Whole: one line break between each paragraph and the next. The
        # layout goes on after the text is in; the window answers meanwhile.
        count = lambda: document.queryText().characterCount
        answers_until(suite, lambda: count() == PARAGRAPHS - 1, "the opened document", 180,
                      then=15)

        # Usable to its end: typed there, and saved with it.
        suite.click(document)
        harness.key("ctrl+End")
        harness.type_text("z")
        suite.wait_for(lambda: suite.text_of(document).endswith("\nz"), "the typed letter")
        harness.key("ctrl+s")
        dialog = suite.answer_file_dialog(saved, "Save")
        answers_until(suite, lambda: os.path.exists(saved), "the saved file", 180)
        with open(saved, "rb") as f:
            rtf = f.read()
        assert rtf.count(b"\\par\n") == PARAGRAPHS, rtf.count(b"\\par\n")
        assert rtf.endswith(b" z}\\par\n}\n"), rtf[-40:]
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_open_and_save_many_paragraphs])
