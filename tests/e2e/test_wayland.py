"""End to end on Wayland: the suite on Qt's native Wayland platform under a
headless sway, with wl-copy and wl-paste as the clipboard's other programs
and the tests' own virtual pointer as the mouse."""

import os

import drawing
import harness
import wayland

SCREEN = (1280, 800)


def white_share(image, box):
    region = image.crop((box.x, box.y, box.x + box.width, box.y + box.height))
    pixels = list(region.getdata())
    return sum(1 for p in pixels if p == (255, 255, 255)) / max(1, len(pixels))


def test_start_switch_clipboard_save_and_exit():
    wayland.copy_to_clipboard(b"from another program\r\nsecond line")
    folder = harness.scratch("tavrin-wayland-")
    target = os.path.join(folder, "dot.bmp")
    suite = harness.Suite(harness.binary(), env={"HOME": folder})
    try:
        # Start: the frame fills the output, with the picture editor in it.
        frame = suite.find(role="frame", name="Tavrin Dovra to Go")
        suite.wait_for(lambda: (suite.extents(frame).width, suite.extents(frame).height) == SCREEN,
                       "the frame to fill the output")
        canvas = suite.find(name="Canvas", showing=True)
        suite.find(role="frame", name="Tavrin Picture Edit", showing=True)
        # ...and the output shows it where the tree says: a white canvas.
        box = suite.extents(canvas)
        assert box.width > 600 and box.height > 400, box
        share = white_share(wayland.screenshot(), box)
        assert share > 0.95, "the canvas is %.0f %% white on screen" % (share * 100)

        # Switching tools through the tree's actions; the first click takes
        # the clipboard snapshot, which the compositor offers to the window
        # with the keyboard focus.
        active = suite.pyatspi.STATE_ACTIVE
        suite.wait_for(lambda: frame.getState().contains(active), "the frame to be active")
        for caption, title in (("Scrivo", "Tavrin Scrivo Express"), ("Notes", "Tavrin Notes"),
                               ("Timer ", "Tavrin Timer"), ("Clip", "Tavrin Clip")):
            suite.press(suite.find(role="push button", name=caption))
            suite.find(role="frame", name=title, showing=True)
        text = suite.find(name="Clipboard text", showing=True)
        suite.wait_for(lambda: suite.text_of(text) == "from another program\nsecond line",
                       "the clipboard's text in the viewer")

        suite.click(suite.find(role="push button", name="Clear Clipboard", showing=True))
        suite.wait_for(lambda: harness.clipboard_text() == b"", "wl-paste to find nothing")
        assert suite.text_of(text) == "from another program\nsecond line"

        # A drawing, saved through the save dialog.
        suite.press(suite.find(role="push button", name="PictureEdit"))
        suite.find(role="frame", name="Tavrin Picture Edit", showing=True)
        drawing.draw_red_dot(suite, box)
        suite.click(suite.find(role="push button", name="Save File", showing=True))
        suite.answer_file_dialog(target, "Save")
        suite.wait_for(lambda: os.path.exists(target), "the saved bitmap")
        drawing.check_red_dot(target)

        menu_bar = suite.find(role="menu bar")
        file_menu = suite.find(role="menu item", name="File", root=menu_bar)
        suite.press(suite.find(role="menu item", name="Exit", root=file_menu))
        code = suite.wait_exit()
        assert code == 0, "exit code %r" % code
    finally:
        suite.close()


def test_copied_text_goes_with_the_suite():
    """Wayland keeps no clipboard of its own: text copied in the suite is
    served by the suite, and is gone when it ends (unless a clipboard
    manager took a copy). The README says so."""
    suite = harness.Suite(harness.binary())
    try:
        suite.press(suite.find(role="push button", name="Scrivo"))
        document = suite.find(role="text", name="Document", showing=True)
        suite.set_text(document, "copied in the suite")
        menu_bar = suite.find(role="menu bar")
        edit_menu = suite.find(role="menu item", name="Edit", root=menu_bar)
        document.queryText().addSelection(0, len("copied in the suite"))
        suite.press(suite.find(role="menu item", name="Copy", root=edit_menu))
        suite.wait_for(lambda: harness.clipboard_text() == b"copied in the suite",
                       "wl-paste to read the copied text")
        # The text editor's menu bar hides Exit: switch tools first.
        suite.press(suite.find(role="push button", name="Clip"))
        menu_bar = suite.find(role="menu bar")
        file_menu = suite.find(role="menu item", name="File", root=menu_bar)
        suite.press(suite.find(role="menu item", name="Exit", root=file_menu))
        assert suite.wait_exit() == 0
    finally:
        suite.close()
    harness.Suite._wait(lambda: harness.clipboard_text() == b"", 15, "the text to go")


if __name__ == "__main__":
    harness.run([test_start_switch_clipboard_save_and_exit, test_copied_text_goes_with_the_suite],
                screen="%dx%d" % SCREEN, wayland=True)
