"""What the random user knows of the content it made, and the readers it
checks it with: the notes file as it must be, the characters each box may
hold, and files read back through the suite's own reader (readback.cpp),
LibreOffice and ImageMagick."""

import io
import os
import shutil
import subprocess
import tempfile
import unicodedata

# Characters a context menu's "Insert Unicode control character" puts in.
def is_format_character(c):
    return unicodedata.category(c) == "Cf"


def entry(date, note):
    """One entry of the notes file: the date box, the note with its line
    breaks as CR LF, and the empty line, in UTF-8 (the local 8-bit encoding
    of Qt 6 on Unix)."""
    note = note.replace("\r\n", "\n").replace("\u2029", "\n").replace("\u2028", "\n")
    return (date + "\r\n" + note.replace("\n", "\r\n") + "\r\n\r\n").encode("utf-8")


class NotesFile:
    """The notes file as the boxes made it: each press of Add Entry appends
    the boxes' texts as they were at the press, and nothing else changes it."""

    def __init__(self, path):
        self.path = path
        self.expected = self.read()

    def read(self):
        try:
            with open(self.path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def check(self, boxes):
        """`boxes`: (date, note, Add Entry enabled) as shown before the
        action, or None when the notes were not in view. A message on a
        fault, else None."""
        now = self.read()
        if not now.startswith(self.expected):
            return "the notes file lost or changed what it held"
        added = now[len(self.expected):]
        if not added:
            return None
        if boxes is None:
            return "the notes file grew while the notes were not in view: %r" % added[:200]
        date, note, enabled = boxes
        if not enabled:
            return "a greyed Add Entry appended %r" % added[:200]
        one = entry(date, note)
        rest = added
        while rest.startswith(one):
            rest = rest[len(one):]
        if rest:
            return ("the notes file got %r; the boxes showed the entry %r"
                    % (added[:300], one[:300]))
        self.expected = now
        return None


class Alphabets:
    """The characters each box may hold: those typed as plain keys, pasted,
    or put in by a command that puts text in (Default Date's brackets, a
    file's name, an opened document, the clipboard viewer's snapshot)."""

    BOXES = ("Date", "Notes", "Document", "Clipboard text")

    def __init__(self, typed):
        self.allowed = {name: set(typed) | {"\n"} for name in self.BOXES}
        self.allowed["Date"] |= set("[ ]")
        # Seen on the clipboard before any action: what the viewer may show.
        self.clipboard_seen = set()

    def add(self, names, text):
        for name in names:
            self.allowed[name] |= set(text)

    def strays(self, name, text):
        """The characters of `text` that no one put in the box `name`."""
        allowed = self.allowed[name]
        if name == "Clipboard text":
            allowed = allowed | self.clipboard_seen
        return sorted({c for c in text if c not in allowed and not is_format_character(c)})


def selection(which):
    """The text of the X selection `which` ("clipboard" or "primary"), as
    another program reads it; empty when no one holds it or answers."""
    try:
        out = subprocess.run(["xclip", "-o", "-selection", which], capture_output=True,
                             timeout=3).stdout
    except subprocess.TimeoutExpired:
        return ""
    return out.decode("utf-8", errors="replace")


# --- readers ------------------------------------------------------------

def _readback(kind, path):
    program = os.environ.get("TAVRIN_READBACK")
    if not program:
        raise AssertionError("TAVRIN_READBACK names no reader (run through ctest)")
    handle, out = tempfile.mkstemp(prefix="tavrin-readback-")
    os.close(handle)
    try:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0")
        done = subprocess.run([program, kind, path, out], capture_output=True, timeout=120,
                              env=env)
        if done.returncode == 2:
            return None
        if done.returncode != 0:
            raise AssertionError("the reader failed on %s: %s" % (path, done.stderr[-2000:]))
        with open(out, "rb") as f:
            return f.read()
    finally:
        os.unlink(out)


def suite_reads_text(path):
    """The document's text as the suite reads the file, or None when it
    refuses it."""
    data = _readback("text", path)
    return None if data is None else data.decode("utf-8")


def suite_reads_picture(path):
    from PIL import Image
    data = _readback("picture", path)
    return None if data is None else Image.open(io.BytesIO(data)).convert("RGB")


def magick_reads_picture(path):
    """The picture as ImageMagick decodes it, or None: only bitmaps and PNG
    files are asked (ImageMagick reads some texts as pictures)."""
    from PIL import Image
    try:
        with open(path, "rb") as f:
            head = f.read(8)
    except OSError:
        return None
    if not (head.startswith(b"BM") or head.startswith(b"\x89PNG")):
        return None
    done = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                          timeout=60)
    if done.returncode != 0 or not done.stdout:
        return None
    return Image.open(io.BytesIO(done.stdout)).convert("RGB")


def same_pixels(a, b):
    from PIL import ImageChops
    return a.size == b.size and ImageChops.difference(a, b).getbbox() is None


def comparable(text):
    """A text as both a box and LibreOffice's plain text give it.

    LibreOffice's plain text writes each space of a run of two or more as a
    six-per-em space and a space ("a  b" as "a\u2006 \u2006 b")."""
    text = text.lstrip("\ufeff").replace("\r\n", "\n").replace("\u2029", "\n")
    return text.replace("\u2028", "\n").replace("\u2006 ", " ").rstrip("\n")


def office_reads_texts(paths, folder):
    """Each RTF file's text as LibreOffice reads it, by path; one office
    run for all of them."""
    if not paths:
        return {}
    out = os.path.join(folder, "office-out")
    profile = os.path.join(folder, "office-profile")
    os.makedirs(out, exist_ok=True)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + profile,
                    "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out] + list(paths),
                   capture_output=True, timeout=300, check=True)
    texts = {}
    for path in paths:
        name = os.path.splitext(os.path.basename(path))[0] + ".txt"
        with open(os.path.join(out, name), "rb") as f:
            texts[path] = f.read().decode("utf-8")
    return texts


# --- documents and pictures made by other programs --------------------------

_made_elsewhere = {}


def made_elsewhere(folder):
    """A bitmap and a PNG written by ImageMagick and a document written by
    LibreOffice, made once per run of the script and copied into `folder`.
    Their names, by file name."""
    if not _made_elsewhere:
        work = tempfile.mkdtemp(prefix="tavrin-elsewhere-")
        try:
            magick = [
                # An 8-bit palette: ImageMagick writes it run-length encoded.
                ("21.bmp", ["-size", "61x37", "gradient:red-blue", "-colors", "200"]),
                ("22.bmp", ["-size", "33x19", "plasma:fractal", "-seed", "7", "-type",
                            "TrueColor"]),
                # 8 bits a channel: what 16 bits round to is no matter here.
                ("23.png", ["-size", "45x29", "gradient:yellow-navy", "-depth", "8"]),
            ]
            for name, args in magick:
                path = os.path.join(work, name)
                target = ("PNG24:" if name.endswith(".png") else "") + path
                subprocess.run(["convert"] + args + [target], check=True, capture_output=True,
                               timeout=60)
            source = os.path.join(work, "24.txt")
            with open(source, "w") as f:
                f.write("OFFICE 2024\nXYZ 9\n")
            profile = os.path.join(work, "office-profile")
            subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + profile,
                            "--convert-to", "rtf", "--outdir", work, source],
                           check=True, capture_output=True, timeout=300)
            for name in ("21.bmp", "22.bmp", "23.png", "24.rtf"):
                with open(os.path.join(work, name), "rb") as f:
                    _made_elsewhere[name] = f.read()
        finally:
            shutil.rmtree(work, ignore_errors=True)
    paths = []
    for name, data in _made_elsewhere.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


# --- what the screen shows of the canvas -----------------------------------

def visible_part(canvas, clips, covers):
    """The picture's pixels on screen: the canvas inside its 2-pixel border,
    cut to each of `clips` (what holds it) and to the screen, as a box
    (left, top, right, bottom) in screen pixels, and the boxes of `covers`
    (dialogs, pop-ups) over it."""
    left, top = canvas.x + 2, canvas.y + 2
    right, bottom = canvas.x + canvas.width - 2, canvas.y + canvas.height - 2
    for c in clips:
        left, top = max(left, c.x), max(top, c.y)
        right, bottom = min(right, c.x + c.width), min(bottom, c.y + c.height)
    return (left, top, right, bottom), [(c.x, c.y, c.x + c.width, c.y + c.height) for c in covers]


def differences(shot, region, covers, origin, picture):
    """Where the screenshot and the picture differ within `region`, outside
    `covers`; `origin` is where the picture's top left pixel is on screen.
    Returns the box of the differences in the picture's pixels, or None."""
    from PIL import ImageChops, ImageDraw
    left, top, right, bottom = region
    if right <= left or bottom <= top:
        return None
    seen = shot.crop(region)
    want = picture.crop((left - origin[0], top - origin[1], right - origin[0],
                         bottom - origin[1]))
    for image in (seen, want):
        draw = ImageDraw.Draw(image)
        for cl, ct, cr, cb in covers:
            draw.rectangle((cl - left, ct - top, cr - left - 1, cb - top - 1), fill=(0, 0, 0))
    box = ImageChops.difference(seen, want).getbbox()
    if box is None:
        return None
    return (box[0] + left - origin[0], box[1] + top - origin[1],
            box[2] + left - origin[0], box[3] + top - origin[1])
