"""End to end under a dark desktop scheme: Qt's GTK platform theme with
gtk-application-prefer-dark-theme, from a GTK settings file in a home of
the test's own. Typed text must read in every box: on the background the
layout fixes (the notes' white and light grey) and on the system's own
(the document, the clipboard viewer, a prompt), which must then be dark.
The text editor's button pictures must read on their dark buttons.
Measured on screenshots as contrast ratios."""

import collections
import os

import harness
import screen
from harness import type_text

TYPED = "Wpq 0123 Readable"
# Contrast ratios: normal text, and a picture's parts (as for text, the
# lowest that people with moderately low vision read).
TEXT_CONTRAST = 4.5
PICTURE_CONTRAST = 3.0

# Each box: the tool that shows it, its name in the tree, and the background
# its layout fixes (None: the system's).
BOXES = [
    ("Notes", "Date", (224, 224, 224)),
    ("Notes", "Notes", (255, 255, 255)),
    ("Clip", "Clipboard text", None),
    ("Scrivo", "Document", None),
]
PICTURE_BUTTONS = ["Remove Selection", "Insert File Name", "Save", "Bold", "Italic", "Underline",
                   "Align Left", "Centre", "Align Right", "Text Colour", "Print"]
PICTURE_SIZE = (24, 23)  # the pictures' pixels at the default font


def luminance(pixel):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = pixel
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def inside(suite, acc, inset):
    """A control's box on screen, less `inset` pixels on each side (its frame)."""
    box = suite.extents(acc)
    return box.__class__(box.x + inset, box.y + inset, box.width - 2 * inset,
                         box.height - 2 * inset)


def picture_of(suite, acc):
    """The middle of a button, where its picture is drawn: none of its edge."""
    box = suite.extents(acc)
    width, height = PICTURE_SIZE
    left = box.x + (box.width - width) // 2
    top = box.y + (box.height - height) // 2
    return box.__class__(left, top, width, height)


def face_of(shot, suite, acc):
    """A button's own colour: the most common one around its picture."""
    outer, picture = inside(suite, acc, 3), picture_of(suite, acc)
    pixels = [shot.getpixel((x, y))
              for y in range(outer.y, outer.y + outer.height)
              for x in range(outer.x, outer.x + outer.width)
              if not (picture.x <= x < picture.x + picture.width
                      and picture.y <= y < picture.y + picture.height)]
    return collections.Counter(pixels).most_common(1)[0][0]


def most_common(image):
    return collections.Counter(image.getdata()).most_common(1)[0][0]


def strongest_ink(image, background, changed_from=None):
    """The highest contrast against the background of any pixel (of those
    that differ from `changed_from`, when given): the core of the ink."""
    pixels = list(image.getdata())
    if changed_from is not None:
        pixels = [p for p, q in zip(pixels, changed_from.getdata()) if p != q]
    return max((contrast(p, background) for p in pixels), default=1.0)


def dark_suite():
    home = harness.scratch("tavrin-home-")
    config = os.path.join(home, ".config")
    os.makedirs(os.path.join(config, "gtk-3.0"))
    with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")
    return harness.Suite(harness.binary(), env={
        "QT_QPA_PLATFORMTHEME": "gtk3", "HOME": home, "XDG_CONFIG_HOME": config,
        # GTK, loaded for its settings, would put a second, empty copy of
        # the suite in the tree beside Qt's own.
        "NO_AT_BRIDGE": "1"})


def measure_typing(suite, box, fixed, where):
    """Types into the box that has the focus and measures what shows; the
    faults found, as text. Leaves the focus on the next control."""
    before = screen.crop(screen.shot(), inside(suite, box, 3))
    type_text(TYPED)
    suite.wait_for(lambda: TYPED in suite.text_of(box), "the text typed into %s" % where)
    # Measured with the focus elsewhere: a caret may be drawn as the
    # background's inverse, which reads whatever the text's colour.
    harness.key_moving_focus(suite, "Tab", what="the focus out of %s" % where)
    after = screen.crop(screen.shot(), inside(suite, box, 3))
    background = most_common(before)
    faults = []
    if fixed is not None and contrast(background, fixed) > 1.05:
        faults.append("%s: the background is %s, not the layout's %s" % (where, background, fixed))
    if fixed is None and luminance(background) > 0.2:
        faults.append("%s: the system's background %s is not dark" % (where, background))
    ink = strongest_ink(after, background, changed_from=before)
    print("%s: typed text at a contrast of %.1f on %s" % (where, ink, background), flush=True)
    if ink < TEXT_CONTRAST:
        faults.append("%s: typed text at a contrast of %.2f on %s" % (where, ink, background))
    return faults


def test_typed_text_and_pictures_read_on_a_dark_scheme():
    suite = dark_suite()
    try:
        suite.find(name="Canvas", showing=True)
        faults = []
        for tool, name, fixed in BOXES:
            suite.press(suite.find(role="push button", name=tool, root=suite.find(name="Tools")))
            box = suite.find(role="text", name=name, showing=True)
            suite.click(box)
            faults += measure_typing(suite, box, fixed, name)

        # The document's tool is in view: its button pictures on their buttons.
        shot = screen.shot()
        for name in PICTURE_BUTTONS:
            acc = suite.find(role="push button", name=name, showing=True)
            face = face_of(shot, suite, acc)
            picture = screen.crop(shot, picture_of(suite, acc))
            if luminance(face) > 0.2:
                faults.append("the %s button's face %s is not dark" % (name, face))
            ink = strongest_ink(picture, face)
            print("the %s picture at a contrast of %.1f on %s" % (name, ink, face), flush=True)
            if ink < PICTURE_CONTRAST:
                faults.append("the %s picture at a contrast of %.2f" % (name, ink))

        # A prompt: the picture editor's size.
        suite.press(suite.find(role="push button", name="PictureEdit",
                               root=suite.find(name="Tools")))
        suite.click(suite.find(role="push button", name="Size", showing=True))
        dialog = suite.find(role="dialog", showing=True)
        prompt = suite.find(role="text", root=dialog, showing=True)
        harness.key("ctrl+a", "BackSpace")
        suite.wait_for(lambda: suite.text_of(prompt) == "", "an empty prompt")
        faults += measure_typing(suite, prompt, None, "the size prompt")
        harness.key("Escape")
        assert not faults, faults
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_typed_text_and_pictures_read_on_a_dark_scheme], window_manager=True)
