"""End to end, a document written elsewhere: its picture shows at its size,
its table, link and list come with it, the link is a link to a screen
reader, typing in a cell and Ctrl+S keep all four; a document whose file
held what the editor cannot keep says so before it is saved, and offers
another name."""

import io
import os

import harness
import screen
from harness import key, type_text

MAGENTA = (255, 0, 255)


def picture_hex():
    """A picture drawn for the test: 40 x 30 pixels of one colour."""
    from PIL import Image
    out = io.BytesIO()
    Image.new("RGB", (40, 30), MAGENTA).save(out, "PNG")
    return out.getvalue().hex().encode()


def write_document(path, more=b""):
    """A picture, a table of two rows, a link and a list, as a word processor
    writes them; `more` goes in before them."""
    rtf = (b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + more +
           b"{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}"
           b"{\\levelnumbers\\'01;}}\\listid5}}"
           b"{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}"
           b"\\pard Logo {\\pict\\pngblip\\picwgoal600\\pichgoal450 " + picture_hex() + b"}\\par"
           b"\\trowd\\cellx2000\\cellx4000\\pard\\intbl A1\\cell B1\\cell\\row"
           b"\\trowd\\cellx2000\\cellx4000\\pard\\intbl A2\\cell B2\\cell\\row"
           b"\\pard See {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}"
           b"{\\fldrslt the site}} now.\\par"
           b"\\pard\\ls1 one\\par\\pard\\ls1 two\\par\\pard The end.\\par}")
    with open(path, "wb") as f:
        f.write(rtf)


def open_document(suite, path):
    suite.press(suite.find(role="push button", name="Scrivo"))
    document = suite.find(role="text", name="Document", showing=True)
    suite.choose("File", "Open")
    suite.answer_file_dialog(path, "Open")
    suite.wait_for(lambda: "B2" in suite.text_of(document), "the opened document")
    return document


def read(path):
    with open(path, "rb") as f:
        return f.read()


def test_shown_edited_and_kept():
    folder = harness.scratch("tavrin-elsewhere-")
    path = os.path.join(folder, "report.rtf")
    write_document(path)
    suite = harness.Suite(harness.binary())
    try:
        document = open_document(suite, path)
        # The picture shows at its size: 600 x 450 twips, 40 x 30 pixels.
        shown = screen.crop(screen.shot(), suite.extents(document))
        painted = sum(1 for p in shown.getdata() if p == MAGENTA)
        assert painted == 40 * 30, "%d pixels of the picture's colour" % painted
        # The link is a link, in the document, with its target.
        link = suite.find(role="link", name="the site", root=document)
        assert link.description == "https://example.org/", link.description
        # Typing in a cell, with the caret after its text.
        suite.click(document)
        document.queryText().setCaretOffset(suite.text_of(document).index("B2") + 2)
        type_text("!")
        suite.wait_for(lambda: "B2!" in suite.text_of(document), "the word typed in the cell")
        saved = os.path.join(folder, "saved.rtf")
        key("ctrl+s")
        suite.answer_file_dialog(saved, "Save")
        suite.wait_for(lambda: os.path.exists(saved) and b"B2!" in read(saved), "the saved file")
        data = read(saved)
        for kept in (b"\\pngblip", b"\\trowd", b"\\cellx4000", b"HYPERLINK \"https://example.org/\"",
                     b"\\listtable", b"\\ls1\\ilvl0"):
            assert kept in data, kept
    finally:
        suite.close()


def test_what_cannot_be_kept_is_said():
    folder = harness.scratch("tavrin-elsewhere-")
    path = os.path.join(folder, "headed.rtf")
    write_document(path, b"{\\header A heading on every page\\par}")
    before = read(path)
    suite = harness.Suite(harness.binary())
    try:
        document = open_document(suite, path)
        suite.click(document)
        type_text("x")
        key("ctrl+s")
        suite.answer_file_dialog(path, "Save")
        another = suite.find(role="push button", name="Save Under Another Name...", showing=True)
        said = " ".join(label.name for label in suite.find_all(role="label", showing=True))
        assert "headers and footers" in said, said
        suite.press(another)
        other = os.path.join(folder, "other.rtf")
        suite.answer_file_dialog(other, "Save")
        suite.wait_for(lambda: os.path.exists(other), "the file saved under another name")
        assert read(path) == before, "the first file changed"
        assert b"\\pngblip" in read(other)
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_shown_edited_and_kept, test_what_cannot_be_kept_is_said])
