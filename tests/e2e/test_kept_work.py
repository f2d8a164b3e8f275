"""End to end: unsaved text and drawings are kept aside while the suite runs,
whether it ends with File > Exit, loses its windows to their close boxes, or
is killed; the next start offers them back in a bar, whatever else the
store's folder holds. While nothing can be kept, a close asks first."""

import fnmatch
import os
import re
import signal
import time

import drawing
import harness
from harness import type_text, wait_focus

TEXT_TITLE = "Tavrin Scrivo Express"
PAINT_TITLE = "Tavrin Picture Edit"
# Written a couple of seconds after the last change, and at once on close;
# each copy is synced to the disk, which a busy machine may take seconds to do.
KEPT_WITHIN = 45
# A copy is due this long after the last change.
KEPT_DELAY = 2.0


def start(state):
    home = harness.scratch("tavrin-home-")
    return harness.Suite(harness.binary(), env={"HOME": home, "XDG_STATE_HOME": state})


def press_tool(suite, caption):
    suite.press(suite.find(role="push button", name=caption, root=suite.find(name="Tools")))


def copies(state, pattern="*"):
    """Copies in suites' folders, and in ended suites' folders that a
    running suite has taken into its own; no link followed."""
    found = []
    for folder, _, files in os.walk(os.path.join(state, "tavrin", "recovery")):
        found += [os.path.join(folder, f) for f in fnmatch.filter(files, pattern)]
    return sorted(found)


def kept(state):
    return copies(state, "text-*.rtf") + copies(state, "picture-*.png")


def make_work(suite):
    """Plain and bold text in the text editor, a red dot on the canvas."""
    press_tool(suite, "Scrivo")
    document = suite.find(role="text", name="Document", showing=True)
    wait_focus(suite, "Document")
    type_text("plain ")
    suite.click(suite.find(role="push button", name="Bold", showing=True))
    type_text("strong")
    suite.wait_for(lambda: suite.text_of(document) == "plain strong", "the typed text")
    press_tool(suite, "PictureEdit")
    canvas = suite.find(name="Canvas", showing=True)
    drawing.draw_red_dot(suite, suite.extents(canvas))


def wait_kept(state):
    harness.Suite._wait(lambda: len(copies(state, "text-*.rtf")) == 1
                        and len(copies(state, "picture-*.png")) == 1,
                        KEPT_WITHIN, "a kept text and a kept picture")


def bar(suite, seconds=15):
    return suite.find(name="Kept work", showing=True, seconds=seconds)


def check_restored(suite, state, folder):
    """Restore brings back the same text, formatting and pixels; saving them
    leaves nothing kept."""
    offer = bar(suite)
    label = [c for c in suite.find_all(role="label", root=offer) if "kept" in c.name]
    assert label and "a text from" in label[0].name and "a picture from" in label[0].name, \
        [c.name for c in suite.find_all(root=offer)]
    suite.press(suite.find(role="push button", name="Restore", root=offer))
    document = suite.find(role="text", name="Document", showing=True)
    suite.wait_for(lambda: suite.text_of(document) == "plain strong",
                   "the restored text (it holds %r)" % suite.text_of(document))

    rtf_path = os.path.join(folder, "restored.rtf")
    suite.click(suite.find(role="push button", name="Save", showing=True))
    suite.answer_file_dialog(rtf_path, "Save")
    suite.wait_for(lambda: os.path.exists(rtf_path), "the saved text")
    rtf = open(rtf_path, "rb").read().decode("latin-1")
    # "strong" is bold, "plain" is not.
    body = rtf[rtf.index("plain"):]
    assert re.search(r"\\b(?![a-z0-9])", body[:body.index("strong")]), rtf
    assert not re.search(r"\\b(?![a-z0-9])", rtf[:rtf.index("plain")].split("}")[-1]), rtf

    press_tool(suite, "PictureEdit")
    bmp_path = os.path.join(folder, "restored.bmp")
    suite.click(suite.find(role="push button", name="Save File", showing=True))
    suite.answer_file_dialog(bmp_path, "Save")
    suite.wait_for(lambda: os.path.exists(bmp_path), "the saved picture")
    drawing.check_red_dot(bmp_path)
    # Both saved: nothing is kept any more, by this suite or the last.
    suite.wait_for(lambda: kept(state) == [], "no kept copies once saved (%r)" % kept(state))


def restore_in_a_new_suite(state):
    """Starts the suite again on the same state folder; the work comes back."""
    suite = start(state)
    try:
        check_restored(suite, state, harness.scratch("tavrin-saved-"))
    finally:
        suite.close()


def test_killed_suite_offers_its_work_back():
    state = harness.scratch("tavrin-state-")
    suite = start(state)
    try:
        make_work(suite)
        wait_kept(state)
        os.kill(suite.proc.pid, signal.SIGKILL)
        suite.wait_exit()
    finally:
        suite.close()
    restore_in_a_new_suite(state)


def test_work_comes_back_after_exit():
    state = harness.scratch("tavrin-state-")
    suite = start(state)
    try:
        make_work(suite)
        # At once, before the copies are due.
        press_tool(suite, "Clip")
        menu_bar = suite.find(role="menu bar")
        file_menu = suite.find(role="menu item", name="File", root=menu_bar)
        suite.press(suite.find(role="menu item", name="Exit", root=file_menu))
        assert suite.wait_exit(60) == 0
    finally:
        suite.close()
    assert len(kept(state)) == 2, copies(state)
    restore_in_a_new_suite(state)


def test_work_comes_back_after_close_boxes():
    state = harness.scratch("tavrin-state-")
    suite = start(state)
    try:
        make_work(suite)
        # The picture editor closes with Ctrl+F4, the text editor with its
        # close box; then the process dies.
        harness.key("ctrl+F4")
        suite.wait_for(lambda: not suite.find_all(role="frame", name=PAINT_TITLE, showing=True),
                       "the picture editor closed")
        press_tool(suite, "Scrivo")
        text_window = suite.find(role="frame", name=TEXT_TITLE, showing=True)
        close = suite.find(role="push button", name="Close", root=text_window)
        suite.click(close)
        suite.wait_for(lambda: not suite.find_all(role="frame", name=TEXT_TITLE, showing=True),
                       "the text editor closed")
        harness.Suite._wait(lambda: len(kept(state)) == 2, KEPT_WITHIN, "both kept")
        os.kill(suite.proc.pid, signal.SIGKILL)
        suite.wait_exit()
    finally:
        suite.close()
    restore_in_a_new_suite(state)


def test_discard_removes_the_copies():
    state = harness.scratch("tavrin-state-")
    suite = start(state)
    try:
        make_work(suite)
        wait_kept(state)
        os.kill(suite.proc.pid, signal.SIGKILL)
        suite.wait_exit()
    finally:
        suite.close()
    suite = start(state)
    try:
        offer = bar(suite)
        suite.press(suite.find(role="push button", name="Discard", root=offer))
        suite.wait_for(lambda: kept(state) == [], "the copies removed (%r)" % kept(state))
        suite.wait_for(lambda: not suite.showing(offer), "the bar gone")
        # Nothing else changed: the picture editor with a blank canvas.
        suite.find(name="Canvas", showing=True)
    finally:
        suite.close()
    suite = start(state)
    try:
        suite.find(name="Canvas", showing=True)
        time.sleep(2)
        assert not suite.find_all(name="Kept work", showing=True), "offered after Discard"
    finally:
        suite.close()


def test_a_running_suites_work_is_not_offered():
    state = harness.scratch("tavrin-state-")
    first = start(state)
    second = None
    try:
        make_work(first)
        wait_kept(state)
        before = kept(state)
        second = start(state)
        second.find(name="Canvas", showing=True)
        time.sleep(2)
        assert not second.find_all(name="Kept work", showing=True), "a live suite's work offered"
        second.close()
        second = None
        assert kept(state) == before, (kept(state), before)
        # Once the first has ended, its work is offered.
        os.kill(first.proc.pid, signal.SIGKILL)
        first.wait_exit()
        second = start(state)
        bar(second)
        # Left alone, the bar goes with the suite; the work is offered again.
        second.close()
        second = start(state)
        bar(second)
        assert len(kept(state)) == 2, copies(state)
    finally:
        first.close()
        if second:
            second.close()


def test_unwritable_state_folder_says_so_once():
    # A file where the state folder should be: nothing can be made in it,
    # whoever runs the suite.
    state = os.path.join(harness.scratch("tavrin-state-"), "not-a-folder")
    open(state, "w").close()
    suite = start(state)
    try:
        make_work(suite)
        failure = suite.find(name="Work cannot be kept", showing=True, seconds=KEPT_WITHIN)
        suite.press(suite.find(role="push button", name="Dismiss", root=failure))
        suite.wait_for(lambda: not suite.showing(failure), "the message dismissed")
        # More work: no second message, and the work is all there.
        press_tool(suite, "Scrivo")
        document = suite.find(role="text", name="Document", showing=True)
        wait_focus(suite, "Document")
        harness.key("End")
        type_text(" more")
        suite.wait_for(lambda: suite.text_of(document) == "plain strong more", "the text")
        time.sleep(4)
        assert not suite.find_all(name="Work cannot be kept", showing=True), "said twice"
        assert suite.proc.poll() is None, "the suite ended"

        # Nothing kept, so a close asks first: Cancel goes back to the work,
        # Discard closes without it.
        harness.key("ctrl+w")
        suite.press(suite.find(role="push button", name="Cancel", showing=True))
        suite.wait_for(lambda: not suite.find_all(role="push button", name="Discard",
                                                  showing=True), "the question gone")
        document = suite.find(role="text", name="Document", showing=True)
        assert suite.text_of(document) == "plain strong more", suite.text_of(document)
        # Without a window manager no window takes the focus back from the
        # closed question: a click gives it.
        suite.click(document)
        wait_focus(suite, "Document")
        harness.key("ctrl+w")
        suite.press(suite.find(role="push button", name="Discard", showing=True))
        suite.wait_for(lambda: not suite.find_all(role="frame", name=TEXT_TITLE, showing=True),
                       "the text editor closed")
        assert suite.proc.poll() is None, "the suite ended"
    finally:
        suite.close()


def test_start_takes_what_the_store_holds():
    """Links, FIFOs and a link to /dev/zero where the store keeps its copies:
    the suite starts at once, offers the whole copy, and Discard touches
    nothing outside the store."""
    state = harness.scratch("tavrin-state-")
    victim = harness.scratch("tavrin-victim-")
    for name in ("lock", "text-1.rtf", "precious.txt"):
        with open(os.path.join(victim, name), "w") as f:
            f.write(name)
    before = {n: open(os.path.join(victim, n)).read() for n in os.listdir(victim)}
    root = os.path.join(state, "tavrin", "recovery")
    whole = os.path.join(root, "9-9-9")
    os.makedirs(whole)
    open(os.path.join(whole, "lock"), "w").close()
    with open(os.path.join(whole, "text-1.rtf"), "w") as f:
        f.write("{\\rtf1\\ansi whole text\\par}")
    os.mkfifo(os.path.join(whole, "text-1.rtf.name"))
    ended = os.path.join(root, "1-1-1")
    os.makedirs(ended)
    open(os.path.join(ended, "lock"), "w").close()
    with open(os.path.join(ended, "text-2.rtf"), "w") as f:
        f.write("{\\rtf1\\ansi older text\\par}")
    os.symlink("/dev/zero", os.path.join(ended, "text-2.rtf.name"))
    os.symlink(victim, os.path.join(root, "2-2-2"))
    os.symlink(victim, os.path.join(root, ".3-3-3"))
    an_hour_ago = time.time() - 3600
    # Old enough, link and target, to be taken for a suite that died making it.
    os.utime(os.path.join(root, ".3-3-3"), (an_hour_ago, an_hour_ago), follow_symlinks=False)
    os.utime(victim, (an_hour_ago, an_hour_ago))
    os.utime(os.path.join(ended, "text-2.rtf"), (an_hour_ago, an_hour_ago))
    suite = start(state)
    try:
        suite.find(name="Canvas", showing=True)
        offer = bar(suite)
        label = [c for c in suite.find_all(role="label", root=offer) if "kept" in c.name]
        assert label and "2 texts were kept in all" in label[0].name, [c.name for c in suite.find_all(root=offer)]
        suite.press(suite.find(role="push button", name="Discard", root=offer))
        suite.wait_for(lambda: kept(state) == [], "the copies removed (%r)" % kept(state))
        assert suite.proc.poll() is None, "the suite ended"
    finally:
        suite.close()
    after = {n: open(os.path.join(victim, n)).read() for n in os.listdir(victim)}
    assert after == before, (after, before)
    assert os.path.islink(os.path.join(root, "2-2-2")) and os.path.islink(os.path.join(root, ".3-3-3"))


def test_killed_while_a_large_copy_is_written():
    """A noisy picture makes a large, slow copy; the suite is killed at
    random moments around its writing, and every copy left is whole."""
    import random
    from PIL import Image
    state = harness.scratch("tavrin-state-")
    folder = harness.scratch("tavrin-pictures-")
    side = 3000
    noise = os.path.join(folder, "noise.png")
    Image.frombytes("RGB", (side, side), os.urandom(side * side * 3)).save(noise, compress_level=0)
    seed = random.randrange(1 << 30)
    print("kill moments from seed", seed, flush=True)
    moments = random.Random(seed)
    for _ in range(4):
        suite = start(state)
        try:
            canvas = suite.find(name="Canvas", showing=True)
            suite.click(suite.find(role="push button", name="Open File", showing=True))
            suite.answer_file_dialog(noise, "Open")
            suite.wait_for(lambda: suite.extents(canvas).width > 1000, "the noisy picture", 60)
            box = suite.extents(canvas)
            drawing.draw_red_dot(suite, box)
            before = set(copies(state, "picture-*.png"))
            # The first copy of this suite, whole; then a change, and a kill
            # while its copy is likely being written.
            harness.Suite._wait(lambda: set(copies(state, "picture-*.png")) - before,
                                60, "the first copy")
            harness.click_at(box.x + 300, box.y + 200)
            time.sleep(KEPT_DELAY + moments.uniform(0, 1.5))
            os.kill(suite.proc.pid, signal.SIGKILL)
            suite.wait_exit()
        finally:
            suite.close()
        for path in copies(state, "picture-*.png"):
            with Image.open(path) as image:
                image.load()  # a cut copy fails here
                assert image.size == (side, side), (path, image.size)


if __name__ == "__main__":
    harness.run([test_killed_suite_offers_its_work_back,
                 test_work_comes_back_after_exit,
                 test_work_comes_back_after_close_boxes,
                 test_discard_removes_the_copies,
                 test_a_running_suites_work_is_not_offered,
                 test_unwritable_state_folder_says_so_once,
                 test_start_takes_what_the_store_holds,
                 test_killed_while_a_large_copy_is_written])
