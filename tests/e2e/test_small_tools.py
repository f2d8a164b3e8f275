"""End to end: the clipboard viewer against xclip, the notes file on disk."""

import os
import subprocess

import harness


def test_clipboard_snapshot_and_clear():
    subprocess.run(["xclip", "-selection", "clipboard", "-i"],
                   input=b"from another program\r\nsecond line", check=True)
    suite = harness.Suite(harness.binary())
    try:
        # The snapshot is taken at the first recognised click, whatever the key.
        suite.press(suite.find(role="push button", name="Notes"))
        suite.find(role="frame", name="Tavrin Notes", showing=True)
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"changed", check=True)
        suite.press(suite.find(role="push button", name="Clip"))
        box = suite.find(name="Clipboard text", showing=True)
        shown = suite.text_of(box)
        assert shown == "from another program\nsecond line", repr(shown)

        suite.press(suite.find(role="push button", name="Clear Clipboard", showing=True))
        suite.wait_for(lambda: harness.clipboard_text() == b"", "an empty clipboard")
        assert suite.text_of(box) == shown
    finally:
        suite.close()


def test_note_lands_in_the_notes_file():
    home = harness.scratch("tavrin-home-")
    suite = harness.Suite(harness.binary(), env={"HOME": home})
    try:
        suite.press(suite.find(role="push button", name="Notes"))
        note = suite.find(role="text", name="Notes", showing=True)
        suite.set_text(note, "first line\nsecond line")
        suite.press(suite.find(role="push button", name="Add Entry", showing=True))
        path = os.path.join(home, "Orq Notes.txt")
        suite.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the notes file")
        with open(path, "rb") as f:
            data = f.read()
        expected = b"[  ]\r\nfirst line\r\nsecond line\r\n\r\n"
        assert data == expected, repr(data)
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_clipboard_snapshot_and_clear, test_note_lands_in_the_notes_file])
