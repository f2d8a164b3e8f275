"""A random user: a few thousand actions on the real binary, chosen at random
among what a person does (clicks on whatever shows, strokes with any button
and two at once, typing, the keys every window knows, Alt and Ctrl with
letters and AltGr by habit, menu items) with every dialog answered at random
(a good file, one made by another program, a file of the wrong kind, an
empty one, a missing name, a place that cannot be written, Cancel, nonsense
in a size prompt), a close, an exit or a switch right after a save, and,
while a dialog is open, a press through the accessibility tree on the rest
of the suite (File > Exit, a tool button, a close box), as assistive
technology can. After every action it checks what must always hold:

- the suite is alive and answers within a second;
- the sanitizers said nothing;
- the focus is in the tool window in view or in the frame's bars;
- no file outside the run's own folder changed;
- the notes file is the entries added, in order, each exactly the date box,
  CR LF, the note as the box showed it at the press, CR LF, CR LF;
- no box holds a character that was not typed as a plain key, pasted, or
  put in by a command that puts text in.

In the picture editor at a zoom of 100%, after a move of the view (the
wheel, the keys): the screen shows the picture at the part the canvas says
is in view, its pixels still in view taken from the screen before the move
(a view left unpainted shows the old part under the new description).

After a dialog, a prompt and the work they start have ended, the keys are
where the user was before it opened (the document, the canvas, a button).

And after each save or open through a dialog:

- a save that the suite reports done (no panel, no message) leaves a file
  that reads back, through the suite's reader, to the document's text or
  the canvas's pixels as they were at the save (documents through
  LibreOffice too, for a sample), and leaves no kept copy behind;
- a picture or document that another program made, opened, is what the
  canvas or the document then shows.

Each seed runs the suite afresh. The seeds are a fixed list plus one fresh
seed, printed; a failure prints its seed and the actions up to it, and
`--seed N --actions K` replays them. `--seed fresh` runs one fresh seed
alone, so that the test run can give each seed its own lane.
TAVRIN_RANDOM_SEEDS (a list such as "1,2") and TAVRIN_RANDOM_ACTIONS (per
seed) make a shorter run.

    test_random_user.py [--seed N|fresh] [--actions K] [--wm]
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

import content
import harness
import screen
from harness import key

FIXED_SEEDS = [1, 2, 3]
ACTIONS_PER_SEED = 500
TOOLS = {"Scrivo": "Tavrin Scrivo Express", "PictureEdit": "Tavrin Picture Edit",
         "Clip": "Tavrin Clip", "Notes": "Tavrin Notes", "Timer ": "Tavrin Timer"}
KEYS = ["Tab", "shift+Tab", "F6", "Escape", "Return", "space", "ctrl+z", "ctrl+y",
        "ctrl+shift+z", "ctrl+w", "ctrl+F4", "ctrl+a", "ctrl+c", "ctrl+v", "ctrl+x",
        "Left", "Right", "Home", "End", "BackSpace", "Delete", "alt+s", "alt+e", "ctrl+s",
        "ctrl+o", "shift+Insert", "Up", "Down", "Prior", "Next", "shift+Prior", "shift+Next"]
# Typed as plain keys: capitals, digits and signs, so that a small letter in
# a box can only come from a key held with Alt or Ctrl, or from a paste.
TYPED = "ABC XYZ 0123456789.-,"
# Letters held with Alt: every caption's access key (&Add Entry, &Default
# Date, &StartTiming, &End Timing, &Exit, the dialogs' &Open, &Save, &Yes,
# &No) and letters that are none.
ALT_LETTERS = "adefhjklnoqsuwy"
CTRL_LETTERS = "bdehijklqru"
# Letters held with Alt in a dialog: none answers it.
DIALOG_LETTERS = "adehjklquw"
# AltGr with a key, on the keyboard the run sets (US, AltGr international):
# what it types.
ALTGR = {"e": "\u00e9", "q": "\u00e4", "5": "\u20ac", "n": "\u00f1", "s": "\u00df"}
# What the random user does right after a save is answered, within 300 ms.
AFTER_SAVE = ["ctrl+w", "ctrl+F4", "close box", "exit", "frame close box", "tool switch"]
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


def patterned_png(width, height):
    """An RGB picture whose every pixel differs from its neighbours in both
    directions, so that a part of it shifted shows as shifted."""
    rows = b"".join(b"\0" + bytes(v for x in range(width) for v in (
        (x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y + x + 3 * y) % 256))
        for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def view_in(description):
    """The zoom and the left and top picture pixels in view, from the
    canvas's description; None for another zoom than 100%."""
    import re
    part = re.match(r"Zoom 100%, pixels (\d+) to \d+ across and (\d+) to \d+ down of "
                    r"(\d+) by (\d+)", description or "")
    if part:
        return tuple(int(v) for v in part.groups())
    whole = re.match(r"Zoom 100%, the whole picture of (\d+) by (\d+) pixels", description or "")
    if whole:
        return (0, 0, int(whole.group(1)), int(whole.group(2)))
    return None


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
        # Named with digits, so that file names bring few letters into a box.
        self.inputs = os.path.join(folder, "1")
        os.makedirs(self.home)
        os.makedirs(self.inputs)
        self.notes = content.NotesFile(os.path.join(self.home, "Orq Notes.txt"))
        self.done = []
        self.answers = self._make_inputs()
        self.alphabets = content.Alphabets(TYPED + "".join(ALTGR.values()))
        # Insert File Name puts in the name the dialog was answered with, or
        # its pattern.
        self.alphabets.add(["Document"], "".join(self.answers) + "*.rtf")
        self.outside_folder = folder + "-outside"
        os.makedirs(self.outside_folder)
        with open(os.path.join(self.outside_folder, "untouched.txt"), "wb") as f:
            f.write(b"nothing may change this\n")
        self.outside = self._outside_snapshot()
        self.suite = None
        self.log_seen = 0
        self.starts = 0
        self.state = None
        self.exit_asked = False
        # Whether the dialog in view has seen a press through the tree.
        self.interfered = False
        self.before = None  # the notes' boxes before the action
        self.samples = []  # saved documents for LibreOffice, with their texts
        self.checked = {"saves": 0, "saves closed at once": 0, "opens": 0, "moves seen": 0,
                        "focus returns": 0}
        # Where the keys may go back to once the dialog in view and what
        # it started have ended: where they were before it opened, or the
        # control the action clicked. None while no dialog is pending.
        self.return_to = None
        self.clicked = set()
        self.moved_on = False  # the user went elsewhere right after a save
        self.view_before = None  # the view an action saw before it moved it

    # --- set-up ---------------------------------------------------------

    def _make_inputs(self):
        files = {
            "1.bmp": bmp(40, 30, (0, 0, 255)),
            "2.png": png(50, 20),
            "3.rtf": b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 TO {\\b 42} BE\\par}",
            "4.txt": b"PLAIN 7, NO PICTURE\n",
            "5.rtf": b"",
            "6.bmp": b"",
            "7.bmp": b"BM" + b"\xff" * 60,
            # Larger than the window: the view moves over it.
            "13.png": patterned_png(1700, 1300),
            # Long enough that its save takes a moment.
            "25.rtf": b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + b"".join(
                b"LINE %d OF A LONG LETTER, 0123456789\\par\n" % i for i in range(6000)) + b"}",
        }
        answers = []
        for name, data in files.items():
            path = os.path.join(self.inputs, name)
            with open(path, "wb") as f:
                f.write(data)
            answers.append(path)
        self.long_letter = os.path.join(self.inputs, "25.rtf")
        self.large_picture = os.path.join(self.inputs, "13.png")
        answers += content.made_elsewhere(self.inputs)
        answers += [os.path.join(self.inputs, "8.rtf"),  # missing
                    os.path.join(self.inputs, "9", "0.bmp"),  # in a missing folder
                    os.path.join(self.inputs, "10.rtf"), os.path.join(self.inputs, "11.bmp"),
                    os.path.join(self.inputs, "12.png"),
                    self.inputs,  # a folder
                    # A place no one may write, root included, and small to list
                    # for a dialog that opens there next.
                    "/proc/1/1.bmp",
                    ""]
        return answers

    def _outside_snapshot(self):
        """What a stray write would touch: the suite's working folder (beside
        the run's folder, with a file of its own) and, in the temporary
        folder, anything named like the run's files."""
        seen = {}
        names = {os.path.basename(p) for p in self.answers if "." in os.path.basename(p)}
        for top, _, files in os.walk(self.outside_folder):
            for name in files:
                st = os.lstat(os.path.join(top, name))
                seen[os.path.join(top, name)] = (st.st_mtime_ns, st.st_size)
        temporary = tempfile.gettempdir()
        for name in os.listdir(temporary):
            # The name, or a temporary beside it (".name.XXXXXX").
            if name in names or any(name.startswith("." + n + ".") for n in names):
                seen[os.path.join(temporary, name)] = True
        return seen

    def start(self):
        # A keyboard with AltGr, as many have.
        subprocess.run(["setxkbmap", "-layout", "us", "-variant", "altgr-intl"], check=True)
        self.starts += 1
        self.state = os.path.join(self.folder, "state-%d" % self.starts)
        env = {"HOME": self.home, "XDG_STATE_HOME": self.state,
               "ASAN_OPTIONS": "detect_leaks=0:halt_on_error=0",
               "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=0"}
        self.suite = harness.Suite(harness.binary(), env=env, cwd=self.outside_folder)
        self.suite.find(name="Canvas", showing=True)
        self.log_seen = 0
        self.exit_asked = False
        if self.rng.random() < 0.7:
            # Most starts begin on a picture larger than the window, which
            # the wheel and the keys move over.
            self.done.append("key ctrl+o, file dialog Open: %r" % self.large_picture)
            key("ctrl+o")
            dialog = self.suite.answer_file_dialog(self.large_picture, "Open")
            self.wait_for_dialog_to_go(dialog)
            self.settle("Opening", "the opening of the large picture")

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

    def busy_with(self, prefix):
        """Whether a panel of long work named so exists, shown or not yet."""
        def walk(acc, depth):
            if acc is None or depth > 30:
                return False
            try:
                if (acc.name or "").startswith(prefix):
                    return True
                count = acc.childCount
            except Exception:
                return False
            for i in range(min(count, 200)):
                try:
                    if walk(acc.getChildAtIndex(i), depth + 1):
                        return True
                except Exception:
                    pass
            return False

        return walk(self.suite.app, 0)

    @staticmethod
    def role(acc):
        try:
            return acc.getRoleName()
        except Exception:
            return ""

    def dialogs(self, accs):
        return [a for a in accs if self.role(a) in ("dialog", "alert", "file chooser")]

    def named(self, accs, role, name):
        return [a for a in accs if self.role(a) == role and a.name == name]

    def notes_boxes(self, accs):
        date = self.named(accs, "text", "Date")
        note = self.named(accs, "text", "Notes")
        entry = self.named(accs, "push button", "Add Entry")
        if not (date and note and entry):
            return None
        try:
            enabled = entry[0].getState().contains(self.suite.pyatspi.STATE_ENABLED)
            return self.suite.text_of(date[0]), self.suite.text_of(note[0]), enabled
        except Exception:
            return None

    def kept_copies(self, kind):
        """This suite's kept copies of that kind ("text", "picture"), each
        with what tells a new copy from an old one."""
        found = {}
        for top, _, files in os.walk(os.path.join(self.state, "tavrin", "recovery")):
            for name in files:
                if name.startswith(kind + "-") and name.endswith((".rtf", ".png")):
                    try:
                        st = os.stat(os.path.join(top, name))
                    except FileNotFoundError:
                        continue
                    found[os.path.join(top, name)] = (st.st_ino, st.st_mtime_ns)
        return found

    def note_paste(self):
        """A paste may bring whatever the clipboard or the selection holds."""
        self.alphabets.add(content.Alphabets.BOXES,
                           content.selection("clipboard") + content.selection("primary"))

    # --- actions ----------------------------------------------------------

    def act(self, accs):
        r = self.rng.random()
        if r < 0.28:
            return self.click_control(accs)
        if r < 0.42:
            return self.stroke(accs)
        if r < 0.55:
            return self.type_something()
        if r < 0.80:
            return self.press_key()
        if r < 0.83:
            return self.switch_tool(accs)
        if r < 0.89:
            return self.wheel(accs)
        if r < 0.94:
            return self.file_command(accs)
        return self.menu_item()

    def file_command(self, accs):
        """Save or Open by its key, in the text or the picture editor."""
        k = self.rng.choice(["ctrl+s", "ctrl+s", "ctrl+o"])
        if not any(self.named(accs, "filler", TOOLS[t]) for t in ("Scrivo", "PictureEdit")):
            caption = self.rng.choice(["Scrivo", "PictureEdit"])
            buttons = [a for a in self.named(accs, "push button", caption)
                       if self.role(a.parent) == "tool bar"]
            if not buttons:
                return "no %s to %s in" % (caption, k)
            self.suite.click(buttons[0])
            time.sleep(0.1)
            self.clicked.add(self.focus_of(self.showing()))
            key(k)
            return "click tool %r, key %s" % (caption, k)
        key(k)
        return "key " + k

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
        if button == 2 or "Paste" in (target.name or ""):
            self.note_paste()
        self.clicked.add((self.role(target), target.name))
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
        if 2 in (first, second):
            self.note_paste()  # the middle button pastes in a text box
        harness.xdotool(*steps)
        return "stroke " + " ".join(str(s) for s in steps)

    def wheel(self, accs):
        """One to three notches of the wheel over the canvas, with Shift
        at times (sideways); the picture editor brought into view first
        where it is not."""
        canvases = [a for a in accs if a.name == "Canvas"]
        switched = ""
        if not canvases:
            buttons = [a for a in self.named(accs, "push button", "PictureEdit")
                       if self.role(a.parent) == "tool bar"]
            if not buttons:
                return self.press_key()
            self.suite.click(buttons[0])
            time.sleep(0.3)
            accs = self.showing()
            canvases = [a for a in accs if a.name == "Canvas"]
            if not canvases:
                return "click tool 'PictureEdit', no canvas"
            switched = "click tool 'PictureEdit', "
            self.view_before = self.view_state(accs)
        box = self.suite.extents(canvases[0])
        x = box.x + self.rng.randrange(max(box.width, 1))
        y = box.y + self.rng.randrange(max(box.height, 1))
        button = self.rng.choice([4, 5])
        notches = self.rng.randrange(1, 4)
        sideways = self.rng.random() < 0.3
        steps = ["mousemove", x, y] + (["keydown", "shift"] if sideways else [])
        steps += ["click", "--repeat", notches, "--delay", "30", button]
        steps += ["keyup", "shift"] if sideways else []
        harness.xdotool(*steps)
        return "%swheel %s%d notches %s at %d,%d" % (
            switched, "shift+" if sideways else "", notches, "up" if button == 4 else "down", x, y)

    def type_something(self):
        text = "".join(self.rng.choice(TYPED) for _ in range(self.rng.randrange(1, 12)))
        harness.xdotool("type", "--delay", "5", "--", text)
        return "type %r" % text

    def press_key(self):
        r = self.rng.random()
        if r < 0.55:
            k = self.rng.choice(KEYS)
        elif r < 0.80:
            k = "alt+" + self.rng.choice(ALT_LETTERS)
        elif r < 0.92:
            k = self.rng.choice(["ctrl+", "ctrl+", "ctrl+", "ctrl+alt+"])
            k += self.rng.choice(CTRL_LETTERS)
        else:
            k = "ISO_Level3_Shift+" + self.rng.choice(sorted(ALTGR))
        if k in ("ctrl+v", "shift+Insert"):
            self.note_paste()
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
        if item == "Paste":
            self.note_paste()
        self.suite.click(items[0])
        return "menu %s > %s" % (menu, item)

    # --- dialogs ----------------------------------------------------------

    def answer(self, dialog):
        """One random answer to the dialog on top; what it did."""
        buttons = {a.name: a for a in self.suite.find_all(role="push button", root=dialog)
                   if self.suite.showing(a)}
        boxes = [a for a in self.suite.find_all(role="text", root=dialog) if self.suite.showing(a)]
        r = self.rng.random()
        if r < 0.2:
            done = self.act_through_tree()
            if done:
                return done
        elif r < 0.3 and boxes:
            return self.key_in_dialog(boxes)
        choice = self.rng.random()
        if ("Open" in buttons or "Save" in buttons) and boxes:
            if choice < 0.2:
                self.suite.press(buttons["Cancel"])
                return "file dialog: Cancel"
            path = self.rng.choice(self.answers)
            if choice < 0.6 and "Save" in buttons:
                # A file that is there, or a new one.
                path = self.rng.choice([p for p in self.answers if os.path.isfile(p)] + [
                    p for p in self.answers if p.endswith(("10.rtf", "11.bmp", "12.png"))])
            elif choice < 0.6:
                # A file of the editor's kind.
                kind = (".rtf",) if self.owner_of(dialog) == "text" else (".bmp", ".png")
                path = self.rng.choice([p for p in self.answers
                                        if os.path.isfile(p) and p.endswith(kind)])
                if kind == (".rtf",) and choice < 0.4:
                    path = self.long_letter  # whose save takes a moment
                elif kind != (".rtf",) and choice < 0.45:
                    path = self.large_picture  # whose view moves
            if "Save" in buttons:
                return self.save_through(dialog, boxes[-1], path)
            return self.open_through(dialog, boxes[-1], path)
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

    def act_through_tree(self):
        """While a dialog is open, a press on the rest of the suite through
        the accessibility tree, as assistive technology can make."""
        accs = self.showing()
        closes = [a for a in accs if self.role(a) == "push button" and a.name == "Close"
                  and a.parent is not None and a.parent.name in TOOLS.values()]
        tools = [a for a in accs if self.role(a) == "push button" and a.name in TOOLS
                 and self.role(a.parent) == "tool bar"]
        exits = self.suite.find_all(role="menu item", name="Exit")
        kinds = [k for k in [("close box", closes)] * 5 + [("tool button", tools)] * 3
                 + [("File > Exit", exits)] * 2 if k[1]]
        if not kinds:
            return None
        kind, found = self.rng.choice(kinds)
        target = self.rng.choice(found)
        what = "through the tree, while the dialog is open: %s %r" % (kind, target.name)
        self.done.append(what)
        self.interfered = True
        if kind == "File > Exit":
            self.exit_asked = True
        try:
            self.suite.press(target)
        except Exception as error:  # the check that follows says whether the suite answers
            what += " (%r)" % error
        self.done.pop()
        return what

    def key_in_dialog(self, boxes):
        """Alt or Ctrl with a letter that answers nothing, as by habit: no
        box of the dialog takes a character from it."""
        k = self.rng.choice(["alt+", "alt+", "ctrl+"]) + self.rng.choice(DIALOG_LETTERS)
        before = []
        for box in boxes:
            try:
                before.append(self.suite.text_of(box))
            except Exception:
                before.append(None)
        key(k)
        time.sleep(0.1)
        for box, was in zip(boxes, before):
            try:
                now = self.suite.text_of(box)
            except Exception:
                continue  # the dialog went
            if was is None:
                continue
            new = sorted({c for c in now if c not in was and not content.is_format_character(c)})
            if new:
                raise Broken("%s typed %s into a dialog's box: %r became %r"
                             % (k, new, was, now))
        return "dialog key " + k

    def owner_of(self, dialog):
        """Which editor's file dialog this is, by its filter."""
        filters = " ".join(a.name or "" for a in self.suite.find_all(role="combo box",
                                                                       root=dialog))
        if "*.bmp" in filters:
            return "paint"
        if "*.rtf" in filters:
            return "text"
        return None

    def canvas_view(self, accs):
        """The canvas's extents, what holds it and what covers it, and the
        screen: what the picture shows, as the user sees it."""
        canvases = self.named(accs, "frame", "Canvas")
        forms = self.named(accs, "filler", TOOLS["PictureEdit"])
        if not canvases or not forms:
            return None
        covers = [a for a in accs if self.role(a) in (
            "dialog", "alert", "file chooser", "popup menu", "menu", "tool tip", "window")
            or a.name in ("Tool chooser",) or (a.name or "").startswith(("Opening", "Saving"))]
        panes = [a for a in accs if self.role(a) == "layered pane"]
        canvas = self.suite.extents(canvases[0])
        said = canvases[0].description or ""
        if "Zoom" in said and "Zoom 100%" not in said:
            return None  # zoomed: the screen shows no picture pixel as it is
        clips = [self.suite.extents(a) for a in forms + panes]
        region, boxes = content.visible_part(canvas, clips,
                                             [self.suite.extents(a) for a in covers])
        return {"canvas": (canvas.width - 4, canvas.height - 4), "region": region,
                "covers": boxes, "origin": (canvas.x + 2, canvas.y + 2), "shot": screen.shot()}

    def compare_canvas(self, view, picture, what):
        if picture.size != view["canvas"]:
            raise Broken("%s: the canvas is %dx%d, the picture %dx%d"
                         % ((what,) + view["canvas"] + picture.size))
        box = content.differences(view["shot"], view["region"], view["covers"], view["origin"],
                                  picture)
        if box is not None:
            kept = tempfile.mktemp(prefix="tavrin-random-canvas-", suffix=".png")
            view["shot"].save(kept)
            raise Broken("%s: the canvas on screen and the picture differ within %s (the "
                         "screen: %s)" % (what, box, kept))

    def wait_for_dialog_to_go(self, dialog):
        """Whether the file dialog took the name: a folder opens in it and
        an empty name does nothing, and it stays."""
        deadline = time.time() + 3
        while time.time() < deadline:
            if self.suite.proc.poll() is not None:
                return True
            try:
                if not self.suite.showing(dialog):
                    return True
            except Exception:
                return True
            time.sleep(0.005)
        return False

    def wait_active(self):
        """Until the window manager has given the frame back its focus."""
        app = self.suite.app
        try:
            frames = [f for f in (app.getChildAtIndex(i) for i in range(app.childCount))
                      if f is not None and f.name == "Tavrin Dovra to Go"]
        except Exception:
            return
        deadline = time.time() + 2
        while frames and time.time() < deadline:
            try:
                if frames[0].getState().contains(self.suite.pyatspi.STATE_ACTIVE):
                    return
            except Exception:
                return
            time.sleep(0.005)

    def ends_within(self, seconds):
        deadline = time.time() + seconds
        while self.suite.proc.poll() is None and time.time() < deadline:
            time.sleep(0.1)
        return self.suite.proc.poll() is not None

    def settle(self, prefix, what, ending=False):
        """Waits until the long work named so has ended (its panel gone),
        or a message asks, or the suite has ended; `ending`: the suite was
        asked to end, and ends once the work is done."""
        deadline = time.time() + 120
        while time.time() < deadline:
            if self.suite.proc.poll() is not None:
                return
            if self.dialogs(self.showing()):
                return
            if not ending and not self.busy_with(prefix):
                return
            time.sleep(0.1)
        raise Broken("%s did not end within 120 s" % what)

    def save_through(self, dialog, box, path):
        """Answers a Save dialog, and now and then closes, exits or switches
        at once after it; then checks what a save reported done left."""
        owner = self.owner_of(dialog)
        accs = self.showing()
        record = {"owner": owner, "path": path, "interfered": self.interfered,
                  "kept": self.kept_copies("text" if owner == "text" else "picture")}
        if owner == "text":
            documents = self.named(accs, "text", "Document")
            record["text"] = self.suite.text_of(documents[0]) if documents else None
        elif owner == "paint":
            record["view"] = self.canvas_view(accs)
        follow = self.rng.choice(AFTER_SAVE) if self.rng.random() < 0.5 else None
        delay = self.rng.choice([0, 0, self.rng.randrange(0, 300)])
        then, ends = self.after_save_target(follow, owner, accs)
        if follow in ("close box", "tool switch") and then is None:
            follow = "ctrl+w"  # not in view: Ctrl+W instead
        what = "file dialog Save: %r" % path
        if follow:
            what += ", then %s after %d ms" % (follow, delay)
        self.done.append(what)
        self.suite.set_text(box, path)
        key("Return")
        # Answered once the dialog has gone: then the key goes to the window.
        went = self.wait_for_dialog_to_go(dialog)
        if went and follow:
            self.moved_on = True
            if then is None:
                self.wait_active()  # a key goes where the focus is
            time.sleep(delay / 1000)
            if then:
                then()
            else:
                key(follow)
        if went:
            self.settle("Saving", "the save to %r" % path, ending=ends == "tree")
            if ends == "tree":
                self.exit_asked = True
            elif ends == "window":
                # The window manager's close is lost if the dialog still held
                # the frame when it came; a message may hold the end.
                self.exit_asked = self.ends_within(5) or bool(self.dialogs(self.showing()))
            if self.check_saved(record):
                self.checked["saves"] += 1
                self.checked["saves closed at once"] += follow is not None
        return self.done.pop()

    def after_save_target(self, follow, owner, accs):
        """What does the action that follows a save, looked up before the
        save so that it comes at once (None for a key), and whether it ends
        the suite: "tree" through the tree, "window" through the window
        manager."""
        def click(acc):
            box = self.suite.extents(acc)
            point = (box.x + box.width // 2, box.y + box.height // 2)
            return lambda: harness.xdotool("mousemove", *point, "click", 1)

        if follow == "close box":
            caption = TOOLS["Scrivo" if owner == "text" else "PictureEdit"]
            closes = [a for a in accs if self.role(a) == "push button" and a.name == "Close"
                      and a.parent is not None and a.parent.name == caption]
            if closes:
                return click(closes[0]), None
        if follow == "tool switch":
            tools = [a for a in accs if self.role(a) == "push button" and a.name in TOOLS
                     and self.role(a.parent) == "tool bar"]
            if tools:
                return click(self.rng.choice(tools)), None
        if follow == "exit":
            exits = self.suite.find_all(role="menu item", name="Exit")
            if exits:
                return (lambda: self.suite.press(exits[0])), "tree"
        if follow in ("exit", "frame close box"):
            # The text editor's menus stand in the frame's: its close box.
            return (lambda: subprocess.run(["wmctrl", "-c", "Tavrin Dovra to Go"],
                                           timeout=10)), "window"
        return None, None

    def check_saved(self, record):
        """A save the suite reported done: no message, and no panel left.
        The file reads back to what was saved, and the work is no longer
        kept aside as unsaved."""
        if record["interfered"] or record["owner"] is None:
            return False  # the window may have gone under its dialog: no save is due
        proc = self.suite.proc
        if proc.poll() is not None:
            if proc.returncode != 0 or not self.exit_asked:
                return False  # the check after the action says so
        elif self.dialogs(self.showing()):
            return False  # refused, with a message
        time.sleep(0.5)  # the kept copies are written and removed on a worker
        path = record["path"]
        if record["owner"] == "text":
            read = content.suite_reads_text(path)
            if read is None:
                raise Broken("the save of the document as %r was reported done, yet the suite "
                             "cannot read the file back" % path)
            if record["text"] is not None and read != record["text"]:
                raise Broken("the document saved as %r reads back as %r; it held %r"
                             % (path, read[:300], record["text"][:300]))
            if record["text"] is not None and (len(self.samples) < 2 or self.rng.random() < 0.2):
                sample = os.path.join(self.folder, "sample-%d.rtf" % len(self.samples))
                shutil.copyfile(path, sample)
                self.samples.append((sample, record["text"]))
        else:
            read = content.suite_reads_picture(path)
            if read is None:
                raise Broken("the save of the picture as %r was reported done, yet the suite "
                             "cannot read the file back" % path)
            other = content.magick_reads_picture(path)
            if other is not None and not content.same_pixels(other, read):
                raise Broken("the picture saved as %r reads differently in the suite and in "
                             "ImageMagick" % path)
            if record["view"] is not None:
                self.compare_canvas(record["view"], read, "the picture saved as %r" % path)
        kind = "text" if record["owner"] == "text" else "picture"
        now = self.kept_copies(kind)
        new = sorted(p for p in now if record["kept"].get(p) != now[p])
        if new:
            raise Broken("the save as %r was reported done, yet the work was kept aside as "
                         "unsaved: %s" % (path, new))
        return True

    def open_through(self, dialog, box, path):
        """Answers an Open dialog; a file that another reader reads must then
        be what the document or the canvas shows."""
        owner = self.owner_of(dialog)
        expected = None
        if os.path.isfile(path) and owner == "text":
            expected = content.suite_reads_text(path)
            if expected is not None:
                self.alphabets.add(["Document"], expected)
        elif os.path.isfile(path) and owner == "paint":
            expected = content.magick_reads_picture(path)
        interfered = self.interfered
        what = "file dialog Open: %r" % path
        self.done.append(what)
        self.suite.set_text(box, path)
        key("Return")
        if expected is not None and not interfered and self.wait_for_dialog_to_go(dialog):
            self.settle("Opening", "the opening of %r" % path)
            if self.check_opened(owner, path, expected):
                self.checked["opens"] += 1
        return self.done.pop()

    def check_opened(self, owner, path, expected):
        """Whether the opened file was checked against what shows."""
        if self.suite.proc.poll() is not None:
            return False
        accs = self.showing()
        messages = self.dialogs(accs)
        if messages:
            said = " ".join(a.name or "" for a in self.suite.find_all(role="label",
                                                                        root=messages[-1]))
            raise Broken("%r, which other readers read, was refused: %s" % (path, said))
        if owner == "text":
            documents = self.named(accs, "text", "Document")
            if not documents:
                return False
            shown = self.suite.text_of(documents[0])
            if path in shown:
                return False  # Insert File Name put the name in
            if shown != expected:
                raise Broken("after opening %r the document holds %r; the file holds %r"
                             % (path, shown[:300], expected[:300]))
            return True
        # The pointer's tip over a toolbar could cover the canvas.
        harness.xdotool("mousemove", 0, 0)
        time.sleep(0.3)
        view = self.canvas_view(self.showing())
        if view is None:
            return False
        self.compare_canvas(view, expected, "after opening %r" % path)
        return True

    # --- checks -----------------------------------------------------------

    def check(self, accs):
        suite = self.suite
        ended = suite.proc.poll() is not None
        output = suite.output()
        fresh = output[self.log_seen:]
        self.log_seen = len(output)
        for said in SANITIZER_SAYS:
            if said in fresh:
                raise Broken("the sanitizer said:\n"
                             + fresh[max(fresh.index(said) - 200, 0):][:6000])
        if ended:
            raise Broken("the suite ended with %r" % suite.proc.returncode)
        start = time.time()
        try:
            # A window just opened may not be in the tree's list yet.
            first = suite.app.getChildAtIndex(0) if suite.app.childCount else None
            if first is not None:
                first.name
        except Exception as error:
            raise Broken("the tree did not answer: %r" % error)
        if time.time() - start > 1.0:
            raise Broken("the tree took %.1f s to answer" % (time.time() - start))
        if not self.dialogs(accs):
            self.check_focus(accs)
        fault = self.notes.check(self.before)
        if fault:
            raise Broken(fault)
        self.check_boxes(accs)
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

    def focus_of(self, accs):
        """The focused control, as its role and name; None for none."""
        pyatspi = self.suite.pyatspi
        for a in accs:
            try:
                if a.getState().contains(pyatspi.STATE_FOCUSED):
                    return (self.role(a), a.name)
            except Exception:
                pass
        return None

    def check_focus_returned(self):
        """Once a dialog, the prompts after it and the work they started
        have ended, the keys are back where the user was."""
        wanted, self.return_to = self.return_to, None
        if self.interfered or self.moved_on or not wanted or None in wanted:
            return
        for prefix in ("Opening", "Saving", "Restoring", "Keeping"):
            self.settle(prefix, prefix.lower())
        if self.suite.proc.poll() is not None:
            return
        if self.dialogs(self.showing()):
            self.return_to = wanted  # a message follows: its end counts
            return
        self.wait_active()
        deadline = time.time() + 2
        while True:
            accs = self.showing()
            now = self.focus_of(accs)
            if now in wanted:
                self.checked["focus returns"] += 1
                return
            if not any(self.named(accs, role, name) for role, name in wanted):
                return  # its window went, or another took its place
            if time.time() > deadline:
                raise Broken("after the dialog the keys are on %r, not back where the user was "
                             "(%s)" % (now, ", ".join("%s %r" % w for w in sorted(wanted))))
            time.sleep(0.05)

    def view_state(self, accs):
        """The canvas at 100% with nothing over it: the screen and the part
        of the picture the canvas says is in view; None otherwise."""
        if self.dialogs(accs):
            return None
        canvases = self.named(accs, "frame", "Canvas")
        if not canvases:
            return None
        part = view_in(canvases[0].description)
        if part is None:
            return None
        view = self.canvas_view(accs)
        if view is None or view["covers"]:
            return None
        view["part"] = part
        return view

    def check_view_moved(self, before, what):
        """After a move of the view, the screen shows the part the canvas
        says is in view: the pixels still in view are the ones the screen
        showed before, moved by as much as the part in view moved."""
        after = self.view_state(self.showing())
        if after is None:
            return
        (a0, c0, w0, h0), (a1, c1, w1, h1) = before["part"], after["part"]
        if (w0, h0) != (w1, h1) or (a0, c0) == (a1, c1):
            return
        if before["origin"] != after["origin"] or before["region"] != after["region"]:
            return
        left, top, right, bottom = before["region"]
        known = before["shot"].crop(before["region"])
        # Where the pixels the screen showed before are on the screen now.
        at = (left + a0 - a1, top + c0 - c1)
        region = (max(left, at[0]), max(top, at[1]), min(right, at[0] + known.width),
                  min(bottom, at[1] + known.height))
        if region[2] - region[0] < 4 or region[3] - region[1] < 4:
            return
        box = content.differences(after["shot"], region, [], at, known)
        if box is not None:
            kept = tempfile.mktemp(prefix="tavrin-random-view-", suffix=".png")
            after["shot"].save(kept)
            raise Broken("after %s the canvas says pixels from %d,%d are in view (before: %d,%d), "
                         "but the screen does not show them there, within %s (the screen: %s)"
                         % (what, a1, c1, a0, c0, box, kept))
        self.checked["moves seen"] += 1

    def check_boxes(self, accs):
        for acc in accs:
            if self.role(acc) != "text" or acc.name not in content.Alphabets.BOXES:
                continue
            try:
                text = self.suite.text_of(acc)
            except Exception:
                continue
            strays = self.alphabets.strays(acc.name, text)
            if strays:
                raise Broken("the box %r holds %s, which was neither typed as a plain key nor "
                             "pasted: %r" % (acc.name, strays, text[-300:]))

    def check_outside(self):
        now = self._outside_snapshot()
        changed = sorted(p for p in set(now) | set(self.outside) if now.get(p) != self.outside.get(p))
        if changed:
            raise Broken("files outside the run's folder changed: %s" % changed)

    def check_samples(self):
        """A sample of the saved documents, read by LibreOffice."""
        read = content.office_reads_texts([p for p, _ in self.samples], self.folder)
        for path, text in self.samples:
            if content.comparable(read[path]) != content.comparable(text):
                raise Broken("LibreOffice reads a saved document as %r; it held %r"
                             % (read[path][:300], text[:300]))

    def ended_cleanly(self):
        """Whether the suite has just ended as File > Exit ends it. Asked to
        end, it is given time, unless a dialog holds it."""
        patient = self.exit_asked and not self.dialogs(self.showing())
        for _ in range(30 if patient else 2):
            if self.suite.proc.poll() is not None:
                return self.suite.proc.returncode == 0
            time.sleep(0.3)
        if patient:
            self.exit_asked = False  # it goes on: the exit was not taken
        return False

    # --- the run ----------------------------------------------------------

    def run(self):
        self.start()
        exit_was_in_view = False
        try:
            for number in range(self.count):
                accs = self.showing()
                # File > Exit in view: any click or key may choose it.
                exit_in_view = what_ends_it(accs)
                pending = self.dialogs(accs)
                self.alphabets.clipboard_seen |= set(content.selection("clipboard"))
                self.before = self.notes_boxes(accs)
                view = focus = None
                if pending:
                    what = self.answer(pending[-1])
                else:
                    self.interfered = False
                    self.clicked = set()
                    focus = self.focus_of(accs)
                    view = self.view_state(accs)
                    self.view_before = None  # an action that brings the canvas in view says
                    what = self.act(accs)
                    view = self.view_before or view
                self.done.append(what)
                # An access key or a press through the tree clicks 100 ms later.
                time.sleep(0.17 if what.startswith(("key alt+", "key space", "through")) else 0.05)
                self.exit_asked |= what.endswith("Exit")
                # A click or key may have chosen File > Exit in view a moment ago.
                late = exit_was_in_view and self.suite.proc.poll() == 0
                exit_was_in_view = exit_in_view
                if late or ((exit_in_view or self.exit_asked) and self.ended_cleanly()):
                    self.done.append("(the suite has ended: it is started again)")
                    self.suite.close()
                    self.start()
                    self.return_to = None
                    continue
                after = self.showing()
                self.check(after)
                if not pending and self.dialogs(after):
                    if self.return_to is None:
                        self.return_to = {focus} | self.clicked
                        self.moved_on = False
                elif not pending and view is not None and what.startswith(
                        ("wheel", "click tool 'PictureEdit', wheel", "key ")):
                    self.check_view_moved(view, what)
                elif pending and self.return_to is not None and not self.dialogs(after):
                    self.check_focus_returned()
            self.check_samples()
            print("seed %d checked: %s, %d saved documents read by LibreOffice"
                  % (self.seed, ", ".join("%s %d" % kv for kv in self.checked.items()),
                     len(self.samples)))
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
    parser.add_argument("--seed")
    parser.add_argument("--actions", type=int,
                        default=int(os.environ.get("TAVRIN_RANDOM_ACTIONS", ACTIONS_PER_SEED)))
    parser.add_argument("--wm", action="store_true")
    args = parser.parse_args()
    def fresh_seed():
        # Chosen once: the run starts itself again inside its own session bus.
        fresh = int(os.environ.setdefault("TAVRIN_FRESH_SEED",
                                          str(int.from_bytes(os.urandom(4), "little"))))
        if "DBUS_SESSION_BUS_ADDRESS" in os.environ:
            print("fresh seed:", fresh, flush=True)
        return fresh

    if args.seed == "fresh":
        seeds = [fresh_seed()]
    elif args.seed is not None:
        seeds = [int(args.seed)]
    else:
        fixed = os.environ.get("TAVRIN_RANDOM_SEEDS")
        seeds = ([int(n) for n in fixed.split(",")] if fixed else FIXED_SEEDS) + [fresh_seed()]

    def make(seed):
        def test():
            # Named with digits and few letters: a file's name in a box brings few.
            folder = os.path.join(tempfile.gettempdir(), "tr%d-%d" % (seed, os.getpid()))
            os.makedirs(folder)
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
