"""End to end at the desktop's font: at Qt's default interface font and at
a 16-point desktop font, every caption fits its control; at 16 points every
window and control has grown with the font, the layouts keeping their
proportions. The desktop font comes through Qt's GTK platform theme, from
gtk-font-name in a GTK settings file in a home of the test's own. The
longer German captions, and the French ones, fit as well (the names of the
tools stay as they are in every language).

Each caption is measured twice: its width and height in the font's metrics
against its control's box in the accessibility tree, and its ink on a
screenshot, which a clipped caption shows narrower than the metrics say.
"""

import os
import subprocess

from PIL import Image, ImageDraw, ImageFont

import catalogue
import harness
import screen
import test_screen

DPI = 96  # Xvfb's logical resolution; Qt sizes a font in whole pixels at it
LARGE_POINTS = 16
# The frame's tool captions: 7 points beside the 9-point design font, and
# growing with the interface font as their buttons do.
TOOL_CAPTION_SHARE = 7 / 9

# The captions the user reads, by window: title, tool button, captions.
CAPTIONS = [
    ("Tavrin Scrivo Express", "Scrivo", ["Size +", "Size -", "font"]),
    ("Tavrin Picture Edit", "PictureEdit", ["More..."] + test_screen.WIDTHS),
    ("Tavrin Clip", "Clip", ["Clear Clipboard"]),
    ("Tavrin Notes", "Notes", ["Default Date", "Add Entry", "Clear"]),
    ("Tavrin Timer", "Timer ", ["StartTiming", "End Timing", "Start Time", "End Time",
                                "Elapsed Time"]),
]
CHOOSER = ["Please select a tool...", "Pencil", "Line"]  # shown by a press on the canvas
TOOLS = ["Scrivo", "PictureEdit", "Clip", "Notes", "Timer "]


class Metrics:
    """A font's metrics as Qt draws it: the family's file through fontconfig,
    at the whole pixel size nearest its points."""

    def __init__(self, family, points):
        path = subprocess.run(["fc-match", "-f", "%{file}", family], capture_output=True,
                              text=True, check=True, timeout=30).stdout
        self.points = points
        self.font = ImageFont.truetype(path, round(points * DPI / 72))

    def width(self, text):
        return self.font.getlength(text)

    def height(self):
        ascent, descent = self.font.getmetrics()
        return ascent + descent

    def ink_width(self, text):
        """How wide the text's dark ink is, black on white."""
        image = Image.new("RGB", (int(self.width(text)) + 2 * self.font.size, 2 * self.height()),
                          "white")
        ImageDraw.Draw(image).text((self.font.size, 0), text, font=self.font, fill="black")
        left, right = ink_columns(image, False)
        return right - left + 1


def ink_columns(image, lowest_line_only):
    """The leftmost and rightmost columns of dark ink, or None. With
    `lowest_line_only`, only the lowest band of ink counts (a caption under
    a picture)."""
    bands = screen.ink_rows(image, lambda p: not screen.is_dark(p))
    if not bands:
        return None
    if lowest_line_only:
        bands = bands[-1:]
    return min(b[2] for b in bands), max(b[3] for b in bands)


def caption_faults(image, box, caption, metrics, kind):
    """What is wrong with one caption in its control's box (tree extents)."""
    faults = []
    need = metrics.width(caption)
    if need > box.width:
        faults.append("%r needs %.1f pixels in a %d-pixel control" % (caption, need, box.width))
    if metrics.height() > box.height:
        faults.append("%r needs %d pixels of height in a %d-pixel control"
                      % (caption, metrics.height(), box.height))
    # Inside the button's 2-pixel frame; a label has none.
    inset = 0 if kind == "label" else 2
    inner = image.crop((box.x + inset, box.y + inset,
                        box.x + box.width - inset, box.y + box.height - inset))
    ink = ink_columns(inner, kind == "tool")
    if ink is None:
        faults.append("%r shows no ink" % caption)
        return faults
    # All of the caption's ink is there, as wide as the font draws it on
    # its own but for an edge pixel: a clipped caption loses a letter's part.
    shown = ink[1] - ink[0] + 1
    whole = metrics.ink_width(caption)
    if shown < whole - 2:
        faults.append("%r shows %d pixels of ink of %d" % (caption, shown, whole))
    return faults


def find_caption(suite, title, caption, within=None):
    root = test_screen.window(suite, title)
    if within:
        root = suite.find(name=within, root=root, showing=True)
    found = [a for a in suite.find_all(name=caption, root=root, showing=True)
             if a.getRoleName() in ("push button", "label")]
    assert found, "%r is not on screen" % caption
    # A time's value label carries its caption's name; the caption is the
    # leftmost.
    found.sort(key=lambda a: suite.extents(a).x)
    return found[0], ("label" if found[0].getRoleName() == "label" else "button")


def check_captions(suite, title, captions, metrics, within=None):
    """Every caption of the window (or of its control `within`) fits its
    control, in the metrics and on the screen."""
    boxes = []
    for caption in captions:
        acc, kind = find_caption(suite, title, caption, within)
        boxes.append((caption, suite.extents(acc), kind))

    def faults():
        image = screen.shot()
        found = []
        for caption, box, kind in boxes:
            found += caption_faults(image, box, caption, metrics, kind)
        return found

    test_screen.settle(faults, "%s at %g points" % (title, metrics.points))


def check_tool_captions(suite, metrics, switcher):
    tools = [(caption, suite.extents(suite.find(role="push button", name=caption,
                                                root=suite.find(role="tool bar", name=switcher))))
             for caption in TOOLS]

    def faults():
        image = screen.shot()
        found = []
        for caption, box in tools:
            found += caption_faults(image, box, caption, metrics, "tool")
        return found

    test_screen.settle(faults, "the tool captions at %g points" % metrics.points)


def check_every_caption(suite, family, points, words=catalogue.Catalogue()):
    """`words`: the catalogue of the language the suite speaks."""
    switcher = words.name("Orq", "Tools")
    check_tool_captions(suite, Metrics(family, points * TOOL_CAPTION_SHARE), switcher)
    metrics = Metrics(family, points)
    for title, tool, captions in CAPTIONS:
        test_screen.press_tool(suite, tool, switcher)
        test_screen.check_fills_area(suite, title, "shown")
        context = catalogue.CONTEXTS[title]
        check_captions(suite, title, [words.name(context, c) for c in captions], metrics)
    test_screen.press_tool(suite, "PictureEdit", switcher)
    canvas = suite.extents(suite.find(name=words.name("PaintForm", "Canvas"), showing=True))
    harness.xdotool("mousemove", canvas.x + 20, canvas.y + 20, "click", "1")
    chooser = words.name("PaintForm", "Tool chooser")
    suite.find(name=chooser, showing=True)
    check_captions(suite, "Tavrin Picture Edit", [words.name("PaintForm", c) for c in CHOOSER],
                   metrics, within=chooser)


def large_font_suite(language=None):
    """The suite under a desktop whose interface font is 16-point Sans, in
    the language of `language` ("de_DE.UTF-8") or English."""
    home = harness.scratch("tavrin-home-")
    config = os.path.join(home, ".config")
    os.makedirs(os.path.join(config, "gtk-3.0"))
    with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-font-name=Sans %d\n" % LARGE_POINTS)
    return harness.Suite(harness.binary(), env={
        "QT_QPA_PLATFORMTHEME": "gtk3", "HOME": home, "XDG_CONFIG_HOME": config,
        # GTK, loaded for its settings, would put a second, empty copy of
        # the suite in the tree beside Qt's own.
        "NO_AT_BRIDGE": "1", **({"LANG": language} if language else {})})


def test_captions_fit_at_the_default_font():
    suite = harness.Suite(harness.binary())
    try:
        # Qt's own interface font, Sans Serif at 9 points: the tool row is
        # its layout's 810 twips at 15 a pixel.
        row = suite.extents(suite.find(role="tool bar", name="Tools"))
        assert row.height == 54, "the tool row is %d pixels high" % row.height
        check_every_caption(suite, "Sans Serif", screen.DESIGN_POINTS)
    finally:
        suite.close()


def test_captions_fit_at_16_points():
    suite = large_font_suite()
    try:
        check_every_caption(suite, "Sans", LARGE_POINTS)
    finally:
        suite.close()


def test_windows_grow_with_16_points():
    """Every control where its layout puts it, at the twips a pixel of the
    16-point font, as test_screen checks them at the default font."""
    suite = large_font_suite()
    screen.use_interface_font(LARGE_POINTS)
    try:
        scale = LARGE_POINTS / screen.DESIGN_POINTS
        tools = suite.extents(suite.find(role="tool bar", name="Tools"))
        assert tools.height == screen.twips(810)[0], "the tool row: %s" % (test_screen.rect(tools),)
        for caption in TOOLS:
            b = suite.extents(suite.find(role="push button", name=caption))
            assert (b.width, b.height) == (round(58 * scale), round(52 * scale)), (
                caption, test_screen.rect(b))
        for caption, title, _, rows in test_screen.TOOLS:
            test_screen.press_tool(suite, caption)
            test_screen.check_fills_area(suite, title, "shown")
            test_screen.check_controls(suite, title, rows)
        test_screen.press_tool(suite, "PictureEdit")
        commands = suite.find(role="tool bar", name="Picture commands", showing=True)
        for name in ["New Image", "Open File", "Save File", "Size", "Pencil", "Line"]:
            b = suite.extents(suite.find(role="push button", name=name, root=commands))
            assert (b.width, b.height) == (round(23 * scale), round(22 * scale)), (
                name, test_screen.rect(b))
    finally:
        screen.use_interface_font(screen.DESIGN_POINTS)
        suite.close()


def test_german_and_french_captions_fit_at_the_default_font():
    for language, words in [("de_DE.UTF-8", catalogue.Catalogue("de")),
                            ("fr_FR.UTF-8", catalogue.Catalogue("fr"))]:
        suite = harness.Suite(harness.binary(), env={"LANG": language})
        try:
            check_every_caption(suite, "Sans Serif", screen.DESIGN_POINTS, words)
        finally:
            suite.close()


def test_german_captions_fit_at_16_points():
    suite = large_font_suite("de_DE.UTF-8")
    try:
        check_every_caption(suite, "Sans", LARGE_POINTS, catalogue.Catalogue("de"))
    finally:
        suite.close()


TESTS = [test_captions_fit_at_the_default_font, test_captions_fit_at_16_points,
         test_windows_grow_with_16_points, test_german_and_french_captions_fit_at_the_default_font,
         test_german_captions_fit_at_16_points]

if __name__ == "__main__":
    harness.run(TESTS, screen="1920x1080")
