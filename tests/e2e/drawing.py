"""The picture editor's steps both display systems' tests take: a red dot of
20 pixels drawn with the pencil, and the saved bitmap read back."""

import harness

# Where the dot goes, from the canvas's top left corner on screen.
DOT = (150, 120)
# The canvas's border is 2 pixels; the picture counts from inside it.
BORDER = 2


def draw_red_dot(suite, canvas_box):
    # No tool yet: a press brings up the chooser.
    harness.click_at(canvas_box.x + 40, canvas_box.y + 40)
    chooser = suite.find(name="Tool chooser", showing=True)
    suite.press(suite.find(role="push button", name="Pencil", root=chooser))
    suite.wait_for(lambda: not suite.showing(chooser), "the chooser to close")

    suite.click(suite.find(name="pure red", showing=True))
    strip = suite.find(name="Current colour", showing=True)
    suite.wait_for(lambda: strip.description == "pure red", "the red pen")
    suite.press(suite.find(role="push button", name="20", showing=True))
    widths = suite.find(name="Pen width", showing=True)
    suite.wait_for(lambda: widths.description == "20 pixels", "the 20-pixel pen")

    harness.click_at(canvas_box.x + DOT[0], canvas_box.y + DOT[1])


def check_red_dot(path):
    """The saved bitmap has the dot, 20 pixels across; returns the picture."""
    from PIL import Image
    image = Image.open(path).convert("RGB")
    x, y = DOT[0] - BORDER, DOT[1] - BORDER
    assert image.getpixel((x, y)) == (255, 0, 0), image.getpixel((x, y))
    row = [i for i in range(image.size[0]) if image.getpixel((i, y)) == (255, 0, 0)]
    assert len(row) == 20, row
    return image
