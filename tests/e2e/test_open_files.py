"""End to end: files named on the command line, and a second start that
hands its files to the suite already running."""

import os
import pathlib
import subprocess
import xml.etree.ElementTree as ET

import harness

RTF = b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 %s\\par}"


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def picture(folder, name, size):
    """A plain picture larger than the window, so the canvas names its size."""
    path = os.path.join(folder, name)
    subprocess.run(["convert", "-size", size, "xc:#3366cc", path], check=True)
    return path


def said(suite):
    """What the message on screen says."""
    ok = suite.find(role="push button", name="OK", showing=True)
    words = " ".join(a.name for a in suite.find_all(role="label", showing=True))
    return ok, words


def test_help_version_and_a_wrong_option():
    # No display: these answer and end without a window.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["LANG"] = "C.UTF-8"
    run = lambda *args: subprocess.run([harness.binary(), *args], env=env,  # noqa: E731
                                       capture_output=True, timeout=120)
    helped = run("--help")
    assert helped.returncode == 0, helped
    assert b"Usage:" in helped.stdout and b"--version" in helped.stdout, helped.stdout
    version = run("--version")
    assert version.returncode == 0, version
    assert version.stdout.strip() == b"Tavrin Dovra to Go 1.0.0", version.stdout
    wrong = run("--no-such-option", "x.rtf")
    assert wrong.returncode == 2, wrong
    assert b"no-such-option" in wrong.stderr, wrong.stderr


def test_files_open_in_their_tools_and_the_last_is_shown():
    folder = harness.scratch("tavrin-args-")
    rtf = write(folder, "letter.rtf", RTF % b"from the command line")
    png = picture(folder, "wide.png", "3000x2000")
    # Relative names count from the folder the suite starts in.
    for args, shown in ((["letter.rtf", png], "Canvas"), ([png, rtf], "Document")):
        suite = harness.Suite(harness.binary(), cwd=folder, args=args)
        try:
            document = suite.find(role="text", name="Document")
            suite.wait_for(lambda: suite.text_of(document) == "from the command line",
                           "the document from the command line", 60)
            canvas = suite.find(name="Canvas")
            suite.wait_for(lambda: "of 3000 by 2000" in canvas.description,
                           "the picture from the command line", 60)
            suite.wait_for(lambda: suite.find_all(name=shown, showing=True),
                           "%s in view after %s" % (shown, args))
            other = "Document" if shown == "Canvas" else "Canvas"
            assert not suite.find_all(name=other, showing=True), other
        finally:
            suite.close()


def test_what_cannot_open_is_said():
    folder = harness.scratch("tavrin-args-")
    first = write(folder, "first.rtf", RTF % b"the first")
    second = write(folder, "second.rtf", RTF % b"the second")
    broken = write(folder, "broken.png", b"\x89PNG\r\n\x1a\n not a picture at all")
    plain = write(folder, "list.txt", b"neither a document nor a picture\n")
    suite = harness.Suite(harness.binary(), args=[first, second, plain])
    try:
        ok, words = said(suite)
        assert "list.txt" in words and "second.rtf" in words, words
        suite.press(ok)
        document = suite.find(role="text", name="Document")
        suite.wait_for(lambda: suite.text_of(document) == "the first", "the first document")
    finally:
        suite.close()
    suite = harness.Suite(harness.binary(), args=[broken])
    try:
        ok, words = said(suite)
        assert "broken.png" in words, words
        suite.press(ok)
    finally:
        suite.close()


def test_a_second_start_hands_its_files_over():
    folder = harness.scratch("tavrin-second-")
    rtf = write(folder, "handed.rtf", RTF % b"handed over")
    first = harness.Suite(harness.binary())
    other = None
    try:
        first.find(name="Canvas", showing=True)
        frame = [f for f in (first.app.getChildAtIndex(i) for i in range(first.app.childCount))
                 if f is not None and f.name == "Tavrin Dovra to Go"][0]
        active = lambda: frame.getState().contains(first.pyatspi.STATE_ACTIVE)  # noqa: E731
        # Another program's window has the keys when the file comes.
        other = subprocess.Popen(["xmessage", "-name", "elsewhere", "another program"])
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname",
                                "^elsewhere$"], capture_output=True, text=True, timeout=60)
        subprocess.run(["xdotool", "windowfocus", "--sync", found.stdout.split()[0]],
                       check=True, timeout=60)
        first.wait_for(lambda: not active(), "the other program to have the keys", 30)
        # Bound by the work: the second start ends once the first took the
        # file; the limit only stops a hang.
        second = subprocess.run([harness.binary(), rtf], capture_output=True, timeout=120,
                                env=dict(os.environ, XDG_STATE_HOME=folder))
        assert second.returncode == 0, second
        document = first.find(role="text", name="Document", showing=True)
        first.wait_for(lambda: first.text_of(document) == "handed over", "the handed document", 60)
        # The suite comes forward with the file, the keys with it.
        first.wait_for(active, "the suite's window to be active again", 30)
        # The second start showed no window of its own: one suite on the bus.
        apps = [a for a in first.pyatspi.Registry.getDesktop(0) if a is not None and
                a.name == first.app.name]
        assert len(apps) == 1, apps
    finally:
        if other is not None:
            other.kill()
            other.wait()
        first.close()


def test_without_a_session_bus_a_start_is_its_own_suite():
    folder = harness.scratch("tavrin-nobus-")
    rtf = write(folder, "alone.rtf", RTF % b"alone")
    first = harness.Suite(harness.binary())
    try:
        first.find(name="Canvas", showing=True)
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "none"),
                   XDG_STATE_HOME=folder, XDG_DATA_HOME=folder)
        second = subprocess.Popen([harness.binary(), rtf], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                    str(second.pid), "--name", "^Tavrin Dovra to Go"],
                                   capture_output=True, timeout=120)
            assert found.returncode == 0 and second.poll() is None, found
        finally:
            second.kill()
            second.wait()
        document = first.find_all(role="text", name="Document")
        assert not document or first.text_of(document[0]) == "", "handed to the first suite"
    finally:
        first.close()


BOOKMARK = "{http://www.freedesktop.org/standards/desktop-bookmarks}"
MIME = "{http://www.freedesktop.org/standards/shared-mime-info}"
FOREIGN = b"""<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///srv/elsewhere.txt" added="2025-01-02T03:04:05Z"
            modified="2025-01-02T03:04:05Z" visited="2025-01-02T03:04:05Z">
    <title>From another program</title>
    <info><metadata owner="http://freedesktop.org">
      <mime:mime-type type="text/plain"/>
      <bookmark:applications>
        <bookmark:application name="Other" exec="'other %u'" modified="2025-01-02T03:04:05Z" count="2"/>
      </bookmark:applications>
    </metadata></info>
  </bookmark>
</xbel>
"""


def recent(path):
    """The recently-used list as the desktop's readers see it: href ->
    (mime type, {application: count})."""
    entries = {}
    for bookmark in ET.parse(path).getroot().iter("bookmark"):
        mime = bookmark.find(".//" + MIME + "mime-type")
        apps = {a.get("name"): int(a.get("count"))
                for a in bookmark.iter(BOOKMARK + "application")}
        entries[bookmark.get("href")] = (mime.get("type") if mime is not None else None, apps)
    return entries


def test_opened_and_saved_files_are_in_the_recent_list():
    folder = harness.scratch("tavrin-recent-")
    data = harness.scratch("tavrin-recent-data-")
    listed = os.path.join(data, "recently-used.xbel")
    write(data, "recently-used.xbel", FOREIGN)
    rtf = write(folder, "recent letter.rtf", RTF % b"to be listed")
    png = picture(folder, "wide.png", "3000x2000")
    saved = os.path.join(folder, "saved copy.rtf")
    suite = harness.Suite(harness.binary(), args=[rtf, png], env={"XDG_DATA_HOME": data})
    try:
        canvas = suite.find(name="Canvas")
        suite.wait_for(lambda: "of 3000 by 2000" in canvas.description, "the picture", 60)
        suite.press(suite.find(role="push button", name="Scrivo"))
        document = suite.find(role="text", name="Document", showing=True)
        suite.wait_for(lambda: suite.text_of(document) == "to be listed", "the document")
        suite.click(suite.find(role="push button", name="Save", showing=True))
        dialog = suite.answer_file_dialog(saved, "Save")
        suite.wait_for(lambda: not suite.showing(dialog), "the save dialog to close")
        suite.wait_for(lambda: pathlib.Path(saved).as_uri() in recent(listed), "the saved file")
        entries = recent(listed)
        assert entries[pathlib.Path(rtf).as_uri()] == (
            "application/rtf", {"Tavrin Dovra to Go": 1}), entries
        assert entries[pathlib.Path(saved).as_uri()][1] == {"Tavrin Dovra to Go": 1}, entries
        assert entries[pathlib.Path(png).as_uri()] == (
            "image/png", {"Tavrin Dovra to Go": 1}), entries
        # Another program's entry stays, title and all.
        assert entries["file:///srv/elsewhere.txt"] == ("text/plain", {"Other": 2}), entries
        titles = [t.text for t in ET.parse(listed).getroot().iter("title")]
        assert titles == ["From another program"], titles
    finally:
        suite.close()


def test_a_damaged_recent_list_is_left_alone():
    folder = harness.scratch("tavrin-recent-")
    data = harness.scratch("tavrin-recent-data-")
    damaged = FOREIGN[:-40]
    listed = write(data, "recently-used.xbel", damaged)
    png = picture(folder, "wide.png", "3000x2000")
    suite = harness.Suite(harness.binary(), args=[png], env={"XDG_DATA_HOME": data})
    try:
        canvas = suite.find(name="Canvas")
        suite.wait_for(lambda: "of 3000 by 2000" in canvas.description, "the picture", 60)
        with open(listed, "rb") as f:
            assert f.read() == damaged
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_help_version_and_a_wrong_option,
                 test_files_open_in_their_tools_and_the_last_is_shown,
                 test_what_cannot_open_is_said,
                 test_a_second_start_hands_its_files_over,
                 test_without_a_session_bus_a_start_is_its_own_suite,
                 test_opened_and_saved_files_are_in_the_recent_list,
                 test_a_damaged_recent_list_is_left_alone])
