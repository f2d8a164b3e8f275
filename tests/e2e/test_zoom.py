"""End to end: a picture larger than the window is zoomed and moved over
from the keyboard, drawn on in its far corner and saved as PNG, which
ImageMagick reads back; the open dialog offers every picture."""

import os
import subprocess

import harness
import screen
from harness import key, wait_focus

SIZE = (4000, 3000)
MARK = (0, 192, 0)  # a square in the picture's far corner
RED = (255, 0, 0)


def magick(*args):
    return subprocess.run(["convert"] + list(args), capture_output=True, check=True,
                          timeout=120).stdout


def pixel(path, x, y):
    """ImageMagick's reading of one pixel."""
    rgb = magick(path, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "rgb:-")
    return tuple(rgb)


def make_picture(path):
    """A 4000 x 3000 photo-like gradient with a green square in the far
    corner, made by ImageMagick."""
    magick("-size", "%dx%d" % SIZE, "gradient:white-navy", "-fill", "rgb%s" % (MARK,),
           "-draw", "rectangle %d,%d %d,%d" % (SIZE[0] - 10, SIZE[1] - 10, SIZE[0] - 1,
                                               SIZE[1] - 1),
           "PNG24:" + path)


def view_corner(suite, canvas):
    """The last screen pixel of the canvas that the window shows: the
    canvas is cut where the window ends."""
    box = suite.extents(canvas)
    window = suite.extents(canvas.parent)
    return (min(box.x + box.width, window.x + window.width) - 1,
            min(box.y + box.height, window.y + window.height) - 1)


def test_far_corner_by_keyboard_saved_as_png():
    folder = harness.scratch("tavrin-zoom-")
    source = os.path.join(folder, "photo.png")
    target = os.path.join(folder, "drawn.png")
    make_picture(source)
    suite = harness.Suite(harness.binary())
    try:
        canvas = suite.find(name="Canvas", showing=True)
        suite.click(suite.find(role="push button", name="Open File", showing=True))
        dialog = suite.find(role="dialog", showing=True)
        # The bitmaps first, as laid out; every picture the suite reads second.
        combo = [c for c in suite.find_all(role="combo box", root=dialog) if c.name == "*.bmp"]
        assert combo, [c.name for c in suite.find_all(role="combo box", root=dialog)]
        choices = [item.name for item in suite.find_all(role="list item", root=combo[0])]
        assert len(choices) == 2 and choices[0] == "*.bmp", choices
        assert choices[1].startswith("All pictures (") and choices[1].endswith(")"), choices
        for pattern in ("*.bmp", "*.png", "*.jpg", "*.jpeg", "*.gif"):
            assert pattern in choices[1][len("All pictures ("):-1].split(), choices
        suite.answer_file_dialog(source, "Open")
        suite.wait_for(lambda: "of 4000 by 3000" in canvas.description, "the photo opened", 60)
        # At one pixel a pixel the window shows the top left corner only.
        assert canvas.description.startswith("Zoom 100%, pixels 0 to "), canvas.description

        suite.click(suite.find(name="pure red", showing=True))
        # A press on the canvas brings up the chooser and gives the canvas
        # the keyboard; Pencil, pressed through the tree, leaves it there.
        x, y = view_corner(suite, canvas)
        harness.click_at(x - 200, y - 200)
        chooser = suite.find(name="Tool chooser", showing=True)
        suite.press(suite.find(role="push button", name="Pencil", root=chooser))
        suite.wait_for(lambda: not suite.showing(chooser), "the chooser to close")
        wait_focus(suite, "Canvas")

        key("ctrl+plus")
        key("ctrl+plus")
        suite.wait_for(lambda: canvas.description.startswith("Zoom 300%"), "the zoom at 300%")
        key("End")
        key("shift+End")
        suite.wait_for(lambda: "to 3999 across" in canvas.description and
                       "to 2999 down" in canvas.description,
                       "the far corner in view (%s)" % canvas.description)
        # What the screen shows there: the green square, three screen
        # pixels a picture pixel.
        shot = screen.shot()
        assert shot.getpixel((x, y)) == MARK, shot.getpixel((x, y))
        assert shot.getpixel((x - 29, y - 29)) == MARK, shot.getpixel((x - 29, y - 29))
        assert shot.getpixel((x - 31, y - 31)) != MARK, shot.getpixel((x - 31, y - 31))

        harness.click_at(x, y)  # a pencil dot, one picture pixel wide
        key("ctrl+0")
        suite.wait_for(lambda: canvas.description.startswith("Zoom 100%"), "Ctrl+0")

        suite.click(suite.find(role="push button", name="Save File", showing=True))
        suite.answer_file_dialog(target, "Save")
        suite.wait_for(lambda: os.path.exists(target), "the saved picture")
    finally:
        suite.close()
    info = subprocess.run(["identify", "-format", "%m %w %h", target], capture_output=True,
                          text=True, check=True).stdout
    assert info == "PNG 4000 3000", info
    assert pixel(target, 3999, 2999) == RED, pixel(target, 3999, 2999)
    assert pixel(target, 3998, 2999) == MARK, pixel(target, 3998, 2999)
    assert pixel(target, 3999, 2998) == MARK, pixel(target, 3999, 2998)
    assert pixel(target, 0, 0) == pixel(source, 0, 0)


if __name__ == "__main__":
    harness.run([test_far_corner_by_keyboard_saved_as_png])
