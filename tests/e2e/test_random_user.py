"""A random user: a few thousand actions on the real binary, chosen at random
among what a person does (clicks on whatever shows, strokes with any button
and two at once, typing, the keys every window knows, menu items) with every
dialog answered at random (a good file, a file of the wrong kind, an empty
one, a missing name, a place that cannot be written, Cancel, nonsense in a
size prompt). After every action it checks what must always hold:

- the suite is alive and answers within a second;
- the sanitizers said nothing;
- the focus is in the tool window in view or in the frame's bars;
- no file outside the run's own folder changed;
- the notes file only grows.

Each seed runs the suite afresh. The seeds are a fixed list plus one fresh
seed, printed; a failure prints its seed and the actions up to it, and
`--seed N --actions K` replays them.

    test_random_user.py [--seed N] [--actions K] [--wm]
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import harness
from harness import key

FIXED_SEEDS = [1, 2, 3]
ACTIONS_PER_SEED = 500
TOOLS = {"Scrivo": "Tavrin Scrivo Express", "PictureEdit": "Tavrin Picture Edit",
         "Clip": "Tavrin Clip", "Notes": "Tavrin Notes", "Timer ": "Tavrin Timer"}
KEYS = ["Tab", "shift+Tab", "F6", "Escape", "Return", "space", "ctrl+z", "ctrl+y",
        "ctrl+shift+z", "ctrl+w", "ctrl+F4", "ctrl+a", "ctrl+c", "ctrl+v", "ctrl+x",
        "Left", "Right", "Home", "End", "BackSpace", "Delete", "alt+s", "alt+e"]
MENUS = {"File": ["New", "Open", "Quit", "Exit"], "Edit": ["Cut", "Copy", "Paste"]}
SANITIZER_SAYS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                  "UndefinedBehaviorSanitizer")


class Broken(AssertionError):
    pass


def bmp(width, height, colour):
    """A 24-bit bitmap, bottom-up, written by hand."""
    row = bytes(colour) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(pixels), 0, 0, 54, 40,
                         width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + pixels


def png(width, height):
    """An RGB picture, written by hand."""
    rows = b"".join(b"\0" + bytes((x * 7) % 256 for x in range(width * 3)) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def what_ends_it(accs):
    for acc in accs:
        try:
            if acc.name == "Exit" and acc.getRoleName() == "menu item":
                return True
        except Exception:
            pass
    return False


class Run:
    """One suite, one seed: the actions, the answers and the checks."""

    def __init__(self, seed, count, folder):
        self.rng = random.Random(seed)
        self.seed = seed
        self.count = count
        self.folder = folder
        self.home = os.path.join(folder, "home")
        self.inputs = os.path.join(folder, "inputs")
        os.makedirs(self.home)
        os.makedirs(self.inputs)
        self.notes = os.path.join(self.home, "Orq Notes.txt")
        self.notes_before = b""
        self.done = []
        self.answers = self._make_inputs()
        self.outside_folder = folder + "-outside"
        os.makedirs(self.outside_folder)
        with open(os.path.join(self.outside_folder, "untouched.txt"), "wb") as f:
            f.write(b"nothing may change this\n")
        self.outside = self._outside_snapshot()
        self.suite = None
        self.log_seen = 0

    # --- set-up ---------------------------------------------------------

    def _make_inputs(self):
        files = {
            "picture.bmp": bmp(40, 30, (0, 0, 255)),
            "picture.png": png(50, 20),
            "letter.rtf": b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Dear {\\b reader}\\par}",
            "words.txt": b"plain words, no picture\n",
            "empty.rtf": b"",
            "empty.bmp": b"",
            "fake.bmp": b"BM" + b"\xff" * 60,
        }
        answers = []
        for name, data in files.items():
            path = os.path.join(self.inputs, name)
            with open(path, "wb") as f:
                f.write(data)
            answers.append(path)
        answers += [os.path.join(self.inputs, "missing.rtf"),
                    os.path.join(self.inputs, "no such folder", "x.bmp"),
                    os.path.join(self.inputs, "new.rtf"), os.path.join(self.inputs, "new.bmp"),
                    self.inputs,  # a folder
                    "/proc/tavrin-denied.bmp",  # a place no one may write, root included
                    ""]
        return answers

    def _outside_snapshot(self):
        """What a stray write would touch: the suite's working folder (beside
        the run's folder, with a file of its own) and, in the temporary
        folder, anything named like the run's files."""
        seen = {}
        names = {os.path.basename(p) for p in self.answers if p}
        for top, _, files in os.walk(self.outside_folder):
            for name in files:
                st = os.lstat(os.path.join(top, name))
                seen[os.path.join(top, name)] = (st.st_mtime_ns, st.st_size)
        temporary = tempfile.gettempdir()
        for name in os.listdir(temporary):
            if any(n in name for n in names):
                seen[os.path.join(temporary, name)] = True
        return seen

    def start(self):
        env = {"HOME": self.home, "ASAN_OPTIONS": "detect_leaks=0:halt_on_error=0",
               "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=0"}
        self.suite = harness.Suite(harness.binary(), env=env, cwd=self.outside_folder)
        self.suite.find(name="Canvas", showing=True)
        self.log_seen = 0

    # --- what shows -----------------------------------------------------

    def showing(self):
        """The showing accessibles of the suite, walking only what shows."""
        pyatspi = self.suite.pyatspi
        found = []

        def walk(acc, depth):
            if acc is None or depth > 30:
                return
            try:
                if not acc.getState().contains(pyatspi.STATE_SHOWING) and depth > 0:
                    return
                found.append(acc)
                count = acc.childCount
            except Exception:
                return
            for i in range(min(count, 200)):
                try:
                    walk(acc.getChildAtIndex(i), depth + 1)
                except Exception:
                    pass

        walk(self.suite.app, 0)
        return found

    @staticmethod
    def role(acc):
        try:
            return acc.getRoleName()
        except Exception:
            return ""

    def dialogs(self, accs):
        return [a for a in accs if self.role(a) in ("dialog", "alert", "file chooser")]

    # --- actions ----------------------------------------------------------

    def act(self, accs):
        r = self.rng.random()
        if r < 0.30:
            return self.click_control(accs)
        if r < 0.45:
            return self.stroke(accs)
        if r < 0.60:
            return self.type_something()
        if r < 0.85:
            return self.press_key()
        if r < 0.95:
            return self.switch_tool(accs)
        return self.menu_item()

    def click_control(self, accs):
        wanted = ("push button", "text", "toggle button", "check box", "label", "panel",
                  "menu item")
        targets = [a for a in accs if self.role(a) in wanted and a.name not in ("Exit",)]
        if not targets:
            return "nothing to click"
        target = self.rng.choice(targets)
        button = self.rng.choice([1, 1, 1, 1, 3, 2])
        box = self.suite.extents(target)
        if box.width <= 0 or box.height <= 0:
            return "an empty control"
        x = box.x + self.rng.randrange(max(box.width, 1))
        y = box.y + self.rng.randrange(max(box.height, 1))
        what = "click %d on %s %r at %d,%d" % (button, self.role(target), target.name, x, y)
        self.done.append(what)  # said first: the click may be the last thing the suite sees
        harness.xdotool("mousemove", x, y, "click", button)
        return self.done.pop()

    def stroke(self, accs):
        canvases = [a for a in accs if a.name == "Canvas"]
        if not canvases:
            return self.click_control(accs)
        box = self.suite.extents(canvases[0])
        point = lambda: (box.x + self.rng.randrange(-10, box.width + 10),  # noqa: E731
                         box.y + self.rng.randrange(-10, box.height + 10))
        first = self.rng.choice([1, 1, 1, 3, 2])
        steps = ["mousemove"] + list(point()) + ["mousedown", first]
        second = None
        for _ in range(self.rng.randrange(1, 6)):
            steps += ["mousemove"] + list(point())
            if second is None and self.rng.random() < 0.25:
                second = self.rng.choice([b for b in (1, 2, 3) if b != first])
                steps += ["mousedown", second]
        if second is not None and self.rng.random() < 0.5:
            steps += ["mouseup", second]
            second = None
        steps += ["mouseup", first]
        if second is not None:
            steps += ["mousemove"] + list(point()) + ["mouseup", second]
        harness.xdotool(*steps)
        return "stroke " + " ".join(str(s) for s in steps)

    def type_something(self):
        text = "".join(self.rng.choice("abc xyz 0123456789.-,") for _ in
                       range(self.rng.randrange(1, 12)))
        harness.xdotool("type", "--delay", "5", "--", text)
        return "type %r" % text

    def press_key(self):
        k = self.rng.choice(KEYS)
        key(k)
        return "key " + k

    def switch_tool(self, accs):
        caption = self.rng.choice(list(TOOLS))
        buttons = [a for a in accs if self.role(a) == "push button" and a.name == caption]
        if buttons and self.rng.random() < 0.7:
            self.suite.click(buttons[0])
            return "click tool %r" % caption
        key("F6")
        for _ in range(self.rng.randrange(0, 5)):
            key("Right")
        key("Return")
        return "F6 to a tool"

    def menu_item(self):
        menu = self.rng.choice(list(MENUS))
        item = self.rng.choice(MENUS[menu])
        bars = [a for a in self.showing() if self.role(a) == "menu bar"]
        if not bars:
            return "no menu bar"
        titles = [a for a in self.suite.find_all(role="menu item", root=bars[0])
                  if a.name == menu and a.parent == bars[0]]
        if not titles:
            return "no %s menu" % menu
        self.suite.click(titles[0])
        time.sleep(0.1)
        items = [a for a in self.suite.find_all(role="menu item", name=item, showing=True)]
        if not items:
            key("Escape")
            return "menu %s without %s" % (menu, item)
        self.suite.click(items[0])
        return "menu %s > %s" % (menu, item)

    # --- dialogs ----------------------------------------------------------

    def answer(self, dialog):
        """One random answer to the dialog on top; what it did."""
        buttons = {a.name: a for a in self.suite.find_all(role="push button", root=dialog)
                   if self.suite.showing(a)}
        boxes = [a for a in self.suite.find_all(role="text", root=dialog) if self.suite.showing(a)]
        choice = self.rng.random()
        if ("Open" in buttons or "Save" in buttons) and boxes:
            if choice < 0.2:
                self.suite.press(buttons["Cancel"])
                return "file dialog: Cancel"
            path = self.rng.choice(self.answers)
            self.suite.set_text(boxes[-1], path)
            key("Return")
            return "file dialog: %r" % path
        if boxes and "OK" in buttons:  # a size prompt
            text = self.rng.choice(["3000", "15", "0", "-5", "abc", "", "1e9", "4500.7",
                                    "99999999999999999999", " 600 "])
            self.suite.set_text(boxes[-1], text)
            key("Return" if choice < 0.8 else "Escape")
            return "prompt: %r" % text
        for name in ("Yes", "No", "OK", "Cancel"):
            if name in buttons and choice < 0.5:
                self.suite.press(buttons[name])
                return "dialog: " + name
        k = self.rng.choice(["Return", "Escape"])
        key(k)
        return "dialog: " + k

    # --- checks -----------------------------------------------------------

    def check(self, accs):
        suite = self.suite
        if suite.proc.poll() is not None:
            raise Broken("the suite ended with %r" % suite.proc.returncode)
        output = suite.output()
        fresh = output[self.log_seen:]
        self.log_seen = len(output)
        for said in SANITIZER_SAYS:
            if said in fresh:
                raise Broken("the sanitizer said:\n" + fresh[fresh.index(said) - 200:][:6000])
        start = time.time()
        try:
            suite.app.getChildAtIndex(0).name
        except Exception as error:
            raise Broken("the tree did not answer: %r" % error)
        if time.time() - start > 1.0:
            raise Broken("the tree took %.1f s to answer" % (time.time() - start))
        if not self.dialogs(accs):
            self.check_focus(accs)
        self.check_notes()
        self.check_outside()

    def check_focus(self, accs):
        pyatspi = self.suite.pyatspi
        focused = [a for a in accs if a.getState().contains(pyatspi.STATE_FOCUSED)]
        windows = [a for a in accs if self.role(a) == "internal frame"]
        if not windows:
            return  # every tool closed: the frame holds nothing to focus
        if not focused:
            if any(self.role(a) in ("menu", "popup menu") for a in accs):
                return
            raise Broken("no control has the focus")
        where = focused[0]
        chain = []
        node = where
        while node is not None and len(chain) < 40:
            chain.append(self.role(node))
            if self.role(node) in ("internal frame", "tool bar", "menu bar", "menu",
                                   "popup menu"):
                return
            try:
                node = node.parent
            except Exception:
                break
        raise Broken("the focus is on %s %r, outside the window and the bars (%s)"
                     % (self.role(where), where.name, " < ".join(chain)))

    def check_notes(self):
        try:
            with open(self.notes, "rb") as f:
                now = f.read()
        except FileNotFoundError:
            now = b""
        if not now.startswith(self.notes_before):
            raise Broken("the notes file lost what it held")
        self.notes_before = now

    def check_outside(self):
        now = self._outside_snapshot()
        changed = sorted(p for p in set(now) | set(self.outside) if now.get(p) != self.outside.get(p))
        if changed:
            raise Broken("files outside the run's folder changed: %s" % changed)

    def ended_cleanly(self):
        """Whether the suite has just ended as File > Exit ends it."""
        for _ in range(2):
            if self.suite.proc.poll() is not None:
                return self.suite.proc.returncode == 0
            time.sleep(0.3)
        return False

    # --- the run ----------------------------------------------------------

    def run(self):
        self.start()
        try:
            for number in range(self.count):
                accs = self.showing()
                # File > Exit in view: any click or key may choose it.
                exit_in_view = what_ends_it(accs)
                pending = self.dialogs(accs)
                if pending:
                    what = self.answer(pending[-1])
                else:
                    what = self.act(accs)
                self.done.append(what)
                time.sleep(0.05)
                if (exit_in_view or what.endswith("Exit")) and self.ended_cleanly():
                    self.done.append("(File > Exit: the suite is started again)")
                    self.suite.close()
                    self.start()
                    continue
                self.check(self.showing())
        except Exception as error:
            print("seed %d failed after %d actions: %s" % (self.seed, len(self.done), error))
            print("replay: test_random_user.py --seed %d --actions %d"
                  % (self.seed, len(self.done)))
            for number, what in enumerate(self.done[-40:], max(len(self.done) - 40, 0) + 1):
                print("  %4d %s" % (number, what))
            raise
        finally:
            self.suite.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int)
    parser.add_argument("--actions", type=int, default=ACTIONS_PER_SEED)
    parser.add_argument("--wm", action="store_true")
    args = parser.parse_args()
    if args.seed is not None:
        seeds = [args.seed]
    else:
        # Chosen once: the run starts itself again inside its own session bus.
        fresh = int(os.environ.setdefault("TAVRIN_FRESH_SEED",
                                          str(int.from_bytes(os.urandom(4), "little"))))
        if "DBUS_SESSION_BUS_ADDRESS" in os.environ:
            print("fresh seed:", fresh, flush=True)
        seeds = FIXED_SEEDS + [fresh]

    def make(seed):
        def test():
            folder = tempfile.mkdtemp(prefix="tavrin-random-")
            try:
                start = time.time()
                Run(seed, args.actions, folder).run()
                print("seed %d: %d actions in %.0f s" % (seed, args.actions, time.time() - start))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
                shutil.rmtree(folder + "-outside", ignore_errors=True)
        test.__name__ = "random_user_seed_%d" % seed
        return test

    harness.run([make(seed) for seed in seeds], screen="1280x800", window_manager=args.wm)


if __name__ == "__main__":
    sys.exit(main())
