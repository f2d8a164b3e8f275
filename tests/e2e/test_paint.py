"""End to end: draw with the pencil and save through the real save dialog."""

import os

import drawing
import harness


def test_pencil_dot_saved_as_bitmap():
    out_dir = harness.scratch("tavrin-paint-")
    target = os.path.join(out_dir, "dot.bmp")
    suite = harness.Suite(harness.binary())
    try:
        canvas = suite.find(name="Canvas", showing=True)
        suite.wait_for(lambda: suite.extents(canvas).width > 100, "the canvas on screen")
        box = suite.extents(canvas)

        drawing.draw_red_dot(suite, box)
        suite.click(suite.find(role="push button", name="Save File", showing=True))
        dialog = suite.find(role="dialog", showing=True)
        # The filter reads as the layout gives it.
        filters = [c.name for c in suite.find_all(role="combo box", root=dialog)]
        assert "*.bmp" in filters, filters
        suite.answer_file_dialog(target, "Save")
        # The picture is renamed into place whole.
        suite.wait_for(lambda: os.path.exists(target), "the saved bitmap")

        image = drawing.check_red_dot(target)
        assert image.size == (693, 445), image.size
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_pencil_dot_saved_as_bitmap])
