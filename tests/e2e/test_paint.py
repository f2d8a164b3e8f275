"""End to end: draw with the pencil and save through the real save dialog."""

import os
import tempfile

import harness


def test_pencil_dot_saved_as_bitmap():
    out_dir = tempfile.mkdtemp(prefix="tavrin-paint-")
    target = os.path.join(out_dir, "dot.bmp")
    suite = harness.Suite(harness.binary())
    try:
        canvas = suite.find(name="Canvas", showing=True)
        suite.wait_for(lambda: suite.extents(canvas).width > 100, "the canvas on screen")
        box = suite.extents(canvas)

        # No tool yet: a press brings up the chooser.
        harness.xdotool("mousemove", box.x + 40, box.y + 40, "click", "1")
        chooser = suite.find(name="Tool chooser", showing=True)
        suite.press(suite.find(role="push button", name="Pencil", root=chooser))
        suite.wait_for(lambda: not suite.showing(chooser), "the chooser to close")

        suite.click(suite.find(name="pure red", showing=True))
        strip = suite.find(name="Current colour", showing=True)
        suite.wait_for(lambda: strip.description == "pure red", "the red pen")
        suite.press(suite.find(role="push button", name="20", showing=True))
        widths = suite.find(name="Pen width", showing=True)
        suite.wait_for(lambda: widths.description == "20 pixels", "the 20-pixel pen")

        harness.xdotool("mousemove", box.x + 150, box.y + 120, "click", "1")

        save = suite.extents(suite.find(role="push button", name="Save File", showing=True))
        harness.xdotool("mousemove", save.x + save.width // 2, save.y + save.height // 2, "click", "1")
        dialog = suite.find(role="dialog", showing=True)
        # The filter reads as the layout gives it.
        filters = [c.name for c in suite.find_all(role="combo box", root=dialog)]
        assert "*.bmp" in filters, filters
        suite.answer_file_dialog(target, "Save")
        # The picture is renamed into place whole.
        suite.wait_for(lambda: os.path.exists(target), "the saved bitmap")

        from PIL import Image
        image = Image.open(target).convert("RGB")
        # The canvas's border is 2 pixels; coordinates count from inside it.
        assert image.getpixel((148, 118)) == (255, 0, 0), image.getpixel((148, 118))
        row = [x for x in range(image.size[0]) if image.getpixel((x, 118)) == (255, 0, 0)]
        assert len(row) == 20, row
        assert image.size == (693, 445), image.size
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_pencil_dot_saved_as_bitmap])
