"""End to end: a window closed, or the suite ended, right after Save does
not drop the save. The window stays in view with its progress until the
file is whole on disk, then goes; the work saved is not offered back as
kept work at the next start."""

import os
import subprocess
import time

import harness
from test_kept_work import TEXT_TITLE, press_tool, start

LINE = b"{\\b bold} and plain words in a long document\\par\n"
WORDS = b"and plain words in a long document"
PARAGRAPHS = 260_000  # about 13 MB of RTF


def save_as(suite, button, path):
    """Saves through the dialog; returns once the dialog has gone, as the
    save begins."""
    suite.click(suite.find(role="push button", name=button, showing=True))
    dialog = suite.answer_file_dialog(path, "Save")
    suite.wait_for(lambda: not suite.showing(dialog), "the save dialog to close", seconds=10)


def exit_suite(suite):
    file_menu = suite.find(role="menu item", name="File", root=suite.find(role="menu bar"))
    suite.press(suite.find(role="menu item", name="Exit", root=file_menu))


def nothing_offered(state):
    suite = start(state)
    try:
        suite.find(name="Canvas", showing=True)
        time.sleep(3)
        assert not suite.find_all(name="Kept work", showing=True), "saved work offered as kept"
    finally:
        suite.close()


def test_ctrl_w_right_after_saving_a_long_document():
    folder = harness.scratch("tavrin-save-")
    state = harness.scratch("tavrin-state-")
    source = os.path.join(folder, "long.rtf")
    with open(source, "wb") as f:
        f.write(b"{\\rtf1\\ansi " + LINE * PARAGRAPHS + b"}")
    saved = os.path.join(folder, "long-saved.rtf")
    suite = start(state)
    try:
        press_tool(suite, "Scrivo")
        document = suite.find(role="text", name="Document", showing=True)
        suite.choose("File", "Open")
        suite.answer_file_dialog(source, "Open")
        suite.wait_for(lambda: document.queryText().characterCount > PARAGRAPHS * 30,
                       "the long document", seconds=180)
        save_as(suite, "Save", saved)
        harness.key("ctrl+w")
        # The window stays, with its progress, until the file is whole.
        suite.wait_for(lambda: not suite.find_all(role="frame", name=TEXT_TITLE, showing=True),
                       "the text editor to close once saved", seconds=120)
        with open(saved, "rb") as f:
            rtf = f.read()
        assert rtf.count(WORDS) == PARAGRAPHS, rtf.count(WORDS)
        assert rtf.endswith(b"}\n"), rtf[-40:]
        exit_suite(suite)
        assert suite.wait_exit(60) == 0
    finally:
        suite.close()
    nothing_offered(state)


def test_exit_right_after_saving_a_large_picture():
    from PIL import Image, ImageDraw
    folder = harness.scratch("tavrin-save-")
    state = harness.scratch("tavrin-state-")
    source = os.path.join(folder, "large.png")
    picture = Image.new("RGB", (8000, 6000), (0, 128, 255))
    draw = ImageDraw.Draw(picture)
    for i in range(0, 8000, 250):
        draw.rectangle((i, (i * 3) % 5000, i + 120, (i * 3) % 5000 + 900), fill=(i % 256, 40, 90))
    picture.save(source)
    saved = os.path.join(folder, "large.bmp")
    suite = start(state)
    try:
        canvas = suite.find(name="Canvas", showing=True)
        suite.click(suite.find(role="push button", name="Open File", showing=True))
        suite.answer_file_dialog(source, "Open")
        suite.wait_for(lambda: suite.extents(canvas).width > 1000, "the large picture", 60)
        save_as(suite, "Save File", saved)
        exit_suite(suite)
        assert suite.wait_exit(120) == 0
    finally:
        suite.close()
    with Image.open(saved) as written:
        assert written.size == picture.size, written.size
        assert written.convert("RGB").tobytes() == picture.tobytes(), "the saved pixels differ"
    nothing_offered(state)


def test_frame_closed_right_after_saving_a_short_document():
    folder = harness.scratch("tavrin-save-")
    state = harness.scratch("tavrin-state-")
    saved = os.path.join(folder, "short.rtf")
    suite = start(state)
    try:
        press_tool(suite, "Scrivo")
        document = suite.find(role="text", name="Document", showing=True)
        harness.wait_focus(suite, "Document")
        harness.type_text("short words")
        suite.wait_for(lambda: suite.text_of(document) == "short words", "the typed text")
        save_as(suite, "Save", saved)
        # The frame's close box, as the window manager sends it.
        subprocess.run(["wmctrl", "-c", "Tavrin Dovra to Go"], check=True)
        assert suite.wait_exit(60) == 0
    finally:
        suite.close()
    with open(saved, "rb") as f:
        rtf = f.read()
    assert b"short words}\\par\n}\n" in rtf, rtf
    nothing_offered(state)


if __name__ == "__main__":
    harness.run([test_ctrl_w_right_after_saving_a_long_document,
                 test_exit_right_after_saving_a_large_picture,
                 test_frame_closed_right_after_saving_a_short_document],
                window_manager=True)
