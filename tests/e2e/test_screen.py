"""End to end, as the user sees it: every tool window covers the frame's
client area after every way of showing it, restores to its layout's size,
and every control sits where its layout puts it. Checked through the
accessibility tree's on-screen extents and through screenshots.

Run with --wm to have a window manager (openbox) and a larger screen.
"""

import subprocess
import sys
import time

import harness
import screen

# Layout rows in twips: left, top, width, height, and the container whose
# inner area they count from (None: the window's client area). Found by
# accessible name. FILL stands for "as wide (high) as the client area".
FILL = "fill"
SWATCHES = ["pure red", "light red", "yellow", "light green", "dark green", "pure blue", "navy",
            "purple", "violet", "magenta", "pale violet", "brown", "rust", "orange",
            "light orange", "pink", "dark purple", "white"]
WIDTHS = ["1", "5", "10", "15", "20", "25", "30", "35", "40", "45", "50", "55"]


def text_rows():
    rows = {"Document": (120, 840, 11655, 6135, None)}
    for name, left in [("Remove Selection", 120), ("Insert File Name", 720), ("Save", 1320),
                       ("Bold", 2400), ("Italic", 3000), ("Underline", 3600),
                       ("Align Left", 4680), ("Centre", 5280), ("Align Right", 5880),
                       ("Size +", 7200), ("Size -", 7920), ("font", 8640),
                       ("Text Colour", 9360), ("Print", 10080)]:
        rows[name] = (left, 120, 615, 615, None)
    return rows


def paint_rows():
    rows = {
        "Picture commands": (0, 0, FILL, 330, None),
        "Palette": (0, 330, 1425, FILL, None),
        "Current colour": (120, 0, 135, 4695, "Palette"),
        "More...": (360, 4440, 855, 255, "Palette"),
        "Pen width": (120, 4800, 1150, 1510, "Palette"),
        "Canvas": (1440, 360, 10455, 6735, None),
    }
    for i, name in enumerate(SWATCHES):
        rows[name] = (360, 240 * i, 855, 255, "Palette")
    for i, name in enumerate(WIDTHS):
        rows[name] = (360 * (i % 3), 360 * (i // 3), 375, 375, "Pen width")
    return rows


TIMER_ROWS = {
    "Stopwatch": (240, 240, 4455, 2055, None),
    "StartTiming": (120, 120, 1215, 495, "Stopwatch"),
    "End Timing": (120, 720, 1215, 495, "Stopwatch"),
    "Start Time": (1560, 120, 1215, 495, "Stopwatch"),
    "End Time": (1560, 720, 1215, 495, "Stopwatch"),
    "Elapsed Time": (1560, 1320, 1215, 495, "Stopwatch"),
    # The value labels are named by the time they show; their caption is
    # their description.
    "description:Start Time": (3000, 120, 1215, 495, "Stopwatch"),
    "description:End Time": (3000, 720, 1215, 495, "Stopwatch"),
    "description:Elapsed Time": (3000, 1320, 1215, 495, "Stopwatch"),
}

# Caption, window title, restored client area (left, top, width, height).
TOOLS = [
    ("Scrivo", "Tavrin Scrivo Express", (240, 810, 11880, 8310), text_rows()),
    ("PictureEdit", "Tavrin Picture Edit", (60, 870, 11880, 7095), paint_rows()),
    ("Clip", "Tavrin Clip", (1320, 1050, 9405, 6000), {
        "Clipboard text": (120, 120, 8775, 4935, None),
        "Clear Clipboard": (120, 5160, 8775, 495, None),
    }),
    ("Notes", "Tavrin Notes", (1665, 1755, 7935, 5025), {
        "Date": (240, 4440, 2655, 285, None),
        "Notes": (240, 240, 7575, 4095, None),
        "Default Date": (3000, 4440, 1935, 375, None),
        "Add Entry": (4920, 4440, 1815, 375, None),
        "Clear": (6720, 4440, 1095, 375, None),
    }),
    ("Timer ", "Tavrin Timer", (2745, 2820, 6900, 4680), TIMER_ROWS),
]
WORKSPACE = (159, 159, 159)  # the empty client area's colour under Fusion


def rect(e):
    return (e.x, e.y, e.width, e.height)


def area(suite):
    return suite.find(role="layered pane")


def window(suite, title):
    return suite.find(role="frame", name=title, showing=True)


def client(suite, title):
    return suite.find(role="filler", name=title, root=window(suite, title))


def press_tool(suite, caption, tools="Tools"):
    """`tools` is the switcher's name in the language the suite speaks."""
    suite.press(suite.find(role="push button", name=caption, root=suite.find(name=tools)))


def check_fills_area(suite, title, how):
    """The window covers exactly the client area, on screen as in the tree."""
    pane = suite.extents(area(suite))
    suite.wait_for(lambda: rect(suite.extents(window(suite, title))) == rect(pane),
                   "%s over the whole area (%s): area %s, window %s" % (
                       title, how, rect(pane), rect(suite.extents(window(suite, title)))),
                   seconds=5)
    # No corner of the area shows the empty workspace around the window.
    image = screen.shot()
    for corner, (x, y) in {"top left": (pane.x, pane.y),
                           "top right": (pane.x + pane.width - 24, pane.y),
                           "bottom left": (pane.x, pane.y + pane.height - 24),
                           "bottom right": (pane.x + pane.width - 24,
                                            pane.y + pane.height - 24)}.items():
        block = image.crop((x, y, x + 24, y + 24))
        bare = screen.share_of(block, lambda p: p == WORKSPACE)
        assert bare < 0.5, "%s (%s): bare workspace at the %s" % (title, how, corner)


def window_button(suite, title, name):
    """Clicks one of the maximised child's buttons at the right of the menu
    bar, where the accessibility tree says it is."""
    button = suite.find(role="push button", name=name, root=window(suite, title))
    b = suite.extents(button)
    bar = suite.extents(suite.find(role="menu bar"))
    assert b.y >= bar.y and b.y + b.height <= bar.y + bar.height, (name, rect(b), rect(bar))
    harness.xdotool("mousemove", b.x + b.width // 2, b.y + b.height // 2, "click", "1")


def wmctrl(change):
    subprocess.run(["wmctrl", "-r", "Tavrin Dovra to Go", "-b", change], check=True)



def check_restored(suite, title, restored):
    left, top, width, height = screen.twips(*restored)
    pane = suite.extents(area(suite))

    def placed():
        outer = suite.extents(suite.find(role="frame", name=title, root=area(suite)))
        inner = suite.extents(suite.find(role="filler", name=title, root=area(suite)))
        return ((outer.x - pane.x, outer.y - pane.y), (inner.width, inner.height))

    suite.wait_for(lambda: placed() == ((left, top), (width, height)),
                   "%s restored at %s, client %s; it is %s" % (
                       title, (left, top), (width, height), placed()), seconds=5)


def check_controls(suite, title, rows):
    inner = suite.extents(client(suite, title))
    failures = []
    for name, (left, top, width, height, parent) in rows.items():
        scope = suite.find_all(name=parent, root=window(suite, title))[0] if parent else None
        if name.startswith("description:"):
            found = [a for a in suite.find_all(role="label", root=scope or window(suite, title),
                                               showing=True)
                     if a.description == name.split(":", 1)[1]]
        else:
            found = suite.find_all(name=name, root=scope or window(suite, title), showing=True)
        if not found:
            failures.append("%s: not on screen" % name)
            continue
        box = suite.extents(found[0])
        origin = (inner.x, inner.y)
        if parent:
            container = suite.extents(scope)
            border = 0 if parent == "Palette" else 2  # a picture box's sunken border
            origin = (container.x + border, container.y + border)
        expected = list(screen.twips(left, top))
        expected.append(inner.width if width == FILL else screen.twips(width)[0])
        expected.append(inner.height - expected[1] if height == FILL else screen.twips(height)[0])
        actual = [box.x - origin[0], box.y - origin[1], box.width, box.height]
        if any(abs(a - e) > 1 for a, e in zip(actual, expected)):
            failures.append("%s at %s, layout says %s" % (name, actual, expected))
    assert not failures, title + ": " + "; ".join(failures)


def test_every_way_of_showing_fills_the_area():
    suite = harness.Suite(harness.binary())
    try:
        # The frame opens maximised, with or without a window manager.
        width, height = map(int, SCREEN.split("x"))
        frame = suite.extents(suite.find(role="frame", name="Tavrin Dovra to Go"))
        assert frame.width == width and frame.y + frame.height == height, rect(frame)
        check_fills_area(suite, "Tavrin Picture Edit", "at start-up")
        # The first click creates the others: the shown one, then hidden ones.
        for caption, title, _, _ in TOOLS:
            press_tool(suite, caption)
            check_fills_area(suite, title, "first show")
        for caption, title, _, _ in TOOLS:
            # Closed with its close box, then created again by its button.
            press_tool(suite, caption)
            window_button(suite, title, "Close")
            suite.wait_for(lambda: not suite.find_all(role="frame", name=title, showing=True),
                           title + " closed")
            press_tool(suite, caption)
            check_fills_area(suite, title, "created again")
        # Closed, created hidden by another tool's button, then shown.
        press_tool(suite, "Clip")
        window_button(suite, "Tavrin Clip", "Close")
        press_tool(suite, "Notes")
        press_tool(suite, "Clip")
        check_fills_area(suite, "Tavrin Clip", "created hidden, then shown")
        # Shown after the frame changed size, was restored or maximised.
        frame = suite.find(role="frame", name="Tavrin Dovra to Go")
        full = suite.extents(frame).width
        if WINDOW_MANAGER:
            wmctrl("remove,maximized_vert,maximized_horz")
        harness.xdotool("search", "--name", "^Tavrin Dovra to Go", "windowsize", "900", "640")
        suite.wait_for(lambda: suite.extents(frame).width <= 900, "the frame resized")
        press_tool(suite, "Timer ")
        check_fills_area(suite, "Tavrin Timer", "after the frame was resized")
        if WINDOW_MANAGER:
            wmctrl("add,maximized_vert,maximized_horz")
            suite.wait_for(lambda: suite.extents(frame).width == full, "the frame maximised")
            press_tool(suite, "Notes")
            check_fills_area(suite, "Tavrin Notes", "after the frame was maximised")
    finally:
        suite.close()


def test_restore_minimise_and_show_again():
    suite = harness.Suite(harness.binary())
    try:
        for caption, title, restored, _ in TOOLS:
            press_tool(suite, caption)
            check_fills_area(suite, title, "shown")
            window_button(suite, title, "Restore")
            check_restored(suite, title, restored)
            press_tool(suite, caption)
            check_fills_area(suite, title, "shown after restore")
            window_button(suite, title, "Minimize")
            suite.wait_for(
                lambda: suite.extents(suite.find(role="frame", name=title, root=area(suite)))
                .height < 60, title + " minimised")
            press_tool(suite, caption)
            check_fills_area(suite, title, "shown after minimise")
    finally:
        suite.close()


def test_controls_where_the_layouts_put_them():
    suite = harness.Suite(harness.binary())
    try:
        for caption, title, _, rows in TOOLS:
            press_tool(suite, caption)
            check_fills_area(suite, title, "shown")
            check_controls(suite, title, rows)
        # The chooser and what it holds, once a press on the canvas shows it.
        press_tool(suite, "PictureEdit")
        canvas = suite.extents(suite.find(name="Canvas", showing=True))
        harness.xdotool("mousemove", canvas.x + 20, canvas.y + 20, "click", "1")
        suite.find(name="Tool chooser", showing=True)
        check_controls(suite, "Tavrin Picture Edit", {
            "Tool chooser": (5160, 3000, 2535, 1215, None),
            "Please select a tool...": (240, 120, 2295, 375, "Tool chooser"),
            "Pencil": (120, 480, 1095, 495, "Tool chooser"),
            "Line": (1200, 480, 1095, 495, "Tool chooser"),
        })
        # The frame's toolbar row is 810 twips high, its buttons 58 x 52.
        tools = suite.extents(suite.find(role="tool bar", name="Tools"))
        assert tools.height == 54, "the tool row is %d pixels high" % tools.height
        for caption, _, _, _ in TOOLS:
            b = suite.extents(suite.find(role="push button", name=caption))
            assert (b.width, b.height) == (58, 52), (caption, rect(b))
            assert tools.y <= b.y and b.y + b.height <= tools.y + tools.height, (caption, rect(b))
    finally:
        suite.close()


def settle(check, what, seconds=5):
    """Screenshots show what is painted, which follows the tree a moment
    later: repeats `check` until it finds no fault, then reports the last."""
    deadline = time.time() + seconds
    while True:
        faults = check()
        if not faults:
            return
        if time.time() > deadline:
            raise AssertionError("%s: %s" % (what, "; ".join(faults)))
        time.sleep(0.1)


def check_picture_toolbar(suite, scale):
    """The picture editor's buttons are whole inside their 22-pixel bar,
    each picture with its full height."""
    # The tree gives logical pixels; the screenshot has `scale` times as many.
    commands = suite.find(role="tool bar", name="Picture commands")
    bar = suite.extents(commands)
    assert bar.height == 22, rect(bar)
    buttons = {}
    for name in ["New Image", "Open File", "Save File", "Size", "Pencil", "Line"]:
        b = suite.extents(suite.find(role="push button", name=name, root=commands))
        assert (b.width, b.height) == (23, 22) and b.y == bar.y, (name, rect(b))
        buttons[name] = rect(b)

    def faults():
        image = screen.shot()
        found = []
        for name, box in buttons.items():
            x, y, w, h = (v * scale for v in box)
            button = image.crop((x, y, x + w, y + h))
            face = button.getpixel((scale, scale))
            ink = screen.ink_rows(button,
                                  lambda p: max(abs(p[i] - face[i]) for i in range(3)) < 40)
            if not ink:
                found.append("%s shows no picture" % name)
                continue
            top, bottom = min(g[0] for g in ink), max(g[1] for g in ink)
            # A 16-pixel picture centred in 22 pixels keeps clear of both edges.
            if not (0 < top and bottom < h - 2 * scale):
                found.append("%s's picture spans rows %d to %d of %d" % (name, top, bottom, h))
        return found

    settle(faults, "the picture toolbar at scale %d" % scale)


def test_picture_toolbar_at_double_scale():
    suite = harness.Suite(harness.binary(), env={"QT_SCALE_FACTOR": "2"})
    try:
        check_picture_toolbar(suite, 2)
    finally:
        suite.close()


def test_what_the_pixels_show():
    suite = harness.Suite(harness.binary())
    try:
        check_picture_toolbar(suite, 1)

        # The tool chooser shows all four edges on the white canvas.
        canvas = suite.extents(suite.find(name="Canvas", showing=True))
        harness.xdotool("mousemove", canvas.x + 20, canvas.y + 20, "click", "1")
        chooser = suite.extents(suite.find(name="Tool chooser", showing=True))

        def pale_edges():
            image = screen.crop(screen.shot(), chooser)
            w, h = image.size
            edges = {"top": [(x, 0) for x in range(w)], "bottom": [(x, h - 1) for x in range(w)],
                     "left": [(0, y) for y in range(h)], "right": [(w - 1, y) for y in range(h)]}
            found = []
            for edge, points in edges.items():
                dark = sum(1 for p in points if screen.is_dark(image.getpixel(p))) / len(points)
                if dark <= 0.9:
                    found.append("the %s edge is %.0f%% dark" % (edge, 100 * dark))
            return found

        settle(pale_edges, "the chooser on the white canvas")
        suite.press(suite.find(role="push button", name="Pencil", showing=True))

        # The text editor's pictures sit on the button face, not on grey squares.
        press_tool(suite, "Scrivo")
        pictured = {name: suite.extents(suite.find(role="push button", name=name, showing=True))
                    for name in ["Bold", "Centre", "Save", "Print"]}

        def grey_squares():
            image = screen.shot()
            found = []
            for name, b in pictured.items():
                grey = screen.share_of(screen.crop(image, b), lambda p: p == (212, 212, 212))
                if grey >= 0.01:
                    found.append("%s shows a grey square (%.0f%%)" % (name, 100 * grey))
            return found

        settle(grey_squares, "the text editor's button pictures")

        # Each paragraph shows its alignment at once.
        document = suite.find(role="text", name="Document", showing=True)
        box = suite.extents(document)
        harness.xdotool("mousemove", box.x + 40, box.y + 10, "click", "1")
        harness.xdotool("type", "--delay", "20", "Left aligned line")
        harness.xdotool("key", "Return")
        harness.xdotool("type", "--delay", "20", "Centred")
        suite.click(suite.find(role="push button", name="Centre", showing=True))
        # The button took the focus, as a clicked button does: back to the end.
        suite.click(document)
        harness.xdotool("key", "ctrl+End", "Return")
        harness.xdotool("type", "--delay", "20", "Right")
        suite.click(suite.find(role="push button", name="Align Right", showing=True))
        suite.wait_for(lambda: suite.text_of(document).endswith("Right"), "the typed text")
        white = lambda p: min(p) > 200  # noqa: E731 - the page and the caret's surroundings

        def lines():
            page = screen.crop(screen.shot(), box)
            # The inside of the box, without its frame and scroll bars.
            inner = page.crop((3, 3, page.size[0] - 20, page.size[1] - 20))
            return [g for g in screen.ink_rows(inner, white) if g[1] - g[0] >= 4], inner.size[0]

        def aligned():
            found, width = lines()
            if len(found) != 3:
                return False
            (_, _, l1, _), (_, _, l2, r2), (_, _, _, r3) = found
            return l1 < 12 and abs((l2 + r2) / 2 - width / 2) < 12 and r3 > width - 14

        suite.wait_for(aligned, "left, centred and right lines on screen: %r" % (lines(),),
                       seconds=5)
    finally:
        suite.close()


def test_toolbars_cannot_be_hidden():
    suite = harness.Suite(harness.binary())
    try:
        for bar_name in ["Tools", "Picture commands"]:
            bar = suite.extents(suite.find(role="tool bar", name=bar_name))
            harness.xdotool("mousemove", bar.x + bar.width - 40, bar.y + bar.height // 2,
                            "click", "3")
            time.sleep(0.5)  # a menu would be up by now
            menus = suite.find_all(role="popup menu", showing=True)
            assert not menus, "a menu came up on %s" % bar_name
            assert suite.showing(suite.find(role="tool bar", name=bar_name)), bar_name
    finally:
        suite.close()


TESTS = [test_every_way_of_showing_fills_the_area, test_restore_minimise_and_show_again,
         test_controls_where_the_layouts_put_them, test_what_the_pixels_show,
         test_toolbars_cannot_be_hidden]

WINDOW_MANAGER = "--wm" in sys.argv
if not WINDOW_MANAGER:
    # Under the window manager the frame's title bar puts the window at half
    # a logical pixel, which the tree's whole logical pixels cannot say.
    TESTS.append(test_picture_toolbar_at_double_scale)
SCREEN = "1920x1080" if WINDOW_MANAGER else "1280x800"

if __name__ == "__main__":
    harness.run(TESTS, screen=SCREEN, window_manager=WINDOW_MANAGER)
