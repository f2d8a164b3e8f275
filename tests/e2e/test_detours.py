"""End to end, the way people really go: the mouse and the keyboard mixed,
typing right after every click, real dialogs answered wrongly, an empty
clipboard pasted. After each detour the suite is alive and the keys go where
the user left them."""

import os
import time

import harness
from harness import focused_name, key, type_text, wait_focus


def alive(suite):
    assert suite.proc.poll() is None, "the suite ended (%r)" % suite.proc.returncode


def click_tool(suite, caption, title):
    suite.click(suite.find(role="push button", name=caption))
    suite.find(role="frame", name=title, showing=True)


def wait_text(suite, box, expected):
    suite.wait_for(lambda: suite.text_of(box) == expected,
                   "%r in %s (it holds %r)" % (expected, box.name, suite.text_of(box)))


def test_typing_goes_on_after_mouse_switches_and_clicks():
    home = harness.scratch("tavrin-home-")
    suite = harness.Suite(harness.binary(), env={"HOME": home})
    try:
        suite.find(name="Canvas", showing=True)
        click_tool(suite, "Scrivo", "Tavrin Scrivo Express")
        document = suite.find(role="text", name="Document", showing=True)
        wait_focus(suite, "Document")
        type_text("abc")
        for _ in range(2):
            click_tool(suite, "Clip", "Tavrin Clip")
            click_tool(suite, "Scrivo", "Tavrin Scrivo Express")
        type_text("def")
        wait_text(suite, document, "abcdef")
        # A formatting button clicked with the mouse leaves the caret where
        # it was; Space after it is a blank in the text.
        type_text(" Dear")
        suite.click(suite.find(role="push button", name="Bold", showing=True))
        type_text(" Sir")
        suite.click(suite.find(role="push button", name="Centre", showing=True))
        type_text("!")
        wait_text(suite, document, "abcdef Dear Sir!")

        click_tool(suite, "Notes", "Tavrin Notes")
        note = suite.find(role="text", name="Notes", showing=True)
        suite.click(note)
        wait_focus(suite, "Notes")
        type_text("a note")
        click_tool(suite, "Clip", "Tavrin Clip")
        click_tool(suite, "Notes", "Tavrin Notes")
        key("Return")  # a new line in the note, not "Default Date"
        type_text("more")
        wait_text(suite, note, "a note\nmore")
        assert suite.text_of(suite.find(role="text", name="Date", showing=True)) == "[  ]"

        click_tool(suite, "PictureEdit", "Tavrin Picture Edit")
        suite.click(suite.find(name="light red", showing=True))
        wait_focus(suite, "light red")
        for _ in range(2):
            click_tool(suite, "Timer ", "Tavrin Timer")
            click_tool(suite, "PictureEdit", "Tavrin Picture Edit")
        wait_focus(suite, "light red")
        key("Tab")
        wait_focus(suite, "yellow")
        alive(suite)
    finally:
        suite.close()


def test_failed_opens_are_said_and_nothing_is_lost():
    folder = harness.scratch("tavrin-detour-")
    wrong = {"plain.txt": b"just words\n", "empty.rtf": b"", "picture.bmp": b"BM\x00\x00"}
    for name, data in wrong.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        click_tool(suite, "Scrivo", "Tavrin Scrivo Express")
        document = suite.find(role="text", name="Document", showing=True)
        wait_focus(suite, "Document")
        type_text("kept")
        for name in list(wrong) + ["missing.rtf"]:
            suite.choose("File", "Open")
            # The document is changed: the question first, each time.
            suite.press(suite.find(role="push button", name="Yes", showing=True))
            suite.answer_file_dialog(os.path.join(folder, name), "Open")
            ok = suite.find(role="push button", name="OK", showing=True)
            # The message stays up as long as a person reads it; the suite
            # goes on answering meanwhile.
            time.sleep(1.5)
            alive(suite)
            suite.press(ok)
            suite.wait_for(lambda: not suite.showing(ok), "the message to close")
            alive(suite)
            assert suite.text_of(document) == "kept", suite.text_of(document)
        # Quit closes the editor, not the suite.
        suite.choose("File", "Quit")
        suite.press(suite.find(role="push button", name="Yes", showing=True))
        suite.wait_for(lambda: not suite.find_all(role="frame", name="Tavrin Scrivo Express"),
                       "the text editor closed")
        time.sleep(0.5)
        alive(suite)
        suite.find(role="push button", name="PictureEdit")
    finally:
        suite.close()


def test_pasting_an_empty_clipboard():
    home = harness.scratch("tavrin-home-")
    suite = harness.Suite(harness.binary(), env={"HOME": home})
    try:
        suite.find(name="Canvas", showing=True)
        click_tool(suite, "Clip", "Tavrin Clip")
        suite.click(suite.find(role="push button", name="Clear Clipboard", showing=True))
        suite.wait_for(lambda: harness.clipboard_text() == b"", "an empty clipboard")
        viewer = suite.find(name="Clipboard text", showing=True)
        suite.click(viewer)
        key("ctrl+v")
        box = suite.extents(viewer)
        harness.xdotool("mousemove", box.x + 20, box.y + 20, "click", "2")
        time.sleep(0.5)
        alive(suite)
        click_tool(suite, "Notes", "Tavrin Notes")
        note = suite.find(role="text", name="Notes", showing=True)
        suite.click(note)
        type_text("x")
        key("ctrl+v")
        box = suite.extents(note)
        harness.xdotool("mousemove", box.x + 20, box.y + 20, "click", "2")
        type_text("y")
        wait_text(suite, note, "xy")
        alive(suite)
    finally:
        suite.close()


def test_a_clipboard_owner_that_never_answers():
    """A program takes the clipboard and stops answering: the first click
    (which takes the viewer's snapshot) and a paste wait about a second for
    it, not the many seconds a read would wait."""
    import signal
    import subprocess
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    owner.stdin.write(b"never delivered")
    owner.stdin.close()
    suite = None
    try:
        harness.Suite._wait(lambda: harness.clipboard_text() == b"never delivered", 10,
                            "xclip to hold the clipboard")
        owner.send_signal(signal.SIGSTOP)
        suite = harness.Suite(harness.binary())
        suite.find(name="Canvas", showing=True)
        start = time.time()
        suite.click(suite.find(role="push button", name="Clip"))
        suite.find(role="frame", name="Tavrin Clip", showing=True)
        took = time.time() - start
        assert took < 4, "the first click took %.1f s" % took
        viewer = suite.find(name="Clipboard text", showing=True)
        assert suite.text_of(viewer) == "", suite.text_of(viewer)
        click_tool(suite, "Scrivo", "Tavrin Scrivo Express")
        document = suite.find(role="text", name="Document", showing=True)
        wait_focus(suite, "Document")
        type_text("a")
        start = time.time()
        key("ctrl+v")
        type_text("b")
        wait_text(suite, document, "ab")
        took = time.time() - start
        assert took < 4, "the paste took %.1f s" % took
        alive(suite)
    finally:
        if suite:
            suite.close()
        owner.send_signal(signal.SIGCONT)
        owner.kill()
        owner.wait(5)


def test_every_way_out_of_the_picture_bar():
    suite = harness.Suite(harness.binary())
    try:
        suite.find(name="Canvas", showing=True)
        switcher = ["Scrivo", "PictureEdit", "Clip", "Notes", "Timer "]
        for way_out in ["Escape", "Tab", "shift+Tab", "F6"]:
            key("F6")
            suite.wait_for(lambda: focused_name(suite) in switcher, "the focus in the switcher")
            key("F6")
            wait_focus(suite, "New Image")
            key(way_out)
            suite.wait_for(lambda: focused_name(suite) not in (
                "New Image", "Open File", "Save File", "Size", "Pencil", "Line", None),
                "the focus out of the bar after %s (it is on %r)" % (way_out, focused_name(suite)),
                seconds=5)
            assert focused_name(suite) not in switcher, (way_out, focused_name(suite))
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_typing_goes_on_after_mouse_switches_and_clicks,
                 test_failed_opens_are_said_and_nothing_is_lost,
                 test_pasting_an_empty_clipboard,
                 test_a_clipboard_owner_that_never_answers,
                 test_every_way_out_of_the_picture_bar],
                screen="1280x800", window_manager=True)
