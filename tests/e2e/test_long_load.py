"""End to end: a long open in the text or the picture editor keeps the
window answering, shows its progress with Cancel, and Cancel leaves the
document or canvas as it was; a hostile picture is refused."""

import os
import time

import harness


def big_rtf(path, paragraphs):
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi ")
        f.write(b"{\\b bold} and plain words in a long document\\par\n" * paragraphs)
        f.write(b"}")


def open_through_dialog(suite, path, confirm):
    suite.choose("File", "Open")
    if confirm:  # the typed text is not saved: discard it?
        yes = suite.find(role="push button", name="Yes", showing=True)
        suite.press(yes)
        suite.wait_for(lambda: not suite.find_all(role="push button", name="Yes", showing=True),
                       "the question to close")
    suite.answer_file_dialog(path, "Open")


def cancel_while_answering(suite, progress):
    """While the load runs, its progress shows and the window answers the
    tree within a second; then Cancel ends it."""
    panel = suite.find(name=progress, role="progress bar", showing=True)
    start = time.time()
    suite.find_all(role="push button", showing=True)
    assert time.time() - start < 1.0, "the tree took %.1f s to answer" % (time.time() - start)
    suite.press(suite.find(role="push button", name="Cancel", showing=True))
    suite.wait_for(lambda: not suite.showing(panel), "the panel to go")


def test_cancel_then_finish():
    folder = harness.scratch("tavrin-load-")
    path = os.path.join(folder, "long.rtf")
    big_rtf(path, 400_000)  # about 20 MB
    suite = harness.Suite(harness.binary())
    try:
        suite.press(suite.find(role="push button", name="Scrivo"))
        document = suite.find(role="text", name="Document", showing=True)
        suite.set_text(document, "kept as it was")
        suite.wait_for(lambda: suite.text_of(document) == "kept as it was", "the typed text")

        open_through_dialog(suite, path, confirm=True)
        cancel_while_answering(suite, "Opening long.rtf")
        assert suite.text_of(document) == "kept as it was", suite.text_of(document)[:80]

        open_through_dialog(suite, path, confirm=True)
        suite.wait_for(lambda: suite.text_of(document).startswith("bold and plain"),
                       "the opened document", seconds=120)
    finally:
        suite.close()


def scan_bomb(path):
    """A small progressive JPEG whose last scan repeats 2,000 times, named
    .bmp: decoders work through it scan by scan."""
    from PIL import Image
    photo = Image.effect_mandelbrot((400, 300), (-2.0, -1.1, 0.9, 1.1), 60).convert("RGB")
    jpeg = path + ".jpg"
    photo.save(jpeg, "JPEG", progressive=True)
    with open(jpeg, "rb") as f:
        data = f.read()
    last, end = data.rfind(b"\xff\xda"), data.rfind(b"\xff\xd9")
    with open(path, "wb") as f:
        f.write(data[:end] + data[last:end] * 2000 + data[end:])


def save_canvas(suite, path):
    suite.click(suite.find(role="push button", name="Save File", showing=True))
    suite.answer_file_dialog(path, "Save")
    suite.wait_for(lambda: os.path.exists(path), "the saved bitmap")
    wait_for_load(suite)  # written on a worker: the buttons wait until it has ended
    from PIL import Image
    return Image.open(path).convert("RGB")


def open_picture(suite, path):
    suite.click(suite.find(role="push button", name="Open File", showing=True))
    dialog = suite.answer_file_dialog(path, "Open")
    suite.wait_for(lambda: not suite.showing(dialog), "the open dialog to close")


def wait_for_load(suite):
    """While a load runs, the window's buttons wait for it."""
    save = suite.find(role="push button", name="Save File", showing=True)
    enabled = suite.pyatspi.STATE_ENABLED
    suite.wait_for(lambda: save.getState().contains(enabled), "the load to end", seconds=60)


def test_picture_cancel_refuse_then_finish():
    from PIL import Image
    folder = harness.scratch("tavrin-load-")
    huge = os.path.join(folder, "huge.png")
    Image.new("RGB", (16384, 16384), (0, 0, 255)).save(huge)
    bomb = os.path.join(folder, "photo.bmp")
    scan_bomb(bomb)
    small = os.path.join(folder, "small.png")
    Image.new("RGB", (300, 200), (0, 128, 0)).save(small)
    suite = harness.Suite(harness.binary())
    try:
        canvas = suite.find(name="Canvas", showing=True)
        suite.wait_for(lambda: suite.extents(canvas).width > 100, "the canvas on screen")
        before = save_canvas(suite, os.path.join(folder, "before.bmp"))

        open_picture(suite, huge)
        cancel_while_answering(suite, "Opening huge.png")
        after = save_canvas(suite, os.path.join(folder, "after-cancel.bmp"))
        assert after.size == before.size and after.tobytes() == before.tobytes(), \
            "the canvas changed: %s against %s" % (after.size, before.size)

        # Refused as a picture that does not open: the canvas stays.
        open_picture(suite, bomb)
        wait_for_load(suite)
        after = save_canvas(suite, os.path.join(folder, "after-bomb.bmp"))
        assert after.tobytes() == before.tobytes(), "the scan bomb changed the canvas"

        # A picture that opens becomes the picture that is saved.
        open_picture(suite, small)
        wait_for_load(suite)
        opened = save_canvas(suite, os.path.join(folder, "opened.bmp"))
        assert opened.size == (300, 200), opened.size
        assert opened.getcolors() == [(300 * 200, (0, 128, 0))], opened.getcolors()
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_cancel_then_finish, test_picture_cancel_refuse_then_finish])
