"""End to end with the keyboard alone: each tool reached and used without
the mouse, keys sent with xdotool, results read on disk, on the clipboard
and through the accessibility tree; then a sweep of the tree as a screen
reader reads it."""

import os
import subprocess

import harness
from harness import focused, focused_name, key, key_moving_focus, type_text, wait_focus

TOOL_ORDER = ["Scrivo", "PictureEdit", "Clip", "Notes", "Timer "]


def in_switcher(acc):
    return acc.getRoleName() == "push button" and acc.name in TOOL_ORDER


def switch_to(suite, caption):
    """F6 into the tool switcher (unless the focus is there already), arrows
    to the tool, Enter; each key waits for the move it makes."""
    acc = focused(suite)
    if acc is None or not in_switcher(acc):
        key_moving_focus(suite, "F6", in_switcher, "the focus in the tool switcher")
    for _ in range(len(TOOL_ORDER)):
        if focused_name(suite) == caption:
            break
        key_moving_focus(suite, "Right", in_switcher, "the focus on the next tool")
    assert focused_name(suite) == caption, focused_name(suite)
    key_moving_focus(suite, "Return", lambda acc: not in_switcher(acc),
                     "the focus in the window of %r" % caption)


def tab_to(suite, name, backwards=False, limit=60):
    """Tab (or Shift+Tab) until the focus is on `name`; each press waits
    for the focus to move."""
    for _ in range(limit):
        if focused_name(suite) == name:
            return
        key_moving_focus(suite, "shift+Tab" if backwards else "Tab")
    raise AssertionError("Tab never reached %r" % name)


def save_in_dialog(suite, path):
    """The save dialog opens with the focus in its name box."""
    dialog = suite.find(role="dialog", showing=True)
    suite.wait_for(lambda: focused(suite) is not None and focused(suite).getRoleName() == "text",
                   "the focus in the file name box")
    key("ctrl+a")
    type_text(path)
    key("Return")
    suite.wait_for(lambda: not suite.showing(dialog), "the dialog to close")


def test_text_typed_formatted_and_saved():
    target = os.path.join(harness.scratch("tavrin-keys-"), "typed.rtf")
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        switch_to(suite, "Scrivo")
        wait_focus(suite, "Document")
        type_text("abc")
        # Away and back: the typing goes on where it was.
        switch_to(suite, "PictureEdit")
        suite.find(name="Canvas", showing=True)
        switch_to(suite, "Scrivo")
        wait_focus(suite, "Document")
        type_text("def")
        document = suite.find(role="text", name="Document", showing=True)
        suite.wait_for(lambda: suite.text_of(document) == "abcdef",
                       "abcdef in the document (%r)" % suite.text_of(document))
        key("ctrl+a")
        # Tab leaves the box and puts no tab into it.
        key_moving_focus(suite, "Tab", what="the focus out of the document")
        tab_to(suite, "Bold")
        key("space")
        tab_to(suite, "Save", backwards=True)
        key("space")
        save_in_dialog(suite, target)
        suite.wait_for(lambda: os.path.exists(target), "the saved file")
        with open(target, "rb") as f:
            saved = f.read()
        assert b"\\b" in saved and b"abcdef" in saved and b"\\tab" not in saved, saved
    finally:
        suite.close()


def test_paint_colour_width_and_save():
    target = os.path.join(harness.scratch("tavrin-keys-"), "blank.bmp")
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        # From the switcher, Escape goes into the window, to its first control.
        key("F6")
        wait_focus(suite, "PictureEdit")
        key("Escape")
        wait_focus(suite, "pure red")
        tab_to(suite, "pure blue")
        key("space")
        strip = suite.find(name="Current colour", showing=True)
        suite.wait_for(lambda: strip.description == "pure blue", "the strip saying pure blue")
        tab_to(suite, "20")
        key("space")
        panel = suite.find(name="Pen width", showing=True)
        suite.wait_for(lambda: panel.description == "20 pixels", "the pen width said")
        # F6 twice: the tool switcher, then the picture editor's own bar.
        key("F6")
        wait_focus(suite, "PictureEdit")
        key("F6")
        wait_focus(suite, "New Image")
        key("Right", "Right")
        wait_focus(suite, "Save File")
        key("Return")
        save_in_dialog(suite, target)
        suite.wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 54,
                       "the saved picture")
    finally:
        suite.close()


def test_note_added():
    home = harness.scratch("tavrin-home-")
    suite = harness.Suite(harness.binary(), env={"HOME": home})
    try:
        suite.find(name="Canvas", showing=True)
        switch_to(suite, "Notes")
        wait_focus(suite, "Date")
        key("ctrl+a")
        type_text("13.12.2026")
        key("Tab")
        wait_focus(suite, "Notes")
        type_text("first")
        key("Tab")  # on to the buttons, no tab in the note
        wait_focus(suite, "Default Date")
        key("Tab")
        wait_focus(suite, "Add Entry")
        key("space")
        path = os.path.join(home, "Orq Notes.txt")
        suite.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the notes file")
        with open(path, "rb") as f:
            assert f.read() == b"13.12.2026\r\nfirst\r\n\r\n"
        # Shift+Tab goes back the same way.
        key("shift+Tab")
        wait_focus(suite, "Default Date")
        key("shift+Tab")
        wait_focus(suite, "Notes")
    finally:
        suite.close()


def test_alt_keys_type_nothing():
    """Alt+A presses "Add Entry" once; greyed, the button ignores it and the
    note gets no "a", so the notes file holds one entry. In the text editor
    Alt+F and Alt+E (no menu answers them) type nothing either, and AltGr
    still types."""
    home = harness.scratch("tavrin-home-")
    suite = harness.Suite(harness.binary(), env={"HOME": home})
    try:
        suite.find(name="Canvas", showing=True)
        switch_to(suite, "Notes")
        wait_focus(suite, "Date")
        key("Tab")
        wait_focus(suite, "Notes")
        type_text("hello")
        note = suite.find(role="text", name="Notes", showing=True)
        suite.wait_for(lambda: suite.text_of(note) == "hello", "hello in the note")
        entry = suite.find(role="push button", name="Add Entry", showing=True)
        key("alt+a")
        suite.wait_for(lambda: not entry.getState().contains(suite.pyatspi.STATE_ENABLED),
                       "Add Entry greyed")
        key("alt+a")
        key("alt+a")
        # Typed after the two presses, so it shows once they have been taken.
        type_text("!")
        suite.wait_for(lambda: suite.text_of(note).endswith("!"), "the mark in the note")
        assert suite.text_of(note) == "hello!", repr(suite.text_of(note))
        with open(os.path.join(home, "Orq Notes.txt"), "rb") as f:
            assert f.read() == b"[  ]\r\nhello\r\n\r\n"

        switch_to(suite, "Scrivo")
        wait_focus(suite, "Document")
        type_text("abc")
        key("alt+f", "Escape", "alt+e", "Escape")
        type_text("!")
        document = suite.find(role="text", name="Document", showing=True)
        suite.wait_for(lambda: suite.text_of(document).endswith("!"), "the mark in the document")
        assert suite.text_of(document) == "abc!", repr(suite.text_of(document))

        # On a German keyboard AltGr types the third characters; Alt does not.
        subprocess.run(["setxkbmap", "de"], check=True)
        key("ISO_Level3_Shift+q", "alt+q", "ISO_Level3_Shift+e")
        suite.wait_for(lambda: suite.text_of(document) == "abc!@\u20ac",
                       "abc!@\u20ac in the document (%r)" % suite.text_of(document))
    finally:
        subprocess.run(["setxkbmap", "us"])
        suite.close()


def test_timer_started_and_ended():
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        switch_to(suite, "Timer ")
        wait_focus(suite, "Stopwatch")
        key("alt+s")
        values = lambda: [a for a in suite.find_all(role="label", showing=True)  # noqa: E731
                          if a.description in ("Start Time", "End Time", "Elapsed Time")]
        suite.wait_for(lambda: len(values()[0].name) == 8, "the start time read out")
        key("alt+e")
        suite.wait_for(lambda: all(len(v.name) == 8 for v in values()), "all three times")
        by_caption = {v.description: v.name for v in values()}
        assert by_caption["Elapsed Time"].startswith("00:00:0"), by_caption
    finally:
        suite.close()


def test_clipboard_cleared():
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"keep me?", check=True)
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        switch_to(suite, "Clip")
        wait_focus(suite, "Clipboard text")
        key("Tab")
        wait_focus(suite, "Clear Clipboard")
        key("space")
        suite.wait_for(lambda: harness.clipboard_text() == b"", "an empty clipboard")
    finally:
        suite.close()


def test_ctrl_f4_and_ctrl_w_close_in_every_state():
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        for caption, title, close in [("Notes", "Tavrin Notes", "ctrl+F4"),
                                      ("Scrivo", "Tavrin Scrivo Express", "ctrl+w"),
                                      ("Clip", "Tavrin Clip", "ctrl+F4"),
                                      ("Timer ", "Tavrin Timer", "ctrl+w")]:
            for where in ["window", "switcher"]:
                switch_to(suite, caption)
                suite.find(role="frame", name=title, showing=True)
                if where == "switcher":
                    key_moving_focus(suite, "F6", in_switcher, "the focus in the switcher")
                key(close)
                suite.wait_for(lambda: not suite.find_all(role="frame", name=title, showing=True),
                               "%s closed by %s from the %s" % (title, close, where), seconds=5)
    finally:
        suite.close()


def test_screen_reader_sweep():
    """Every focusable control is named, every control a mouse can use has
    an action, and every control that shows a value exposes it."""
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        pyatspi = suite.pyatspi
        problems = []
        titles = dict(zip(TOOL_ORDER, ["Tavrin Scrivo Express", "Tavrin Picture Edit",
                                       "Tavrin Clip", "Tavrin Notes", "Tavrin Timer"]))
        for caption in TOOL_ORDER:
            suite.press(suite.find(role="push button", name=caption))
            suite.find(role="frame", name=titles[caption], showing=True)
            if caption == "Timer ":
                suite.press(suite.find(role="push button", name="StartTiming", showing=True))
                suite.wait_for(lambda: any(len(a.name) == 8 for a in suite.find_all(
                    role="label", showing=True) if a.description == "Start Time"),
                    "the start time")
            for acc in suite.find_all(showing=True):
                role = acc.getRoleName()
                state = acc.getState()
                try:
                    actions = acc.queryAction().nActions
                except NotImplementedError:
                    actions = 0
                if state.contains(pyatspi.STATE_FOCUSABLE) and not acc.name and role != "label":
                    problems.append("%s: unnamed focusable %s" % (caption, role))
                if role in ("push button", "check box", "toggle button", "menu item") and not actions:
                    problems.append("%s: %s %r has no action" % (caption, role, acc.name))
        # The button that shows what a narrow toolbar cannot hold is named
        # even while it is hidden.
        for box in suite.find_all(role="check box"):
            if not box.name:
                problems.append("an unnamed check box in %r" % box.parent.name)
        for name in ["pure red", "white", "dark purple"]:
            swatch = suite.find(name=name)
            if swatch.getRoleName() != "push button" or not swatch.getState().contains(
                    pyatspi.STATE_FOCUSABLE):
                problems.append("swatch %s is a %s" % (name, swatch.getRoleName()))
        suite.press(suite.find(role="push button", name="PictureEdit"))
        suite.find(role="frame", name="Tavrin Picture Edit", showing=True)
        if suite.find(name="Current colour", showing=True).description == "":
            problems.append("the current colour is not said")
        suite.press(suite.find(role="push button", name="Timer "))
        suite.find(role="frame", name="Tavrin Timer", showing=True)
        start = [a for a in suite.find_all(role="label", showing=True)
                 if a.description == "Start Time"]
        if not start or len(start[0].name) != 8:
            problems.append("the start time is not read out")
        assert not problems, problems
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_text_typed_formatted_and_saved, test_paint_colour_width_and_save,
                 test_note_added, test_alt_keys_type_nothing, test_timer_started_and_ended,
                 test_clipboard_cleared, test_ctrl_f4_and_ctrl_w_close_in_every_state, test_screen_reader_sweep],
                screen="1280x800", window_manager=True)
