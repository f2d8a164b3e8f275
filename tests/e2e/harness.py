"""Drives the real suite under Xvfb through its accessibility tree.

Run inside a private D-Bus session (dbus-run-session). The harness starts
its own X server and accessibility bus, starts the binary, and stops all of
them again at the end, removing the folders it made (scratch()); only a
failure's screenshot stays in the temporary folder.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

_procs = []
# Folders this run made in the temporary folder, removed at teardown, and
# logs among them to show when a test fails.
_scratch = []
_logs = []


def scratch(prefix):
    """A new folder in the temporary folder, removed at teardown."""
    folder = tempfile.mkdtemp(prefix=prefix)
    _scratch.append(folder)
    return folder


def _start_display(screen):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen + "x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.time() + 20
    while not number.endswith(b"\n") and time.time() < deadline:
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    if not number.strip():
        raise RuntimeError("Xvfb did not start")
    _procs.append(xvfb)
    os.environ["DISPLAY"] = ":" + number.decode().strip()


def _start_window_manager():
    """Starts openbox and waits until it has taken the screen."""
    ready = os.path.join(scratch("tavrin-wm-"), "ready")
    config = os.path.join(os.path.dirname(os.path.abspath(__file__)), "openbox-rc.xml")
    wm = subprocess.Popen(["openbox", "--config-file", config, "--startup", "touch " + ready],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _procs.append(wm)
    deadline = time.time() + 20
    while not os.path.exists(ready):
        if time.time() > deadline or wm.poll() is not None:
            raise RuntimeError("the window manager did not start")
        time.sleep(0.05)


def _start_accessibility_bus():
    launcher = "/usr/libexec/at-spi-bus-launcher"
    proc = subprocess.Popen([launcher, "--launch-immediately"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _procs.append(proc)
    # Ready when the bus answers with its address on the session bus.
    deadline = time.time() + 20
    while time.time() < deadline:
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], capture_output=True, timeout=10)
        if answer.returncode == 0 and b"unix:" in answer.stdout:
            break
        time.sleep(0.1)
    else:
        raise RuntimeError("the accessibility bus did not start")


def _wake_registry():
    """Starts the accessibility registry before any application registers."""
    import pyatspi
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            pyatspi.Registry.getDesktop(0).childCount
            return
        except Exception:
            time.sleep(0.2)
    raise RuntimeError("the accessibility registry did not answer")


# On a Wayland session (setup(wayland=True)): the pointer the tests click with.
_pointer = None


def setup(screen="1280x800", window_manager=False, wayland=False):
    """Starts the display (Xvfb, with openbox if asked; or a headless sway
    with `wayland`) and the accessibility bus."""
    global _pointer
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        # Re-run inside a private session bus.
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    os.environ["XDG_RUNTIME_DIR"] = scratch("tavrin-xdg-")
    os.chmod(os.environ["XDG_RUNTIME_DIR"], 0o700)
    if wayland:
        import wayland as session
        os.environ.pop("DISPLAY", None)  # nothing may fall back to X11
        width, height = (int(v) for v in screen.split("x"))
        runtime = scratch("tavrin-sway-")
        socket_path, log = session.start_sway(screen, _procs, runtime)
        _logs.append(log)
        _pointer = session.VirtualPointer(socket_path, width, height)
    else:
        _start_display(screen)
        if window_manager:
            _start_window_manager()
    _start_accessibility_bus()
    _wake_registry()
    os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    os.environ["QT_ACCESSIBILITY"] = "1"
    os.environ["NO_AT_BRIDGE"] = "0"
    if wayland:
        os.environ["QT_QPA_PLATFORM"] = "wayland"  # fail rather than fall back
    else:
        os.environ.pop("QT_QPA_PLATFORM", None)


def teardown():
    global _pointer
    for proc in reversed(_procs):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
    _procs.clear()
    _pointer = None
    for folder in _scratch:
        shutil.rmtree(folder, ignore_errors=True)
    _scratch.clear()
    _logs.clear()


def _show_logs():
    for path in _logs:
        try:
            with open(path, "rb") as f:
                tail = f.read()[-4000:].decode(errors="replace")
        except OSError:
            continue
        if tail.strip():
            print("%s:\n%s" % (os.path.basename(path), tail), flush=True)


class Suite:
    """The running binary and its accessible application."""

    def __init__(self, binary, env=None, cwd=None, args=()):
        import pyatspi  # after the bus is up
        self.pyatspi = pyatspi
        full_env = dict(os.environ)
        # Unsaved work a test leaves is kept in a folder of the test's own,
        # never offered to a later test or to the person running them.
        full_env["XDG_STATE_HOME"] = scratch("tavrin-state-")
        # The suite speaks English, the language the tests read, whatever
        # the machine's locale; a test of another language sets its own.
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            full_env.pop(name, None)
        full_env["LANG"] = "C.UTF-8"
        # Files that saves replace go to a trash of the test's own too.
        full_env["XDG_DATA_HOME"] = scratch("tavrin-data-")
        full_env.update(env or {})
        # The program's output goes to a file: nothing can fill a pipe that
        # no one reads, and a failure shows what the program said.
        self._log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([binary] + list(args), env=full_env, cwd=cwd,
                                     stdout=self._log, stderr=subprocess.STDOUT)
        self.app = self._wait(self._find_app, 45, "the suite on the accessibility bus")

    def output(self):
        """What the program has written so far, standard error included."""
        self._log.seek(0)
        return self._log.read().decode(errors="replace")

    def _find_app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.proc.pid:
                    return app
            except Exception:
                continue
        return None

    @staticmethod
    def _wait(probe, seconds, what):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                found = probe()
            except Exception:
                found = None
            if found:
                return found
            time.sleep(0.1)
        raise AssertionError("timed out waiting for " + what)

    def wait_for(self, probe, what, seconds=15):
        return self._wait(probe, seconds, what)

    def find_all(self, role=None, name=None, root=None, showing=None):
        pyatspi = self.pyatspi
        found = []

        def match(acc):
            try:
                if role is not None and acc.getRoleName() != role:
                    return False
                if name is not None and acc.name != name:
                    return False
                if showing is not None:
                    is_showing = acc.getState().contains(pyatspi.STATE_SHOWING)
                    if is_showing != showing:
                        return False
                return True
            except Exception:
                return False

        def walk(acc, depth):
            if acc is None or depth > 40:
                return
            if match(acc):
                found.append(acc)
            try:
                count = acc.childCount
            except Exception:
                return
            for i in range(count):
                try:
                    walk(acc.getChildAtIndex(i), depth + 1)
                except Exception:
                    pass

        walk(root or self.app, 0)
        return found

    def find(self, role=None, name=None, root=None, showing=None, seconds=15):
        what = "%s %r" % (role or "control", name)
        return self.wait_for(
            lambda: (self.find_all(role, name, root, showing) or [None])[0], what, seconds)

    def press(self, acc):
        """Presses a control through its action. Qt animates a button's click
        and acts on it about 100 ms later: wait for what the press does."""
        self._do_press(acc)

    def click(self, acc):
        """Clicks the middle of a control with the mouse. Input goes through
        the X server in order, so keys sent afterwards come after the click.
        On Wayland the tests' own pointer clicks (the window fills the
        output from its top left corner, so its coordinates are the
        output's)."""
        box = self.extents(acc)
        click_at(box.x + box.width // 2, box.y + box.height // 2)

    def choose(self, menu, item):
        """Chooses a menu item with the mouse. A menu item's action pressed
        through the tree would hold the tree's answer until any dialog it
        opens has closed."""
        menu_bar = self.find(role="menu bar")
        self.click(self.find(role="menu item", name=menu, root=menu_bar))
        self.click(self.find(role="menu item", name=item, showing=True))

    def _do_press(self, acc):
        action = acc.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "Click", "activate", "Toggle", "toggle"):
                action.doAction(i)
                return
        action.doAction(0)

    def showing(self, acc):
        return acc.getState().contains(self.pyatspi.STATE_SHOWING)

    def text_of(self, acc):
        text = acc.queryText()
        return text.getText(0, text.characterCount)

    def set_text(self, acc, value):
        acc.queryEditableText().setTextContents(value)

    def answer_file_dialog(self, path, button):
        """Types a path into the file dialog on screen and presses its
        "Open" or "Save" button."""
        dialog = self.find(role="dialog", showing=True)
        boxes = [acc for acc in self.find_all(role="text", root=dialog) if self.showing(acc)]
        assert boxes, "no file name box in the file dialog"
        self.set_text(boxes[-1], path)
        self.press(self.find(role="push button", name=button, root=dialog))
        return dialog

    def extents(self, acc):
        return acc.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)

    def wait_exit(self, seconds=20):
        return self.proc.wait(seconds)

    def close(self):
        """Ends the binary. Called while a test fails, it first keeps the
        screen as the failure left it."""
        failing = sys.exc_info()[0] is not None
        if failing and self.proc.poll() is None:
            _keep_screenshot()
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)
        if failing:
            print("the program's last output:\n" + self.output()[-4000:], flush=True)
        self._log.close()


def key(*keys):
    xdotool("key", "--clearmodifiers", *keys)


def type_text(text):
    xdotool("type", "--delay", "15", text)


def focused(suite):
    """The control that has the keyboard focus, as the tree says (a text
    box's inner viewport says so too; the box comes first)."""
    found = [a for a in suite.find_all() if a.getState().contains(suite.pyatspi.STATE_FOCUSED)]
    return found[0] if found else None


def focused_name(suite):
    acc = focused(suite)
    return acc.name if acc is not None else None


def wait_focus(suite, name):
    suite.wait_for(lambda: focused_name(suite) == name,
                   "the focus on %r (it is on %r)" % (name, focused_name(suite)), seconds=5)


def _focus_mark(suite):
    """What tells one focused control from the next: its role and name."""
    acc = focused(suite)
    try:
        return (acc.getRoleName(), acc.name) if acc is not None else None
    except Exception:
        return None


def key_moving_focus(suite, keys, arrived=lambda acc: True, what="the focus to move"):
    """Presses keys that move the focus, then waits until the focus has left
    the control it was on for one where `arrived(focused control)` holds: a
    condition that held before the keys cannot pass for them, so keys that
    do nothing fail."""
    before = _focus_mark(suite)

    def moved():
        now = _focus_mark(suite)
        if now is None or now == before:
            return False
        acc = focused(suite)
        return acc is not None and arrived(acc)

    key(keys)
    try:
        suite.wait_for(moved, what, seconds=5)
    except AssertionError:
        raise AssertionError("%s after %s: the focus was on %r and is on %r"
                             % (what, keys, before, _focus_mark(suite))) from None


def click_at(x, y):
    if _pointer:
        _pointer.click(x, y)
    else:
        xdotool("mousemove", x, y, "click", "1")


def clipboard_text():
    """What another program (xclip, or wl-paste on Wayland) reads from the
    clipboard."""
    if _pointer:
        import wayland
        return wayland.clipboard_text()
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                          capture_output=True, timeout=10).stdout


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def _keep_screenshot():
    """The screen, for whoever reads a failure's log."""
    handle, path = tempfile.mkstemp(prefix="tavrin-e2e-failure-", suffix=".png")
    os.close(handle)
    if _pointer:
        command = ["grim", path]
    else:
        command = ["import", "-window", "root", path]
    if subprocess.run(command, capture_output=True).returncode == 0:
        print("screen at the failure:", path, flush=True)


def run(tests, **display):
    """Runs each test function; prints a closing line; exits non-zero on failure.

    `display` goes to setup(): the screen size and whether a window manager runs.
    """
    setup(**display)
    passed = failed = 0
    try:
        for test in tests:
            try:
                test()
                passed += 1
                print("PASS", test.__name__, flush=True)
            except Exception as error:  # noqa: BLE001 - every failure is reported
                failed += 1
                print("FAIL", test.__name__, "-", repr(error), flush=True)
                traceback.print_exc()
    finally:
        if failed:
            _show_logs()
        teardown()
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


def binary():
    return os.environ.get("TAVRIN_BINARY") or shutil.which("tavrin")
