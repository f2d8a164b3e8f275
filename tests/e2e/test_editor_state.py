"""End to end, the editors' state where a person sees it and a screen reader
hears it: in the text editor, Ctrl+B then typing gives bold text, saved with
Ctrl+S through the real dialog, and the Bold button shows pressed on screen
and checked in the tree while the caret is in bold text, unpressed on a mixed
selection; Ctrl+Shift+> as the X server sends it; in the picture editor, the
chosen tool and the pen width in use, and Ctrl+S."""

import os
import re
import time

import harness
import screen
from harness import key, type_text, wait_focus


def checked(suite, acc):
    return acc.getState().contains(suite.pyatspi.STATE_CHECKED)


def wait_checked(suite, acc, on):
    suite.wait_for(lambda: checked(suite, acc) == on,
                   "%r %s in the tree" % (acc.name, "checked" if on else "not checked"),
                   seconds=5)


def looks(suite, acc):
    """The control as the screen shows it, once two shots agree (a repaint
    may come a moment after the state)."""
    box = suite.extents(acc)
    last = None
    deadline = time.time() + 5
    while time.time() < deadline:
        now = screen.crop(screen.shot(), box)
        if last is not None and now.tobytes() == last.tobytes():
            return now
        last = now
        time.sleep(0.2)
    raise AssertionError("%r kept changing on screen" % acc.name)


def differing_pixels(a, b):
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q)


def wait_text(suite, box, expected):
    suite.wait_for(lambda: suite.text_of(box) == expected,
                   "%r in the document (it holds %r)" % (expected, suite.text_of(box)))


def test_ctrl_b_then_typing_is_bold_and_shown():
    target = os.path.join(harness.scratch("tavrin-state-"), "bold.rtf")
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        suite.click(suite.find(role="push button", name="Scrivo"))
        suite.find(role="frame", name="Tavrin Scrivo Express", showing=True)
        wait_focus(suite, "Document")
        document = suite.find(role="text", name="Document", showing=True)
        bold = suite.find(role="push button", name="Bold", showing=True)
        harness.xdotool("mousemove", 0, 0)  # no button is under the pointer
        assert not checked(suite, bold)
        unpressed = looks(suite, bold)

        key("ctrl+b")
        wait_checked(suite, bold, True)
        pressed = looks(suite, bold)
        changed = differing_pixels(unpressed, pressed)
        assert changed > unpressed.size[0] * unpressed.size[1] // 10, \
            "the pressed Bold button looks almost as the unpressed one (%d pixels)" % changed
        type_text("bold words")
        wait_text(suite, document, "bold words")
        assert checked(suite, bold)

        key("ctrl+b")
        wait_checked(suite, bold, False)
        type_text(" plain")
        wait_text(suite, document, "bold words plain")
        assert not checked(suite, bold)
        assert looks(suite, bold).tobytes() == unpressed.tobytes()
        # Back into the bold words: the button follows the caret.
        key(*["Left"] * 8)
        wait_checked(suite, bold, True)
        # All of it: bold and plain, a mixed selection, shows unpressed.
        key("ctrl+a")
        wait_checked(suite, bold, False)
        key("ctrl+shift+greater")  # Size +, one point on every run

        key("ctrl+s")
        suite.answer_file_dialog(target, "Save")
        suite.wait_for(lambda: os.path.exists(target), "the saved file")
        with open(target, "rb") as f:
            saved = f.read()
        # Each run is a group: its control words, a blank, its text.
        runs = {text: style.split(b"\\")
                for style, text in re.findall(rb"\{([^{} ]*) ([^{}]*)\}", saved)}
        assert b"b" in runs.get(b"bold words", []), saved
        assert b"b" not in runs.get(b" plain", [b"b"]), saved
        # 9.75 points and one more, in half points.
        assert b"fs22" in runs[b"bold words"] and b"fs22" in runs[b" plain"], saved
    finally:
        suite.close()


def test_picture_tool_and_width_shown_and_ctrl_s():
    target = os.path.join(harness.scratch("tavrin-state-"), "keyed.bmp")
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        commands = suite.find(role="tool bar", name="Picture commands")
        pencil = suite.find(role="push button", name="Pencil", root=commands)
        line = suite.find(role="push button", name="Line", root=commands)
        assert not checked(suite, pencil) and not checked(suite, line)
        suite.press(pencil)
        wait_checked(suite, pencil, True)
        assert not checked(suite, line)
        suite.press(line)
        wait_checked(suite, line, True)
        wait_checked(suite, pencil, False)

        widths = suite.find(name="Pen width", showing=True)
        one = suite.find(role="push button", name="1", root=widths)
        twenty = suite.find(role="push button", name="20", root=widths)
        assert checked(suite, one) and not checked(suite, twenty)
        suite.press(twenty)
        wait_checked(suite, twenty, True)
        wait_checked(suite, one, False)
        assert widths.description == "20 pixels", widths.description

        key("ctrl+s")
        suite.answer_file_dialog(target, "Save")
        suite.wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 54,
                       "the saved picture")
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_ctrl_b_then_typing_is_bold_and_shown,
                 test_picture_tool_and_width_shown_and_ctrl_s],
                 screen="1280x800", window_manager=True)
