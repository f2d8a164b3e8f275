/*
 * Tests the RTF reader and writer of platform::rtf with Qt Test. Documents are either built from
 * runs or given as RTF bytes, then read into a QTextDocument. They are compared by plain text,
 * character formats, block alignments, table grids and pictures, and are usually written back and
 * read again. The helpers at the top build documents, describe them as strings, draw and encode
 * pictures, forge PNG headers and nest tables, so each slot compares one string or value. Timed
 * slots measure CPU time with cpuMsOf and hold it against a linear reference through withinLinear,
 * and checkReadBack requires any read result to write back balanced and read back to the same
 * text.
 */
#include "formats/rtfkept.h"
#include "formats/rtfreader.h"
#include "formats/rtfwords.h"
#include "formats/rtfwriter.h"
#include "support/memory.h"
#include "support/workbound.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <functional>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QtEndian>

namespace {

// One stretch of text with one character format, where a "\n" in the text starts a new paragraph.
// The members keep this order because the rows below use aggregate initialisation: {"x", true}
// sets only text and bold and leaves the rest at their defaults.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // Arial at 10 points is what a run gets unless its row says otherwise.
    QString family = QStringLiteral("Arial");
    double points = 10;
    // An invalid colour means no foreground is set, which describe() then shows as "auto".
    QColor colour = QColor();
};

// Builds a document: paragraphs separated by "\n" inside the runs' texts.
void build(QTextDocument& doc, const QList<Run>& runs, const QList<Qt::Alignment>& alignments) {
    // The document's base font is set to 9.75 points, but every run below still sets its own
    // family and size explicitly on its format.
    QFont base(QStringLiteral("Arial"));
    base.setPointSizeF(9.75);
    doc.setDefaultFont(base);
    QTextCursor c(&doc);
    // All runs are inserted in turn at one cursor, so a run that does not start with "\n"
    // continues the paragraph the previous run left open.
    for (const Run& r : runs) {
        QTextCharFormat f;
        f.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(r.italic);
        f.setFontUnderline(r.underline);
        f.setFontFamilies(QStringList{r.family});
        f.setFontPointSize(r.points);
        if (r.colour.isValid())
            f.setForeground(r.colour);
        // Splitting on "\n" makes each piece after the first start a new block: "one\n\nthree"
        // gives three blocks, the middle one empty.
        const QStringList parts = r.text.split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                c.insertBlock();
            // Every piece, even an empty one, goes through insertText with the run's format.
            c.insertText(parts[i], f);
        }
    }
    // Alignments are applied afterwards, block by block in document order. A block past the end of
    // the list gets AlignLeft through value()'s default, so an empty list leaves every block
    // left-aligned.
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++n) {
        // A cursor placed in the block applies the format, because QTextBlock has no setter of its
        // own.
        QTextCursor bc(b);
        QTextBlockFormat bf = b.blockFormat();
        bf.setAlignment(alignments.value(n, Qt::AlignLeft));
        bc.setBlockFormat(bf);
    }
}

// Turns a document into one string, one line per block. Each line starts with the block's
// alignment, followed by one tag per character giving its bold, italic and underline flags, first
// family, point size and colour. Comparing two such strings compares formats character by
// character, however Qt happens to split fragments.
QString describe(const QTextDocument& doc) {
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Only the horizontal bits are printed, so a vertical flag does not disturb a comparison.
        out += QStringLiteral("[align %1]")
                   .arg(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QChar ch : it.fragment().text()) {
                // Any weight from DemiBold up prints as "b". A foreground with NoBrush means no
                // colour was set and prints as "auto"; otherwise the colour's #rrggbb name is
                // printed.
                out +=
                    QStringLiteral("<%1 %2%3%4 %5 %6 %7>")
                        .arg(ch)
                        .arg(f.fontWeight() >= QFont::DemiBold ? "b" : "-")
                        .arg(f.fontItalic() ? "i" : "-")
                        .arg(f.fontUnderline() ? "u" : "-")
                        .arg(f.fontFamilies().toStringList().value(0))
                        .arg(f.fontPointSize())
                        .arg(f.foreground().style() == Qt::NoBrush ? QStringLiteral("auto")
                                                                   : f.foreground().color().name());
            }
        }
        // Every block ends with a newline, so an empty block still shows as its alignment tag on a
        // line of its own.
        out += u'\n';
    }
    return out;
}

// A picture drawn for the test: a gradient and a shape, every pixel told
// from its neighbours.
QImage drawn(QSize size) {
    // No alpha channel. The pixel comparisons convert both sides to RGB32, and the
    // device-dependent bitmap form below carries three bytes a pixel.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    // A diagonal gradient gives neighbouring pixels different colours, so a picture the reader
    // shifts, flips or scales fails the pixel comparison.
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(200, 30, 40));
    g.setColorAt(1, QColor(20, 60, 220));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(250, 220, 0));
    p.setPen(Qt::NoPen);
    // The ellipse sits in a box of half the width and height from (2,2), 20 by 15 pixels for a 40
    // by 30 image, and adds hard edges the gradient lacks.
    p.drawEllipse(QRect(QPoint(2, 2), size / 2));
    return image;
}

// Encodes the image with Qt's writer for the named format into memory. The result is whatever the
// writer put into the buffer.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    // The buffer writes straight into bytes, which is returned once save has finished.
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, format);
    return bytes;
}

// The picture's bytes as a device-independent bitmap: a BMP without its
// 14-byte file header.
QByteArray dib(const QImage& image) {
    // mid(14) drops the BMP file header and keeps the info header and pixel rows, the form
    // \dibitmap carries.
    return encoded(image, "BMP").mid(14);
}

// An old device-dependent bitmap of 24 bits a pixel, rows top down, each
// padded to an even number of bytes.
QByteArray deviceBits(const QImage& image, int* widthBytes) {
    *widthBytes = ((image.width() * 3 + 1) / 2) * 2;
    // Each row takes three bytes a pixel, rounded up to an even count: width 40 gives 120 bytes,
    // width 41 gives 123 rounded up to 124. The array starts zeroed, so any padding byte stays
    // zero.
    QByteArray bits(qsizetype(*widthBytes) * image.height(), '\0');
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The top row is written first, at y times the row width, with three bytes per pixel.
            char* p = bits.data() + qsizetype(y) * *widthBytes + x * 3;
            // Within a pixel the bytes go blue, green, red.
            p[0] = char(qBlue(c));
            p[1] = char(qGreen(c));
            p[2] = char(qRed(c));
        }
    return bits;
}

// A PNG that claims a size: its signature, a header with a right CRC, and
// a few bytes of image data: what a decompression bomb shows first.
QByteArray pngClaiming(quint32 width, quint32 height) {
    // The CRC-32 that PNG chunks carry, computed bit by bit: start at all ones, fold in each byte,
    // shift right once per bit applying the polynomial when the low bit was set, and invert at the
    // end.
    const auto crc = [](const QByteArray& data) {
        quint32 c = 0xFFFFFFFF;
        for (const char byte : data) {
            c ^= uchar(byte);
            // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    // A PNG chunk: the data's length as big-endian, then the type, the data, and a big-endian CRC
    // over the type and data but not the length.
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        char number[4];
        qToBigEndian<quint32>(quint32(data.size()), number);
        QByteArray out(number, 4);
        out += type + data;
        qToBigEndian<quint32>(crc(type + data), number);
        return out + QByteArray(number, 4);
    };
    // The IHDR body is 13 bytes. Width and height go big-endian at offsets 0 and 4, followed by
    // the two bytes set below; the last three bytes stay zero.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bits a channel
    header[9] = 6; // RGBA
    // Signature, header, a short IDAT and an empty IEND, so the claimed width and height come
    // first and almost no pixel data follows.
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", "\x78\x9c\x03\x00") +
           chunk("IEND", {});
}

// Lists the image format of every picture character in document order. Two identical pictures side
// by side can share one fragment, so the inner loop adds one entry per character and the list's
// size is the number of pictures.
QList<QTextImageFormat> picturesIn(const QTextDocument& doc) {
    QList<QTextImageFormat> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    out << it.fragment().charFormat().toImageFormat();
    return out;
}

// Fetches the image the reader registered under the format's name as a document resource. A name
// with no resource gives a null QImage, whose size then fails the comparisons.
QImage imageOf(const QTextDocument& doc, const QTextImageFormat& format) {
    return doc.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
}

QString describeFrame(QTextFrame* frame);

// A table as its cells read: rows apart by "/", cells by "|", each its
// text and, where it spans, "{rows x columns}"; a filler is "~".
QString describeTable(QTextTable* table) {
    // The whole grid is walked row by row and column by column; cellAt returns a spanning cell at
    // every position it covers.
    QString out = QStringLiteral("[");
    for (int r = 0; r < table->rows(); ++r) {
        if (r > 0)
            out += u'/';
        bool first = true;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // Positions whose cell starts elsewhere are skipped, so a cell spanning two columns
            // prints once, at its top-left corner, rather than once per position.
            if (cell.row() != r || cell.column() != c)
                continue;
            // The separator is tracked per row, so skipped positions do not leave a stray "|".
            if (!first)
                out += u'|';
            first = false;
            // A filler, marked by the reader with CellFillerProperty, pads a short row out to the
            // grid. It prints as "~" with neither text nor span.
            if (cell.format().boolProperty(platform::rtf::CellFillerProperty)) {
                out += u'~';
                continue;
            }
            QStringList parts;
            // A cell's contents are read in order. A nested table is described recursively in its
            // own brackets, a non-empty block adds its text, and empty blocks are left out, so the
            // blank paragraphs Qt keeps around a table do not show.
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (auto* nested = qobject_cast<QTextTable*>(it.currentFrame()))
                    parts << describeTable(nested);
                else if (!it.currentBlock().text().isEmpty())
                    parts << it.currentBlock().text();
            }
            // The parts of one cell join with spaces, so paragraphs "one" and "two" read "one
            // two".
            out += parts.join(u' ');
            // Span suffix as rows x columns: a cell two rows high and one wide adds "{2x1}".
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                out += QStringLiteral("{%1x%2}").arg(cell.rowSpan()).arg(cell.columnSpan());
        }
    }
    return out + u']';
}

// The tables of a document and the paragraphs between them.
QString describeFrame(QTextFrame* frame) {
    // Walks only the frame's direct children, that is top-level tables and non-empty paragraphs,
    // and joins them with spaces, as in "[A1|B1/A2|B2] after".
    QStringList parts;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame()))
            parts << describeTable(table);
        else if (!it.currentBlock().text().isEmpty())
            parts << it.currentBlock().text();
    }
    return parts.join(u' ');
}

// Tables nested `depth` deep, as a word processor writes them (with \itap,
// no group inside another): each a row of two cells, the first holding the
// next table and "a<level>", the second "b<level>".
QByteArray nestedTables(int depth, int level = 1) {
    // Works level by level. The deeper table is written first, inside the first cell, so its rows
    // close before "a<level>" ends that cell.
    const QByteArray n = QByteArray::number(level);
    // Top-level cells end with \cell, nested ones with \nestcell.
    const QByteArray end = level == 1 ? "\\cell " : "\\nestcell ";
    // Words before the tables, as a document has: the reader makes no more
    // than what it has read pays for.
    QByteArray row = level == 1 ? QByteArray("A paragraph before the tables.\\par ").repeated(32) +
                                      "\\trowd\\cellx4000\\cellx8000 "
                                : "";
    // Recursion stops at depth, so depth 1 is a single plain row and depth n makes n tables, each
    // inside the first cell of the one above.
    if (level < depth)
        row += nestedTables(depth, level + 1);
    // \itap gives the nesting level of each paragraph, which is all the reader has to place a
    // cell, since no group encloses a nested table.
    row += "\\pard\\intbl\\itap" + n + " a" + n + end;
    row += "\\pard\\intbl\\itap" + n + " b" + n + end;
    // A nested row closes with its definition in \*\nesttableprops, ending in \nestrow, and then a
    // \nonesttables paragraph. The outer row ends with a plain \row.
    return row + (level == 1 ? QByteArray("\\row ")
                             : "{\\*\\nesttableprops\\trowd\\cellx2000\\cellx4000\\nestrow}"
                               "{\\nonesttables\\par}");
}

// How deep the tables in `frame` nest.
int tableDepth(QTextFrame* frame) {
    // A table counts as one level plus the deepest count found below it. Other frames add nothing
    // of their own, so a table inside a plain frame still counts once.
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<QTextTable*>(child) ? 1 : 0));
    return deepest;
}

// Lower-case hex, two digits per byte: the form the tests give \pict data in.
QByteArray hexOf(const QByteArray& bytes) {
    return bytes.toHex();
}

// The RTF without its line breaks, where hex digits of pictures run on.
QByteArray joined(QByteArray rtf) {
    // Line breaks are removed so that a search for a picture's whole hex string matches even where
    // the writer wraps lines inside it.
    return rtf.replace("\n", "").replace("\r", "");
}

} // namespace

// QTest columns and QFETCH need these list types declared as metatypes.
Q_DECLARE_METATYPE(QList<Run>)
Q_DECLARE_METATYPE(QList<Qt::Alignment>)

class TestRtf : public QObject {
    Q_OBJECT

    // What the reader made of `input` holds no more text than the input,
    // writes back as well-formed RTF, and reads back to the same text.
    static void checkReadBack(const QByteArray& input, const QTextDocument& read) {
        // characterCount includes the paragraph separator Qt keeps at the end, so even an empty
        // input may give one character, hence the +1. The first 80 bytes of input identify the
        // failing row.
        QVERIFY2(read.characterCount() <= input.size() + 1, input.left(80).constData());
        const QByteArray written = platform::rtf::write(read);
        // Whatever the input's damage, what was read must write back starting with the RTF header.
        QVERIFY(written.startsWith("{\\rtf1"));
        // The braces are counted while skipping the character after each backslash, so \{ and \}
        // do not count and a doubled backslash is consumed as one pair.
        int depth = 0;
        bool escaped = false;
        for (char c : written) {
            if (escaped) {
                escaped = false;
                continue;
            }
            // A closing brace with none open stops the scan at -1, which the comparison below then
            // reports.
            if (c == '\\')
                escaped = true;
            else if (c == '{')
                ++depth;
            else if (c == '}' && --depth < 0)
                break;
        }
        // Any brace left open shows as a positive depth here.
        QCOMPARE(depth, 0);
        QTextDocument again;
        QVERIFY(platform::rtf::read(written, again));
        // The written RTF must read back to the same plain text; formats are not compared here.
        QCOMPARE(again.toPlainText(), read.toPlainText());
    }

private slots:
    // Every word the reader acts on is found by its spelling, and nothing
    // else is: not a word one letter longer or shorter, nor another case.
    void controlWordsAreFoundByTheirSpellingOnly() {
        using platform::rtf::Word;
        // Lists every word from the TAVRIN_RTF_WORDS table. The first macro gives a word spelled
        // as its enumerator, the second a word with an explicit spelling. Both macros are
        // undefined right after so they do not reach the rest of the file.
        const std::pair<QByteArray, Word> words[] = {
#define TAVRIN_RTF_WORD(word) {#word, Word::word},
#define TAVRIN_RTF_SPELLED(word, spelling) {spelling, Word::word},
            TAVRIN_RTF_WORDS(TAVRIN_RTF_WORD, TAVRIN_RTF_SPELLED)
#undef TAVRIN_RTF_SPELLED
#undef TAVRIN_RTF_WORD
        };
        // No two words may share a spelling; a duplicate would shrink the set below the array's
        // size.
        QSet<QByteArray> spellings;
        for (const auto& [spelling, word] : words)
            spellings.insert(spelling);
        QCOMPARE(spellings.size(), int(std::size(words)));
        for (const auto& [spelling, word] : words) {
            // Every listed spelling must map back to its own Word.
            QCOMPARE(platform::rtf::wordOf(spelling), word);
            // Each spelling with a letter added at either end, its last letter dropped, or in
            // capitals must be Unknown, unless that variant is itself a listed word, as a word one
            // letter longer than another can be.
            for (const QByteArray& other :
                 {spelling + "x", spelling.chopped(1), spelling.toUpper(), "x" + spelling})
                if (!spellings.contains(other))
                    QVERIFY2(platform::rtf::wordOf(other) == Word::Unknown, other.constData());
        }
        // The empty spelling and a run of 32 'a's match no word.
        QCOMPARE(platform::rtf::wordOf(""), Word::Unknown);
        QCOMPARE(platform::rtf::wordOf(QByteArray(32, 'a')), Word::Unknown);
    }

    // Each row builds a document from runs and block alignments; A{} leaves every block AlignLeft.
    void roundTrip_data() {
        QTest::addColumn<QList<Run>>("runs");
        QTest::addColumn<QList<Qt::Alignment>>("alignments");
        using R = QList<Run>;
        using A = QList<Qt::Alignment>;
        // These initialisers are partial: bold sets only the second member, italic the third and
        // under the fourth, in Run's member order.
        Run bold{"bold ", true};
        Run italic{"italic ", false, true};
        Run under{"under ", false, false, true};
        // Every member is set: a bold, italic, underlined run in another family, at 14.5 points
        // and in a colour.
        Run all{"all three", true, true, true, "Courier New", 14.5, QColor(200, 10, 30)};
        QTest::newRow("every attribute") << R{bold, italic, under, all} << A{};
        QTest::newRow("mixed runs") << R{{"plain "},
                                         {"mid", true},
                                         {"dle", true, true},
                                         {" end", false, false, false, "Arial", 10, Qt::blue}}
                                    << A{};
        QTest::newRow("alignments")
            << R{{"left\ncentre\nright\njustified"}}
            << A{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
        QTest::newRow("tabs and line breaks") << R{{QStringLiteral("a\tb\u2028c")}} << A{};
        QTest::newRow("several paragraphs, one empty") << R{{"one\n\nthree"}} << A{};
        // Text that looks like RTF must be escaped by the writer and come back as text, not as
        // groups or control words.
        QTest::newRow("braces and backslashes") << R{{"{x} \\y\\ }{ \\par \\b"}} << A{};
        QTest::newRow("accented letters") << R{{QStringLiteral("déjà vu, Ærø, ÿ, €")}} << A{};
        QTest::newRow("CJK") << R{{QStringLiteral("漢字かなカナ한글")}} << A{};
        // Characters beyond the BMP take two UTF-16 units each.
        QTest::newRow("emoji beyond the BMP")
            << R{{QStringLiteral("smile 😀 and 👍🏽!"), true}} << A{};
        // RTF's \fs counts half points, so the half point of 72.5 must come back exactly, as must
        // a size as small as 1.
        QTest::newRow("sizes") << R{{"small ", false, false, false, "Arial", 1},
                                    {"big", false, false, false, "Arial", 72.5}}
                               << A{};
        // No runs at all: the document holds one empty block and must still round-trip.
        QTest::newRow("empty document") << R{} << A{};
    }

    void roundTrip() {
        QFETCH(QList<Run>, runs);
        QFETCH(QList<Qt::Alignment>, alignments);
        QTextDocument original;
        build(original, runs, alignments);
        // The document is written, checked for the RTF header and for 7-bit bytes, read back, and
        // compared both as plain text and through describe, which catches a lost format even where
        // the text matches.
        const QByteArray rtf = platform::rtf::write(original);
        QVERIFY(rtf.startsWith("{\\rtf1"));
        // Every byte must be below 0x80, so anything beyond ASCII must be written as an escape.
        for (const char c : rtf)
            QVERIFY2(uchar(c) < 0x80, "the RTF is 7-bit");
        QTextDocument back;
        QVERIFY(platform::rtf::read(rtf, back));
        QCOMPARE(back.toPlainText(), original.toPlainText());
        QCOMPARE(describe(back), describe(original));
    }

    // Each row gives a plain text and a fragment the written RTF must contain.
    void escapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("fragment");
        QTest::newRow("backslash") << "a\\b" << QByteArray("a\\\\b");
        QTest::newRow("braces") << "{}" << QByteArray("\\{\\}");
        QTest::newRow("latin fallback") << QStringLiteral("é") << QByteArray("\\u233\\'e9");
        QTest::newRow("euro fallback") << QStringLiteral("€") << QByteArray("\\u8364\\'80");
        QTest::newRow("no ANSI form") << QStringLiteral("漢") << QByteArray("\\u28450?");
        QTest::newRow("surrogate pair") << QStringLiteral("😀") << QByteArray("\\u-10179?\\u-8704?");
        // A tab is written as the \tab control word, with a space as its delimiter.
        QTest::newRow("tab") << "a\tb" << QByteArray("a\\tab b");
    }
    void escapes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, fragment);
        QTextDocument d;
        // setPlainText gives the default format, so the fragment depends only on the characters.
        d.setPlainText(text);
        const QByteArray rtf = platform::rtf::write(d);
        QVERIFY2(rtf.contains(fragment), rtf.constData());
    }

    void readsWhatOthersWrite_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        // A table's cells each a paragraph of their own (its grid: tables()),
        // after the empty one Qt keeps before a table at the start.
        QTest::newRow("table rows")
            << QByteArray(
                   "{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000 \\pard\\intbl A1\\cell B1\\cell\\row"
                   "\\trowd\\cellx2000\\cellx4000 \\pard\\intbl A2\\cell B2\\cell\\row\\pard "
                   "after\\par}")
            << QStringLiteral("\nA1\nB1\nA2\nB2\nafter");
        // \ansicpg932 makes the document's code page Shift-JIS, where a lead byte and a trail byte
        // form one character, here 0x82A0.
        QTest::newRow("Shift-JIS, one character")
            << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}") << QStringLiteral("あ");
        QTest::newRow("Shift-JIS, two")
            << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}")
            << QStringLiteral("あい");
        // The trail byte may come as a plain letter instead of a \' escape; the reader must still
        // pair it with the lead byte before it.
        QTest::newRow("Shift-JIS, trail byte as a letter")
            << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'83A}") << QStringLiteral("ア");
        // \fcharset of the current font picks the code page.
        const QList<std::tuple<int, QByteArray, QString>> charsets = {
            {0, "\\'e9", "é"},
            {128, "\\'82\\'a0", "あ"},
            {129, "\\'c7\\'d1", "한"},
            {134, "\\'c4\\'e3", "你"},
            {136, "\\'a7\\'da", "我"},
            {161, "\\'e1", "α"},
            {162, "\\'fd", "ı"},
            {177, "\\'e0", "א"},
            {178, "\\'c7", "ا"},
            {186, "\\'e0", "ą"},
            {204, "\\'cf\\'f0\\'e8", "При"},
            {222, "\\'a1", "ก"},
            {238, "\\'9a", "š"},
        };
        // Every row declares \f0 without a character set and \f1 with one, then writes the bytes
        // under \f1, so only the current font's \fcharset can pick the code page.
        for (const auto& [charset, bytes, text] : charsets)
            QTest::addRow("font character set %d", charset)
                << "{\\rtf1\\ansi{\\fonttbl{\\f0 A;}{\\f1\\fcharset" + QByteArray::number(charset) +
                       " X;}}\\f1 " + bytes + "}"
                << text;
        // A footnote's text shows in brackets at its mark, and the note's \par shows as the space
        // before "]".
        QTest::newRow("footnote at its mark")
            << QByteArray("{\\rtf1 word{\\*\\footnote \\pard note words\\par}. more\\par}")
            << QStringLiteral("word [note words ]. more");
        // \listtext labels are kept as text, and their \tab becomes a tab before the item.
        QTest::newRow("list number")
            << QByteArray("{\\rtf1 {\\listtext 1.\\tab}item\\par{\\listtext 2.\\tab}next\\par}")
            << QStringLiteral("1.\titem\n2.\tnext");
        // A shape's text box shows as "[boxed]"; its \shprslt copy is not read, so "ignored" does
        // not appear.
        QTest::newRow("text box")
            << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv 255}}"
                          "{\\shptxt boxed}}{\\shprslt ignored}} b\\par}")
            << QStringLiteral("a[boxed] b");
        // \v hides text until its group closes or \v0 ends it.
        QTest::newRow("hidden text")
            << QByteArray("{\\rtf1 a{\\v SECRET}b}") << QStringLiteral("ab");
        QTest::newRow("hidden, then shown")
            << QByteArray("{\\rtf1 a\\v x\\v0 b}") << QStringLiteral("ab");
        // A closing \par ends the last paragraph without adding an empty one; a second \par, as in
        // the next row, does add one.
        QTest::newRow("ends in \\par")
            << QByteArray("{\\rtf1 one\\par two\\par}") << QStringLiteral("one\ntwo");
        QTest::newRow("an empty last paragraph")
            << QByteArray("{\\rtf1 one\\par\\par}") << QStringLiteral("one\n");
        // Optional \* destinations the reader does not act on are skipped with all their contents.
        QTest::newRow("other optional groups")
            << QByteArray("{\\rtf1 a{\\*\\bkmkstart x}b{\\*\\generator y;}c}")
            << QStringLiteral("abc");
    }
    void readsWhatOthersWrite() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QTextDocument d;
        // Each row must read successfully, and then only its plain text is compared.
        QVERIFY(platform::rtf::read(rtf, d));
        QCOMPARE(d.toPlainText(), text);
    }

    // Code pages named by a font's \cpg or by the document's character set;
    // the expected text is each code page's chart.
    void codePagesNamedElsewhere_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        // A font's \cpg picks its code page, while the document has no \ansicpg.
        QTest::newRow("a font's \\cpg")
            << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\cpg1251 Arial;}}"
                          "\\f1 \\'c8\\'ec\\'ff}")
            << QStringLiteral("Имя");
        // A font's \cpg wins over its own \fcharset0, though written after it.
        QTest::newRow("\\cpg before \\fcharset")
            << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset0\\cpg1251 Times;}}"
                          "\\f1 \\'c8\\'ec\\'ff}")
            << QStringLiteral("Имя");
        // A font's \fcharset161 wins over the document's \ansicpg1251.
        QTest::newRow("\\fcharset before \\ansicpg")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset161 Arial;}}"
                          "\\f0 \\'e1}")
            << QStringLiteral("α");
        // A font with neither a character set nor a code page takes the document's \ansicpg.
        QTest::newRow("\\ansicpg for a font without one")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'c8}")
            << QStringLiteral("И");
        // \ansicpg wins over the \pc character set given before it.
        QTest::newRow("\\ansicpg before \\pc")
            << QByteArray("{\\rtf1\\pc\\ansicpg1252{\\fonttbl{\\f0 Courier;}}\\f0 \\'f1}")
            << QStringLiteral("ñ");
        // \pc alone stands for code page 437, and every byte is read through it.
        QTest::newRow("\\pc is 437")
            << QByteArray("{\\rtf1\\pc{\\fonttbl{\\f0 Courier;}}\\f0 \\'f1\\'f2\\'f3 "
                          "\\'c9\\'cd\\'bb \\'82t\\'e9}")
            << QStringLiteral("±≥≤ ╔═╗ étΘ");
        // Bytes above 0x7F written raw, without \', go through the same code page.
        QTest::newRow("\\pc, raw bytes")
            << QByteArray("{\\rtf1\\pc \xf1\xe3}") << QStringLiteral("±π");
        QTest::newRow("\\pca is 850")
            << QByteArray("{\\rtf1\\pca{\\fonttbl{\\f0 Courier;}}\\f0 \\'9b\\'9d\\'f1\\'d5}")
            << QStringLiteral("øØ±ı");
        QTest::newRow("\\mac is Mac Roman")
            << QByteArray("{\\rtf1\\mac{\\fonttbl{\\f0 Geneva;}}\\f0 \\'8e\\'a5\\'c9\\'d2x\\'d3}")
            << QStringLiteral("é•…“x”");
        // \fcharset77 gives \f1 a different page from \f0, so the same byte \'e9 reads as two
        // different characters.
        QTest::newRow("Mac character set of a font")
            << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset77 Geneva;}}"
                          "\\f0 \\'e9\\f1 \\'e9}")
            << QStringLiteral("éÈ");
    }
    void codePagesNamedElsewhere() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QTextDocument d;
        QVERIFY(platform::rtf::read(rtf, d));
        QCOMPARE(d.toPlainText(), text);
    }

    // Bytes in a symbol font are its glyphs: the Symbol font's characters,
    // or another font's private ones; the font keeps its name in letters.
    void symbolFonts_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        // \f1 and \f2 are symbol fonts through \fcharset2; \f3 is named Symbol but has no
        // character set.
        const QByteArray table = "{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}"
                                 "{\\f2\\fcharset2 Wingdings;}{\\f3 Symbol;}}";
        // In the Symbol font each byte maps to a Unicode character of its own; back in \f0, 'a' is
        // a plain letter again.
        QTest::newRow("the Symbol font")
            << "{\\rtf1\\ansi" + table + "\\f1 \\'b7\\'ae\\'b3 a\\'a5\\f0 a}"
            << QStringLiteral("•→≥ α∞a") << QStringLiteral("Symbol");
        // A symbol font other than Symbol maps each byte b to the private-use U+F000 + b, so 'J'
        // (0x4A) becomes U+F04A.
        QTest::newRow("another symbol font")
            << "{\\rtf1\\ansi" + table + "\\f2 \\'e0J}" << QStringLiteral("\uF0E0\uF04A")
            << QStringLiteral("Wingdings");
        QTest::newRow("the Symbol font's private character")
            << "{\\rtf1\\ansi" + table + "\\f1\\u-3913 ?}" << QStringLiteral("•")
            << QStringLiteral("Symbol");
        // A font named Symbol is taken as the Symbol font even without \fcharset2.
        QTest::newRow("the Symbol font without a character set")
            << "{\\rtf1\\ansi" + table + "\\f3 \\'b7p}" << QStringLiteral("•π")
            << QStringLiteral("Symbol");
    }
    void symbolFonts() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QTextDocument d;
        QVERIFY(platform::rtf::read(rtf, d));
        QCOMPARE(d.toPlainText(), text);
        QTextCursor c(&d);
        // Position 1 gives the format of the first character, so the family compared is the one
        // the bytes were read in.
        c.setPosition(1);
        QCOMPARE(c.charFormat().fontFamilies().toStringList().value(0), family);
    }

    // Text boxes show their text in brackets where they stand; one with no
    // text shows nothing.
    void textBoxes_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        // An old drawing object (\do) with \dptxbx carries its text in \dptxbxtext, which shows in
        // brackets where the object stands.
        QTest::newRow("drawing object's text box")
            << QByteArray("{\\rtf1 Before {\\*\\do\\dobxcolumn\\dobypara\\dodhgt8192\\dptxbx"
                          "{\\dptxbxtext\\pard boxed words\\par}\\dpx0\\dpy0\\dpxsize2000"
                          "\\dpysize1000}after\\par}")
            << QStringLiteral("Before [boxed words ]after");
        QTest::newRow("callout")
            << QByteArray("{\\rtf1 a{\\*\\do\\dobxpage\\dobypage\\dpcallout\\dpcoa0\\dpx100\\dpy100"
                          "\\dpxsize10\\dpysize10\\dptxbx{\\dptxbxtext\\pard call {\\b out}}}b}")
            << QStringLiteral("a[call out]b");
        // Each text box in a drawing group shows as its own bracket, in order.
        QTest::newRow("two text boxes in a drawing group")
            << QByteArray(
                   "{\\rtf1 a{\\*\\do\\dobxcolumn\\dpgroup\\dpcount3\\dptxbx{\\dptxbxtext one}"
                   "\\dpx0\\dptxbx{\\dptxbxtext two}\\dpx9\\dpendgroup}b}")
            << QStringLiteral("a[one][two]b");
        QTest::newRow("drawing object without text")
            << QByteArray("{\\rtf1 a{\\*\\do\\dobxcolumn\\dprect\\dpx0\\dpy0\\dpxsize10"
                          "\\dpysize10}b}")
            << QStringLiteral("ab");
        // A shape's \shprslt may itself hold a drawing object with text; only the shape's own text
        // is read, once.
        QTest::newRow("a shape's result is not read again")
            << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt once}}{\\shprslt{\\*\\do\\dptxbx"
                          "{\\dptxbxtext twice}}}}b}")
            << QStringLiteral("a[once]b");
        // A text box whose paragraphs hold no text shows no brackets at all.
        QTest::newRow("empty text box")
            << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt \\pard\\par}}}b\\par}")
            << QStringLiteral("ab");
        // A shape whose text holds only a style, an alignment, line breaks and a \par shows
        // nothing either.
        QTest::newRow("empty frame as LibreOffice writes it")
            << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst\\shpwr2{\\sp{\\sn shapeType}{\\sv 202}}"
                          "{\\shptxt\\s20\\ql\\loch\n\n\\par \\pard}}}b\\par}")
            << QStringLiteral("ab");
        QTest::newRow("empty drawing object's text box")
            << QByteArray("{\\rtf1 a{\\*\\do\\dptxbx{\\dptxbxtext \\pard\\par}}b}")
            << QStringLiteral("ab");
        // Spaces, a tab and a non-breaking space (\~) count as no text.
        QTest::newRow("text box of spaces and tabs")
            << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt  \\tab \\~\\par}}}b}")
            << QStringLiteral("ab");
        // Leading empty paragraphs are dropped, and the text after them shows.
        QTest::newRow("text box whose first paragraph is empty")
            << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt \\pard\\par\\pard words\\par}}}b}")
            << QStringLiteral("a[words ]b");
        // An empty footnote shows no brackets, and the space before "more" stays.
        QTest::newRow("empty footnote")
            << QByteArray("{\\rtf1 word{\\*\\footnote \\pard\\par} more}")
            << QStringLiteral("word more");
    }
    void textBoxes() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QTextDocument d;
        QVERIFY(platform::rtf::read(rtf, d));
        QCOMPARE(d.toPlainText(), text);
    }

    // Paragraphs of a list without their own label get the one their list
    // level describes, counted per list and level.
    void listLabels_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // Through \ls1, list 100 numbers level 0 as "1.", level 1 as letters after the level-0
        // number, and level 2 as lower roman in parentheses. Level 1's count restarts under each
        // new level-0 item, so "two-a" is "2.a" again.
        QTest::newRow("decimal, letters and roman, by level")
            << QByteArray(
                   "\\pard\\ls1 one\\par\\pard\\ls1\\ilvl1 one-a\\par\\pard\\ls1\\ilvl1 "
                   "one-b\\par\\pard\\ls1\\ilvl2 deep\\par\\pard\\ls1 two\\par\\pard\\ls1\\ilvl1 "
                   "two-a\\par")
            << QStringLiteral("1.\tone\n1.a\tone-a\n1.b\tone-b\n(i)\tdeep\n2.\ttwo\n2.a\ttwo-a");
        QTest::newRow("bullet of the Symbol font")
            << QByteArray("\\pard\\ls2 dot\\par") << QStringLiteral("•\tdot");
        // \'a7 in the level text of \f2, a symbol font, becomes the private U+F0A7.
        QTest::newRow("bullet of another symbol font")
            << QByteArray("\\pard\\ls6 box\\par") << QStringLiteral("\uF0A7\tbox");
        // \levelstartat3 starts capitals at C, and \levelfollow1 puts a space instead of a tab
        // after the label.
        QTest::newRow("capitals from C, a space after")
            << QByteArray("\\pard\\ls3 cee\\par\\pard\\ls3 dee\\par")
            << QStringLiteral("C) cee\nD) dee");
        // \levelfollow2 puts nothing after the label; roman numbering starts at IV.
        QTest::newRow("roman from IV, nothing after")
            << QByteArray("\\pard\\ls5 four\\par\\pard\\ls5 five\\par")
            << QStringLiteral("IV.four\nV.five");
        // \ls4 overrides list 100 to start at 5 and counts apart from \ls1.
        QTest::newRow("an override starts anew")
            << QByteArray("\\pard\\ls1 a\\par\\pard\\ls1 b\\par\\pard\\ls4 five\\par")
            << QStringLiteral("1.\ta\n2.\tb\n5.\tfive");
        // Legal numbering shows the levels above as decimals, its own as it is.
        QTest::newRow("legal numbering")
            << QByteArray("\\pard\\ls7 a\\par\\pard\\ls7\\ilvl1 b\\par")
            << QStringLiteral("I.\ta\n1.a\tb");
        // \levelnorestart keeps level 1 counting across level-0 items, so b is 1 and d is 2.
        QTest::newRow("a level that goes on")
            << QByteArray("\\pard\\ls8 a\\par\\pard\\ls8\\ilvl1 b\\par\\pard\\ls8 c\\par"
                          "\\pard\\ls8\\ilvl1 d\\par")
            << QStringLiteral("1.\ta\n1.\tb\n2.\tc\n2.\td");
        // A \listtext written before the paragraph becomes its label and is counted, so the next
        // paragraph gets 2.
        QTest::newRow("a written label is kept and counted")
            << QByteArray("{\\listtext\\pard\\plain 1.\\tab}\\pard\\ls1 a\\par\\pard\\ls1 b\\par")
            << QStringLiteral("1.\ta\n2.\tb");
        // An empty list paragraph still gets its label and counts as an item.
        QTest::newRow("empty paragraph") << QByteArray("\\pard\\ls1 a\\par\\pard\\ls1\\par"
                                                       "\\pard\\ls1 c\\par")
                                         << QStringLiteral("1.\ta\n2.\t\n3.\tc");
        // The cells of one row share one count; the leading and trailing newlines are the empty
        // blocks Qt keeps around the table.
        QTest::newRow("table cells")
            << QByteArray("\\trowd\\cellx1000\\cellx2000\\pard\\intbl\\ls1 a\\cell"
                          "\\pard\\intbl\\ls1 b\\cell\\row")
            << QStringLiteral("\n1.\ta\n2.\tb\n");
        // The footnote's \par neither ends the list paragraph nor counts as an item.
        QTest::newRow("a footnote of a list paragraph")
            << QByteArray("\\pard\\ls1 a{\\*\\footnote note\\par} b\\par\\pard\\ls1 c\\par")
            << QStringLiteral("1.\ta [note ] b\n2.\tc");
        // \pard clears the list, so "plain" gets no label.
        QTest::newRow("\\pard leaves the list")
            << QByteArray("\\pard\\ls1 a\\par\\pard plain\\par") << QStringLiteral("1.\ta\nplain");
        // An \ls with no override in the table is ignored, and the paragraph gets no label.
        QTest::newRow("no such override")
            << QByteArray("\\pard\\ls99 x\\par") << QStringLiteral("x");
    }
    void listLabels() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // The font, list and override tables shared by every row. The body is appended and the
        // document closed with "}".
        const QByteArray tables = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}
{\f2\fcharset2 Wingdings;}}
{\*\listtable
{\list\listtemplateid10\listhybrid
{\listlevel\levelnfc0\levelstartat1{\leveltext\leveltemplateid1\'02\'00.;}{\levelnumbers\'01;}
\fi-360\li720}
{\listlevel\levelnfc4\levelstartat1{\leveltext\'03\'00.\'01;}{\levelnumbers\'01\'03;}}
{\listlevel\levelnfc2\levelstartat1{\leveltext\'03(\'02);}{\levelnumbers\'02;}}
{\listname ;}\listid100}
{\list{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}{\levelnumbers;}\f1}\listid200}
{\list{\listlevel\levelnfc3\levelstartat3\levelfollow1{\leveltext\'02\'00);}
{\levelnumbers\'01;}}\listid300}
{\list{\listlevel\levelnfc1\levelstartat4\levelfollow2{\leveltext\'02\'00.;}
{\levelnumbers\'01;}}\listid400}
{\list{\listlevel\levelnfc23{\leveltext\'01\'a7;}{\levelnumbers;}\f2}\listid500}
{\list{\listlevel\levelnfc1{\leveltext\'02\'00.;}{\levelnumbers\'01;}}
{\listlevel\levelnfc4\levellegal{\leveltext\'03\'00.\'01;}{\levelnumbers\'01\'03;}}\listid600}
{\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}}
{\listlevel\levelnfc0\levelnorestart{\leveltext\'02\'01.;}{\levelnumbers\'01;}}\listid700}}
{\*\listoverridetable{\listoverride\listid100\listoverridecount0\ls1}
{\listoverride\listid200\listoverridecount0\ls2}{\listoverride\listid300\listoverridecount0\ls3}
{\listoverride\listid100\listoverridecount1{\lfolevel\listoverridestartat\levelstartat5}\ls4}
{\listoverride\listid400\ls5}{\listoverride\listid500\ls6}{\listoverride\listid600\ls7}
{\listoverride\listid700\ls8}}
)";
        QTextDocument d;
        QVERIFY(platform::rtf::read(tables + body + "}", d));
        QCOMPARE(d.toPlainText(), text);
    }

    // The automatic note number shows at the mark and in the note.
    void footnoteNumbers_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        // \chftn shows the note's automatic number both at the mark and inside the note.
        QTest::newRow("numbers at the marks and in the notes")
            << QByteArray(
                   "{\\rtf1 One{\\super\\chftn}{\\*\\footnote\\pard{\\super\\chftn} first\\par}"
                   " two{\\super\\chftn}{\\*\\footnote\\pard{\\super\\chftn} second\\par}.\\par}")
            << QStringLiteral("One1 [1 first ] two2 [2 second ].");
        // \ftnnrlc numbers footnotes in lower roman, and \ftnstart3 starts them at three.
        QTest::newRow("lower roman from three")
            << QByteArray("{\\rtf1\\ftnnrlc\\ftnstart3 a{\\chftn}{\\*\\footnote{\\chftn} x}"
                          "b{\\chftn}{\\*\\footnote{\\chftn} y}}")
            << QStringLiteral("aiii [iii x]biv [iv y]");
        // \ftnnchi numbers with a sequence of marks: * first, then †.
        QTest::newRow("marks of notes")
            << QByteArray("{\\rtf1\\ftnnchi a{\\chftn}{\\*\\footnote{\\chftn} x}"
                          "b{\\chftn}{\\*\\footnote{\\chftn} y}}")
            << QStringLiteral("a* [* x]b† [† y]");
        // \ftnalt makes a note an endnote, counted on its own and formatted by \aftnnrlc; the
        // footnotes on either side of it number 1 and 2.
        QTest::newRow("endnotes counted apart")
            << QByteArray("{\\rtf1\\aftnnrlc a{\\chftn}{\\*\\footnote{\\chftn} f}"
                          "b{\\chftn}{\\*\\footnote\\ftnalt{\\chftn} "
                          "e}c{\\chftn}{\\*\\footnote{\\chftn} g}}")
            << QStringLiteral("a1 [1 f]bi [i e]c2 [2 g]");
        // A note whose mark is written text takes no automatic number, so the next automatic one
        // is still 1.
        QTest::newRow("a note with a mark of its own")
            << QByteArray("{\\rtf1 a*{\\*\\footnote * own}b{\\chftn}{\\*\\footnote{\\chftn} auto}}")
            << QStringLiteral("a* [* own]b1 [1 auto]");
        // \chftn and \footnote sit in one group, with the note's text in a nested group and line
        // breaks between words.
        QTest::newRow("as LibreOffice writes it")
            << QByteArray(
                   "{\\rtf1{\\loch\nBefore}{{\\super \\loch \\chftn{\\*\\footnote \\chftn\\pard"
                   "\\plain \\s24\\fs20{\\loch\n\\tab Note words here}\n}}\n}{\\loch\n after.}\n"
                   "\\par }")
            << QStringLiteral("Before1 [1\tNote words here] after.");
    }
    void footnoteNumbers() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QTextDocument d;
        QVERIFY(platform::rtf::read(rtf, d));
        QCOMPARE(d.toPlainText(), text);
    }

    // A SYMBOL field whose result is empty shows the character it names, in
    // its font; `family` is that character's, where the field makes one.
    void symbolFields_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        // In the RTF a doubled backslash is a literal one, so the field code reads \f "Symbol" \s
        // 10 and the result is empty.
        QTest::newRow("empty result")
            << QByteArray(
                   "{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\" \\\\s 10}{\\fldrslt }}")
            << QStringLiteral("a•b") << QStringLiteral("Symbol");
        QTest::newRow("no result")
            << QByteArray("{\\field{\\*\\fldinst SYMBOL 97 \\\\f \"Symbol\"}}")
            << QStringLiteral("aαb") << QStringLiteral("Symbol");
        // The character number may be hexadecimal: 0xB3 is 179.
        QTest::newRow("hexadecimal number")
            << QByteArray("{\\field{\\*\\fldinst SYMBOL 0xB3 \\\\f \"Symbol\"}{\\fldrslt }}")
            << QStringLiteral("a≥b") << QStringLiteral("Symbol");
        // 61623 is U+F0B7, the private form of the Symbol font's 0xB7.
        QTest::newRow("the Symbol font's private number")
            << QByteArray("{\\field{\\*\\fldinst SYMBOL 61623 \\\\f \"Symbol\"}{\\fldrslt }}")
            << QStringLiteral("a•b") << QStringLiteral("Symbol");
        // A symbol font not in the font table still maps 74 to U+F000 + 74 = U+F04A.
        QTest::newRow("a symbol font not in the table")
            << QByteArray("{\\field{\\*\\fldinst SYMBOL 74 \\\\f \"Wingdings\"}{\\fldrslt }}")
            << QStringLiteral("a\uF04Ab") << QStringLiteral("Wingdings");
        // "Arial Cyr" is \f3 with \fcharset204, so 200 is read through that font's code page.
        QTest::newRow("a font of the table, in its code page")
            << QByteArray("{\\field{\\*\\fldinst SYMBOL 200 \\\\f \"Arial Cyr\"}{\\fldrslt }}")
            << QStringLiteral("aИb") << QStringLiteral("Arial Cyr");
        QTest::newRow("Unicode") << QByteArray(
                                        "{\\field{\\*\\fldinst SYMBOL 8364 \\\\u}{\\fldrslt }}")
                                 << QStringLiteral("a€b") << QString();
        // \j takes the number as Shift-JIS: 33440 is 0x82A0.
        QTest::newRow("Shift-JIS")
            << QByteArray("{\\field{\\*\\fldinst SYMBOL 33440 \\\\j}{\\fldrslt }}")
            << QStringLiteral("aあb") << QString();
        // With no \f in the instruction, the field's current font \f1, the Symbol font, applies.
        QTest::newRow("the field's own font")
            << QByteArray("{\\f1{\\field{\\*\\fldinst SYMBOL 183}{\\fldrslt }}}")
            << QStringLiteral("a•b") << QStringLiteral("Symbol");
        // The instruction is split across groups; the pieces must be joined before "SYMBOL 176"
        // can be read.
        QTest::newRow("an instruction in pieces")
            << QByteArray("{\\field{\\*\\fldinst {\\rtlch SYMBOL }{\\rtlch 176 \\\\f \"Symbol\"}}"
                          "{\\fldrslt {}}}")
            << QStringLiteral("a°b") << QStringLiteral("Symbol");
        // A non-empty result shows as written, in the font it names itself.
        QTest::newRow("a result shows as it is")
            << QByteArray(
                   "{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}{\\fldrslt {\\f1 \\'b7}}}")
            << QStringLiteral("a•b") << QString();
        // Only SYMBOL fields make text out of an empty result.
        QTest::newRow("other empty fields show nothing")
            << QByteArray("{\\field{\\*\\fldinst PAGE}{\\fldrslt }}") << QStringLiteral("ab")
            << QString();
        QTest::newRow("other fields show their result")
            << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}")
            << QStringLiteral("alinkb") << QString();
    }
    void symbolFields() {
        QFETCH(QByteArray, field);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QTextDocument d;
        // Every field sits between "a" and "b" under \f0, so a symbol is the second character.
        QVERIFY(platform::rtf::read("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}"
                                    "{\\f3\\fcharset204 Arial Cyr;}}\\f0 a" +
                                        field + "b}",
                                    d));
        QCOMPARE(d.toPlainText(), text);
        if (!family.isEmpty()) {
            QTextCursor c(&d);
            // Position 2 gives the format of the character between a and b.
            c.setPosition(2);
            QCOMPARE(c.charFormat().fontFamilies().toStringList().value(0), family);
        }
    }

    // A paragraph takes the alignment in force at its \par, wherever its
    // text began and whatever group set it.
    void paragraphAlignment_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QList<Qt::Alignment>>("alignments");
        using A = QList<Qt::Alignment>;
        // \qc set inside a group applies to the paragraph whose \par is in that group; after the
        // group the alignment falls back.
        QTest::newRow("ends with its group")
            << QByteArray("{\\qc a\\par}b\\par") << A{Qt::AlignHCenter, Qt::AlignLeft};
        // \qc set after the text but before the \par still aligns the paragraph.
        QTest::newRow("set after a run")
            << QByteArray("a\\par b\\b c\\qc\\par") << A{Qt::AlignLeft, Qt::AlignHCenter};
        // \qc in a group that closed before the \par is gone by the time the \par comes.
        QTest::newRow("run in a group that set it")
            << QByteArray("a\\par {\\qc b}\\par") << A{Qt::AlignLeft, Qt::AlignLeft};
        // The \ql last in force at the \par wins over the earlier \qj.
        QTest::newRow("changed after a group's run")
            << QByteArray("a\\par \\qj b{\\b c}\\ql\\par") << A{Qt::AlignLeft, Qt::AlignLeft};
        // An alignment carries on to later paragraphs until \pard resets it.
        QTest::newRow("kept until \\pard") << QByteArray("\\qr a\\par b\\par\\pard c\\par")
                                           << A{Qt::AlignRight, Qt::AlignRight, Qt::AlignLeft};
    }
    void paragraphAlignment() {
        QFETCH(QByteArray, rtf);
        QFETCH(QList<Qt::Alignment>, alignments);
        QTextDocument d;
        QVERIFY(platform::rtf::read("{\\rtf1 " + rtf + "}", d));
        // The block count is checked first, so alignments[n] stays in range in the loop.
        QCOMPARE(d.blockCount(), alignments.size());
        int n = 0;
        for (QTextBlock b = d.begin(); b.isValid(); b = b.next(), ++n)
            QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, alignments[n]);
    }

    void colourZeroWithoutAnAutomaticEntry() {
        QTextDocument d;
        // The colour table has no empty first entry, so \cf0 is the first colour listed, red, and
        // \cf1 the second, blue. Only the colours are checked, not read's result.
        platform::rtf::read(
            "{\\rtf1{\\colortbl\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\cf0 x\\cf1 y}",
            d);
        QTextCursor c(&d);
        c.setPosition(1);
        QCOMPARE(c.charFormat().foreground().color(), QColor(255, 0, 0));
        c.setPosition(2);
        QCOMPARE(c.charFormat().foreground().color(), QColor(0, 0, 255));
    }

    void fontNamesSurviveOurOwnSave_data() {
        QTest::addColumn<QString>("family");
        QTest::newRow("Chinese") << QStringLiteral("宋体");
        QTest::newRow("accents") << QStringLiteral("Ünïcödé Sans");
        // Braces and a semicolon would end a font table entry unless the writer escapes them.
        QTest::newRow("braces and semicolons") << QStringLiteral("Odd {Name}; Two");
    }
    void fontNamesSurviveOurOwnSave() {
        QFETCH(QString, family);
        QTextDocument original;
        QTextCursor c(&original);
        QTextCharFormat f;
        f.setFontFamilies(QStringList{family});
        c.insertText(QStringLiteral("text"), f);
        QTextDocument back;
        // The document is written by this writer and read back, and the family of a character in
        // the middle must match exactly.
        platform::rtf::read(platform::rtf::write(original), back);
        QTextCursor r(&back);
        r.setPosition(2);
        QCOMPARE(r.charFormat().fontFamilies().toStringList().value(0), family);
    }

    void eachCharacterGetsItsOwnFallback() {
        QTextDocument d;
        d.setPlainText(QStringLiteral("é漢é €"));
        const QByteArray rtf = platform::rtf::write(d);
        // Each character gets its own fallback: é its byte, 漢 a '?', then é its byte again, so one
        // character's fallback does not carry over to the next.
        QVERIFY2(rtf.contains("\\u233\\'e9\\u28450?\\u233\\'e9 \\u8364\\'80"), rtf.constData());
    }

    void readsCommonWordProcessorOutput() {
        // Font, colour, style and info tables, a generator, an unknown optional destination, a \z
        // word, and a four-byte picture: only the body's text may come through. \bin4 and its
        // space delimiter take the next four bytes, "{}\z", as data.
        const QByteArray rtf =
            "{\\rtf1\\ansi\\deff0\\adeflang1025\n"
            "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}"
            "{\\f1\\fswiss\\fprq2\\fcharset0 Liberation Sans{\\*\\falt Arial};}}\n"
            "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\n"
            "{\\stylesheet{\\s0\\snext0 Normal;}}\n"
            "{\\info{\\creatim\\yr2026}{\\title Hidden}}\n"
            "{\\*\\generator Some Writer;}\\viewkind4\\uc1\n"
            "\\pard\\plain\\qc\\f1\\fs28 Centred {\\b bold}\\par\n"
            "\\pard\\plain\\f0\\fs24\\cf2 Red {\\i\\ul italic}\\tab x\\line y "
            "{\\*\\unknowndest skipped}\\bin4 {}\\z\\'e9\\u8364\\'80 end\\par\n"
            "{\\pict\\pngblip 89504e47}"
            "}";
        QTextDocument d;
        QVERIFY(platform::rtf::read(rtf, d));
        // toPlainText() gives a line break as "\n".
        QCOMPARE(d.toPlainText(), QStringLiteral("Centred bold\nRed italic\tx\ny é€ end"));
        // \qc applies to the first paragraph.
        const QTextBlock first = d.firstBlock();
        QVERIFY(first.blockFormat().alignment() & Qt::AlignHCenter);
        QTextCursor c(&d);
        // Position 10 gives the format of character 9, inside "bold": \b, family \f1 and \fs28,
        // that is 28 half points or 14 points.
        c.setPosition(10);
        QVERIFY(c.charFormat().fontWeight() >= QFont::DemiBold);
        QCOMPARE(c.charFormat().fontFamilies().toStringList().value(0),
                 QStringLiteral("Liberation Sans"));
        QCOMPARE(c.charFormat().fontPointSize(), 14.0);
        // Two characters into the second paragraph is the 'e' of "Red", coloured by \cf2, the
        // third entry because the table starts with an empty one.
        c.setPosition(first.next().position() + 2);
        QCOMPARE(c.charFormat().foreground().color(), QColor(255, 0, 0));
        c.setPosition(first.next().position() + 6);
        QVERIFY(c.charFormat().fontItalic() && c.charFormat().fontUnderline());
    }

    void refusesWhatIsNoRtf() {
        QTextDocument d;
        // Input that does not start as RTF, even empty input, is refused, and the document stays
        // empty.
        QVERIFY(!platform::rtf::read("plain text", d));
        QVERIFY(!platform::rtf::read("", d));
        QVERIFY(d.isEmpty());
    }

    // Each row at its full size and at a quarter of it (the same
    // construct a quarter as often): a reading that grows with the square
    // of the input, or hangs, takes far more than four times as long. A
    // row of fixed size is held against an ordinary document as long.
    void hostileInput_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("linear");
        // scaled adds a row with the construct at four times its base size and at its base size,
        // so the slot compares work on n = 4 against n = 1.
        const auto scaled = [](const char* name, const std::function<QByteArray(int)>& sized) {
            QTest::newRow(name) << sized(4) << sized(1);
        };
        // fixed pads an ordinary document of repeated "word and word\par " to at least the input's
        // length, so a hostile row of fixed size is held against ordinary text of about the same
        // size.
        const auto fixed = [](const char* name, const QByteArray& data) {
            QByteArray ordinary = "{\\rtf1 ";
            while (ordinary.size() < data.size())
                ordinary += "word and word\\par ";
            QTest::newRow(name) << data << ordinary + "}";
        };
        // 50,000 times n opening braces, never closed.
        scaled("deep nesting",
               [](int n) { return QByteArray("{\\rtf1 ") + QByteArray(50000 * n, '{') + "x"; });
        // More closing braces than opening ones, with text after them.
        fixed("unbalanced closing", "{\\rtf1 a}}}}}} b");
        // \bin with a count far past the input and past 32 bits.
        fixed("huge bin", "{\\rtf1 \\bin999999999999 x}");
        fixed("negative bin", "{\\rtf1 \\bin-5 x}");
        // \' at the very end of the input, with no hex digits after it.
        fixed("cut hex", "{\\rtf1 \\'");
        fixed("bad hex", "{\\rtf1 \\'zz}");
        fixed("huge unicode", "{\\rtf1 \\u99999999999 \\u-99999 x}");
        // A control word of 25,000 times n letters.
        scaled("long word",
               [](int n) { return QByteArray("{\\rtf1 \\") + QByteArray(25000 * n, 'a') + " x}"; });
        // A parameter of 2,500 times n nines, far past any integer type.
        scaled("long number",
               [](int n) { return QByteArray("{\\rtf1 \\fs") + QByteArray(2500 * n, '9') + " x}"; });
        fixed("trailing backslash", "{\\rtf1 x\\");
        // Colour values out of range and \cf indices both past the table and below zero.
        fixed("colour table overrun", "{\\rtf1{\\colortbl;\\red999;}\\cf99999 x\\cf-1 y}");
        fixed("uc skips everything", "{\\rtf1\\uc16 \\u65 abc\\par}");
        // Labels the reader makes up are no licence to outgrow the data.
        scaled("a row of many cells, again and again", [](int n) {
            // 1,000 edges are defined once, and each of the 5,000 times n rows holds only one
            // \cell, leaving 999 edges without a cell in every row.
            QByteArray rtf = "{\\rtf1 \\trowd";
            for (int i = 1; i <= 1000; ++i)
                rtf += "\\cellx" + QByteArray::number(i * 20);
            return rtf + "\\pard\\intbl" + QByteArray("\\cell\\row").repeated(5000 * n) + "}";
        });
        // Each row's two edges, i times 7 and 60000 minus i times 11, are new, so a grid of every
        // row's edges grows with each row: 3,000 rows at n = 4 give 6,000 distinct edges.
        scaled("rows of ever new edges", [](int n) {
            QByteArray rtf = "{\\rtf1 ";
            for (int i = 1; i <= 750 * n; ++i)
                rtf += "\\trowd\\cellx" + QByteArray::number(i * 7) + "\\cellx" +
                       QByteArray::number(60000 - i * 11) + "\\pard\\intbl a\\cell b\\cell\\row";
            return rtf + "}";
        });
        // \itap asks for a nesting depth of 100,000 for a single paragraph.
        fixed("tables nested deeper than any document",
              "{\\rtf1 \\pard\\intbl\\itap100000 x\\nestcell y\\cell\\row}");
        // The level text's first byte, \'ff, gives a label of 255 characters, all 'x', so each
        // \par of four bytes would draw a label far longer than itself.
        scaled("long list labels on short paragraphs", [](int n) {
            return "{\\rtf1{\\*\\listtable{\\list{\\listlevel{\\leveltext\\'ff" + QByteArray(255, 'x') +
                   ";}{\\levelnumbers;}}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1"
                   "\\ls1}}\\ls1 " +
                   QByteArray("\\par").repeated(5000 * n) + "}";
        });
    }
    void hostileInput() {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, linear);
        // The reference is timed first on a document of its own, then the hostile input, each
        // through cpuMsOf.
        const double linearMs = cpuMsOf([&] {
            QTextDocument d;
            platform::rtf::read(linear, d);
        });
        QTextDocument d;
        const double workMs = cpuMsOf([&] { platform::rtf::read(data, d); });
        QVERIFY2(withinLinear(workMs, linearMs), qPrintable(workSaid(workMs, linearMs)));
        // Beyond time, what was read must keep the bounds checkReadBack tests.
        checkReadBack(data, d);
    }

    // Pictures of every kind show at the size the file asks, as the
    // picture drawn, and are written back as pictures a word processor
    // shows: in the file's own bytes where they are kept.
    void pictures_data() {
        QTest::addColumn<QByteArray>("pict");
        QTest::addColumn<QSizeF>("shown");     // on the page, in pixels
        QTest::addColumn<QImage>("picture");   // what it shows; none for a box of its size
        QTest::addColumn<QByteArray>("kind");  // the word it is written back with
        QTest::addColumn<QByteArray>("bytes"); // its bytes written back; none when made anew
        // 40 by 30 pixels. PNG keeps every pixel; a JPEG row is compared against Qt's own decoding
        // of the same lossy bytes.
        const QImage image = drawn(QSize(40, 30));
        const QByteArray png = encoded(image, "PNG");
        const QByteArray jpeg = encoded(image, "JPEG");
        // The length 42 is given explicitly, so a zero byte inside the literal stays part of the
        // data.
        const QByteArray metafile("\x01\x00\x00\x00 a drawing's records, never read here", 42);
        const auto number = [](qsizetype n) { return QByteArray::number(n); };
        // \picwgoal1200 twips is 1200 / 15 = 80 pixels at 96 per inch, halved by \picscalex50 to
        // 40; \pichgoal900 is 60, doubled by \picscaley200 to 120.
        QTest::newRow("PNG at its goal size, scaled")
            << "{\\pict\\picw40\\pich30\\picwgoal1200\\pichgoal900\\picscalex50\\picscaley200"
               "\\pngblip " +
                   hexOf(png) + "}"
            << QSizeF(40, 120) << image << QByteArray("pngblip") << png;
        // Line breaks around the hex digits are skipped, and without size words the picture's own
        // 40 by 30 pixels apply.
        QTest::newRow("JPEG at its own size")
            << "{\\pict\\jpegblip\n" + hexOf(jpeg) + "\n}" << QSizeF(40, 30)
            << QImage::fromData(jpeg, "JPEG") << QByteArray("jpegblip") << jpeg;
        // \picwgoal600 and \pichgoal450 are 40 and 30 pixels. A bitmap is written back as a PNG
        // made anew, so there are no original bytes to look for.
        QTest::newRow("device-independent bitmap, kept as PNG")
            << "{\\pict\\dibitmap0\\picw40\\pich30\\picwgoal600\\pichgoal450 " + hexOf(dib(image)) +
                   "}"
            << QSizeF(40, 30) << image << QByteArray("pngblip") << QByteArray();
        int widthBytes = 0;
        const QByteArray bits = deviceBits(image, &widthBytes);
        // \wbitmap0 with 24 bits a pixel, one plane, and the row width from deviceBits, 120 bytes
        // for 40 pixels.
        QTest::newRow("device-dependent bitmap, kept as PNG")
            << "{\\pict\\wbitmap0\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes" + number(widthBytes) +
                   "\\picw40\\pich30 " + hexOf(bits) + "}"
            << QSizeF(40, 30) << image << QByteArray("pngblip") << QByteArray();
        // \picw2540 hundredths of a millimetre is 25.4 mm, one inch, so 96 pixels; \pich1270 is
        // half of that, 48. The metafile is not drawn, so the image is a box of that size.
        QTest::newRow("enhanced metafile, a box of its size in hundredths of a millimetre")
            << "{\\pict\\emfblip\\picw2540\\pich1270 " + hexOf(metafile) + "}" << QSizeF(96, 48)
            << QImage() << QByteArray("emfblip") << metafile;
        // At 15 twips a pixel, the goal sizes 750 and 300 give 50 by 20 pixels, overriding \picw
        // and \pich.
        QTest::newRow("Windows metafile at its goal size")
            << "{\\pict\\wmetafile8\\picw1000\\pich1000\\picwgoal750\\pichgoal300 " +
                   hexOf(metafile) + "}"
            << QSizeF(50, 20) << QImage() << QByteArray("wmetafile8") << metafile;
        // \shppict holds the picture to keep; the copy in \nonshppict must not add a second one.
        QTest::newRow("a shape's picture, not its copy for older readers")
            << "{\\*\\shppict{\\pict\\pngblip " + hexOf(png) +
                   "}}{\\nonshppict{\\pict\\wmetafile8 " + hexOf(metafile) + "}}"
            << QSizeF(40, 30) << image << QByteArray("pngblip") << png;
        // \bin followed by the PNG's own byte count and a space carries the raw bytes instead of
        // hex.
        QTest::newRow("binary data")
            << "{\\pict\\pngblip\\bin" + number(png.size()) + " " + png + "}" << QSizeF(40, 30)
            << image << QByteArray("pngblip") << png;
        // A floating shape's picture, in its pib property, is placed at the anchor. The \shprslt
        // copy is not read too, so there is one picture.
        QTest::newRow("a floating picture, where it is anchored")
            << "{\\shp{\\*\\shpinst\\shpleft100{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv "
               "{\\pict\\pngblip " +
                   hexOf(png) + "}}}}{\\shprslt{\\pict\\pngblip " + hexOf(png) + "}}}"
            << QSizeF(40, 30) << image << QByteArray("pngblip") << png;
    }
    void pictures() {
        QFETCH(QByteArray, pict);
        QFETCH(QSizeF, shown);
        QFETCH(QImage, picture);
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, bytes);
        QTextDocument d;
        // The picture stands between "before" and "after" as one object replacement character.
        QVERIFY(platform::rtf::read("{\\rtf1\\ansi before " + pict + " after\\par}", d));
        QCOMPARE(d.toPlainText(), QStringLiteral("before \uFFFC after"));
        // The same check runs on the read document and again after writing it and reading it back.
        const auto check = [&](const QTextDocument& doc) {
            const QList<QTextImageFormat> pictures = picturesIn(doc);
            QCOMPARE(pictures.size(), 1);
            // Width and height are compared within 0.01 pixel, and the failure message gives the
            // size found.
            QVERIFY2(
                qAbs(pictures[0].width() - shown.width()) < 0.01 &&
                    qAbs(pictures[0].height() - shown.height()) < 0.01,
                qPrintable(
                    QStringLiteral("%1 x %2").arg(pictures[0].width()).arg(pictures[0].height())));
            const QImage image = imageOf(doc, pictures[0]);
            // Metafile rows expect a box of the shown size; the others compare every pixel as
            // RGB32.
            if (picture.isNull())
                QCOMPARE(image.size(), shown.toSize());
            else
                QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
                         picture.convertToFormat(QImage::Format_RGB32));
        };
        check(d);
        // A failing QCOMPARE inside the lambda returns only from the lambda, so the failure is
        // checked here before going on.
        if (QTest::currentTestFailed())
            return;
        const QByteArray written = platform::rtf::write(d);
        // The writer puts a line break right after the word naming the kind.
        QVERIFY2(written.contains("\\" + kind + "\n"), written.left(400).constData());
        // Rows that keep the file's own bytes must find them whole, as hex, in the written RTF
        // with its line breaks removed.
        if (!bytes.isEmpty())
            QVERIFY(joined(written).contains(hexOf(bytes)));
        QTextDocument again;
        QVERIFY(platform::rtf::read(written, again));
        check(again);
    }

    // A picture that cannot be kept is dropped, the rest of the document
    // read, and the drop noted; none takes long.
    void hostilePictures_data() {
        QTest::addColumn<QByteArray>("pict");
        const QByteArray png = encoded(drawn(QSize(40, 30)), "PNG");
        // A PNG header claiming 8000 by 8000 pixels, with almost no data after it.
        QTest::newRow("a decompression bomb")
            << "{\\pict\\pngblip " + hexOf(pngClaiming(8000, 8000)) + "}";
        // 100,000 pixels wide, wider than any picture the reader keeps.
        QTest::newRow("larger than any picture")
            << "{\\pict\\pngblip " + hexOf(pngClaiming(100000, 10)) + "}";
        // 101 hex digits: an odd count, cut off in the middle of a byte.
        QTest::newRow("hex cut short") << "{\\pict\\pngblip " + hexOf(png).left(101) + "}";
        // "zz" inserted at digit 40 is not hex.
        QTest::newRow("no hex") << "{\\pict\\pngblip " + hexOf(png).insert(40, "zz") + "}";
        // \pict with no word naming the format.
        QTest::newRow("no kind named") << "{\\pict " + hexOf(png) + "}";
        // 4,096 'a' digits make 2,048 bytes that are not a PNG.
        QTest::newRow("no PNG at all")
            << QByteArray("{\\pict\\pngblip ") + QByteArray(4096, 'a') + "}";
        // Two bytes followed by a four-byte header repeated 500 times, 2,002 bytes in all, so a
        // decoder meets scan after scan with nothing in between.
        QByteArray scans("\xFF\xD8", 2);
        for (int i = 0; i < 500; ++i)
            scans += QByteArray("\xFF\xDA\x00\x02", 4);
        QTest::newRow("a JPEG of endless scans") << "{\\pict\\jpegblip " + hexOf(scans) + "}";
        // A \bin count of 2^31, one past the largest signed 32-bit value, with only 64 bytes left
        // and no closing braces.
        QTest::newRow("a \\bin of 2^31 bytes, past the file's end")
            << "{\\pict\\pngblip\\bin2147483648 " + png.left(64);
    }
    void hostilePictures() {
        QFETCH(QByteArray, pict);
        const QByteArray rtf = "{\\rtf1 before " + pict + " after\\par}";
        // Against an ordinary picture of a million pixels, decoded whole.
        static const QByteArray ordinary = "{\\rtf1 before {\\pict\\pngblip " +
                                           hexOf(encoded(drawn(QSize(1000, 1000)), "PNG")) +
                                           "} after\\par}";
        // The reference decodes a PNG of a million pixels in full, and no hostile picture may cost
        // more than linear time against it.
        const double linearMs = cpuMsOf([&] {
            QTextDocument d;
            platform::rtf::read(ordinary, d);
        });
        QTextDocument d;
        bool read = false;
        const double workMs = cpuMsOf([&] { read = platform::rtf::read(rtf, d); });
        // Reading succeeds although the picture is dropped.
        QVERIFY(read);
        QVERIFY2(withinLinear(workMs, linearMs), qPrintable(workSaid(workMs, linearMs)));
        QVERIFY(d.toPlainText().startsWith("before"));
        // In a \bin row the rest of the input is taken as data, so "after" is checked only for the
        // other rows.
        if (!pict.contains("\\bin"))
            QVERIFY(d.toPlainText().endsWith("after"));
        QVERIFY(picturesIn(d).isEmpty());
        // The drop must be noted as Pictures in unkeptKinds.
        QVERIFY(platform::rtf::unkeptKinds(d).testFlag(platform::rtf::Unkept::Pictures));
        checkReadBack(rtf, d);
    }

    // Pictures take no more memory than the reader is given, each counting
    // its decoded size: those past it are dropped.
    void picturesKeepWithinTheirMemory() {
        const QByteArray pict =
            "{\\pict\\pngblip " + hexOf(encoded(drawn(QSize(100, 100)), "PNG")) + "}";
        const QByteArray rtf = "{\\rtf1 a" + pict + "b" + pict + "c}";
        QTextDocument roomy, tight;
        // With no limit given, both pictures are kept.
        QVERIFY(platform::rtf::read(rtf, roomy));
        QCOMPARE(picturesIn(roomy).size(), 2);
        // Room for one picture of 100 x 100 pixels, 4 bytes each, and its bytes.
        QVERIFY(platform::rtf::read(rtf, tight, {}, 100 * 100 * 4 + pict.size()));
        // The budget passed as read's fourth argument fits the first picture, 40,000 decoded bytes
        // plus its RTF text, but not the second. The dropped picture leaves nothing in its place,
        // so the text is a, one picture, b, c.
        QCOMPARE(picturesIn(tight).size(), 1);
        QCOMPARE(tight.toPlainText(), QStringLiteral("a\uFFFCbc"));
        QVERIFY(platform::rtf::unkeptKinds(tight).testFlag(platform::rtf::Unkept::Pictures));
    }

    // Half a gigabyte of a picture's hex digits: the picture is refused
    // once longer than a document's picture may be, without its data
    // held, and the rest is read.
    void longPictureDataIsNotHeld() {
        // Peak memory can be measured only where resetPeakMemory works; elsewhere the slot is
        // skipped.
        if (!resetPeakMemory())
            QSKIP("the system does not reset the peak of a process's memory");
        // 500 MiB of hex digits.
        constexpr qsizetype Digits = qsizetype(500) << 20;
        // 66 hex digits are the forged PNG's first 33 bytes: the 8-byte signature and the 25-byte
        // header chunk (4 length, 4 type, 13 data, 4 CRC). The 'a's after them are valid hex, so
        // only the picture's length can stop it.
        QByteArray rtf = "{\\rtf1 before{\\pict\\pngblip " + hexOf(pngClaiming(10, 10)).left(66);
        // Reserving first keeps the input from being reallocated as it grows.
        rtf.reserve(Digits + 100);
        rtf.append(Digits, 'a');
        rtf += "} after}";
        QTextDocument d;
        // The peak is reset after the input is built, so its own 500 MiB do not count.
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemory();
        QVERIFY(platform::rtf::read(rtf, d));
        const qint64 taken = peakMemory() - before;
        QCOMPARE(d.toPlainText(), QStringLiteral("before after"));
        QVERIFY(picturesIn(d).isEmpty());
        // The read may raise the peak by less than 96 MiB, a fraction of the digits' size.
        QVERIFY2(taken < (qint64(96) << 20), qPrintable(QString::number(taken >> 20) + " MiB"));
    }

    // Tables become Qt's, on a grid of every row's edges; a save writes
    // them back with the edges the file gave its cells, and reading that
    // makes the same tables.
    void tables_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("tables");
        // Each row gives a body and the describeFrame string expected both after reading and after
        // writing and reading again.
        QTest::newRow("rows defined before their cells")
            << QByteArray("\\trowd\\cellx1000\\cellx2000\\pard\\intbl A1\\cell B1\\cell\\row"
                          "\\trowd\\cellx1000\\cellx2000\\pard\\intbl A2\\cell B2\\cell\\row"
                          "\\pard after\\par")
            << QStringLiteral("[A1|B1/A2|B2] after");
        // A \trowd placed after the row's cells, in a group together with the \row, still defines
        // that row.
        QTest::newRow("a row defined again after its cells")
            << QByteArray("\\trowd\\cellx1000\\cellx2000\\pard\\intbl A1\\cell B1\\cell"
                          "\\pard\\intbl{\\trowd\\cellx1000\\cellx2000\\row}\\pard after\\par")
            << QStringLiteral("[A1|B1] after");
        // A row without its own \trowd reuses the last definition.
        QTest::newRow("a row without a definition takes the one before")
            << QByteArray("\\trowd\\cellx1000\\cellx2000\\pard\\intbl A1\\cell B1\\cell\\row"
                          "\\pard\\intbl A2\\cell B2\\cell\\row")
            << QStringLiteral("[A1|B1/A2|B2]");
        // The second row's edge 3000 skips 2000, so E spans two grid columns.
        QTest::newRow("a cell across the columns of the row above")
            << QByteArray(
                   "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl A\\cell B\\cell C"
                   "\\cell\\row\\trowd\\cellx1000\\cellx3000\\pard\\intbl D\\cell E\\cell\\row")
            << QStringLiteral("[A|B|C/D|E{1x2}]");
        // The edges of both rows, 1000, 2000 and 3000, make a three-column grid, so A and D each
        // span two columns.
        QTest::newRow("an edge the row above lacks")
            << QByteArray("\\trowd\\cellx2000\\cellx3000\\pard\\intbl A\\cell B\\cell\\row"
                          "\\trowd\\cellx1000\\cellx3000\\pard\\intbl C\\cell D\\cell\\row")
            << QStringLiteral("[A{1x2}|B/C|D{1x2}]");
        // \clmgf starts a horizontal merge that \clmrg continues; the merged cell's empty \cell
        // adds no cell of its own.
        QTest::newRow("cells merged across")
            << QByteArray("\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000"
                          "\\pard\\intbl A\\cell\\cell B\\cell\\row\\trowd\\cellx1000\\cellx2000"
                          "\\cellx3000\\pard\\intbl C\\cell D\\cell E\\cell\\row")
            << QStringLiteral("[A{1x2}|B/C|D|E]");
        // \clvmgf starts a vertical merge, which \clvmrg continues in the row below.
        QTest::newRow("cells merged down")
            << QByteArray("\\trowd\\clvmgf\\cellx1000\\cellx2000\\pard\\intbl A\\cell B\\cell\\row"
                          "\\trowd\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl\\cell C\\cell\\row")
            << QStringLiteral("[A{2x1}|B/C]");
        // A row with fewer edges is padded with a filler cell.
        QTest::newRow("a shorter row")
            << QByteArray("\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell B\\cell\\row"
                          "\\trowd\\cellx1000\\pard\\intbl C\\cell\\row")
            << QStringLiteral("[A|B/C|~]");
        // \itap2 paragraphs ending in \nestcell and \nestrow make a table inside the second cell,
        // ahead of that cell's paragraph "under".
        QTest::newRow("a table in a cell")
            << QByteArray("\\trowd\\cellx3000\\cellx6000\\pard\\intbl A\\cell"
                          "\\pard\\intbl\\itap2 n1\\nestcell n2\\nestcell{\\*\\nesttableprops"
                          "\\trowd\\cellx1500\\cellx3000\\nestrow}{\\nonesttables\\par}"
                          "\\pard\\intbl\\itap2 n3\\nestcell n4\\nestcell{\\*\\nesttableprops"
                          "\\trowd\\cellx1500\\cellx3000\\nestrow}{\\nonesttables\\par}"
                          "\\pard\\intbl under\\cell\\row")
            << QStringLiteral("[A|[n1|n2/n3|n4] under]");
        // Each nested row has its own definition after its cells, one edge at 3000 and then two at
        // 1500 and 3000, so "wide" spans both columns.
        QTest::newRow("nested rows defined after their cells, each its own")
            << QByteArray(
                   "\\trowd\\cellx6000\\pard\\intbl\\itap2 wide\\nestcell{\\*\\nesttableprops"
                   "\\trowd\\cellx3000\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\itap2 a"
                   "\\nestcell b\\nestcell{\\*\\nesttableprops\\trowd\\cellx1500\\cellx3000"
                   "\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\cell\\row")
            << QStringLiteral("[[wide{1x2}/a|b]]");
        // After \trowd, \cell makes table cells even without \intbl.
        QTest::newRow("cells without \\intbl after a row's definition")
            << QByteArray("\\trowd\\cellx1000\\cellx2000 A\\cell B\\cell\\row\\pard after\\par")
            << QStringLiteral("[A|B] after");
        // A \par inside a cell starts a second paragraph in the same cell.
        QTest::newRow("paragraphs in a cell")
            << QByteArray("\\trowd\\cellx2000\\pard\\intbl one\\par two\\cell\\row")
            << QStringLiteral("[one two]");
        // A paragraph between rows separates them into two tables.
        QTest::newRow("two tables, a paragraph apart")
            << QByteArray("\\trowd\\cellx1000\\pard\\intbl A\\cell\\row\\pard between\\par"
                          "\\trowd\\cellx2000\\pard\\intbl B\\cell\\row")
            << QStringLiteral("[A] between [B]");
        // \listtext labels inside a cell stay as text in that cell.
        QTest::newRow("a list in a cell")
            << QByteArray("\\trowd\\cellx2000\\pard\\intbl{\\listtext\\pard\\plain 1.\\tab}x\\par"
                          "{\\listtext\\pard\\plain 2.\\tab}y\\cell\\row")
            << QStringLiteral("[1.\tx 2.\ty]");
    }
    void tables() {
        QFETCH(QByteArray, body);
        QFETCH(QString, tables);
        QTextDocument d;
        QVERIFY(platform::rtf::read("{\\rtf1\\ansi " + body + "}", d));
        // The table is read, then written and read again, and both must give the same description.
        QCOMPARE(describeFrame(d.rootFrame()), tables);
        const QByteArray written = platform::rtf::write(d);
        QTextDocument again;
        QVERIFY(platform::rtf::read(written, again));
        QCOMPARE(describeFrame(again.rootFrame()), tables);
        // Every \cellx edge of the input, captured with its number, must appear in the output.
        static const QRegularExpression edge(QStringLiteral("\\\\cellx\\d+"));
        for (const auto& m : edge.globalMatch(QString::fromLatin1(body)))
            QVERIFY2(written.contains(m.captured().toLatin1()), written.constData());
    }

    // Tables nested past the deepest kept show their cells in the deepest
    // one, every word of them; a table may be nested as deep as kept.
    void deepTablesAreFlattened_data() {
        QTest::addColumn<int>("depth");
        // DeepestTable comes from the reader: depth is tested at it, one past it, and at 40.
        QTest::newRow("as deep as kept") << platform::rtf::DeepestTable;
        QTest::newRow("a level deeper") << platform::rtf::DeepestTable + 1;
        QTest::newRow("forty deep") << 40;
    }
    void deepTablesAreFlattened() {
        QFETCH(int, depth);
        QTextDocument d;
        QVERIFY(
            platform::rtf::read("{\\rtf1\\ansi " + nestedTables(depth) + "\\pard after\\par}", d));
        // Nesting is cut at DeepestTable, yet every cell's "a<level>" and "b<level>" must still
        // appear, each ending its own paragraph.
        QCOMPARE(tableDepth(d.rootFrame()), std::min(depth, platform::rtf::DeepestTable));
        const QString text = d.toPlainText();
        for (int level = 1; level <= depth; ++level)
            for (const char* cell : {"a", "b"})
                QVERIFY2(
                    text.contains(QStringLiteral("%1%2\n").arg(QLatin1String(cell)).arg(level)),
                    qPrintable(QStringLiteral("%1%2").arg(QLatin1String(cell)).arg(level)));
        // The paragraph after the tables must be read too.
        QVERIFY(text.endsWith(QStringLiteral("after")));
    }

    // Qt lays nested tables out in time that about doubles with each level:
    // the tables of any document lay out in time linear in their cells,
    // held against as many tables nested two deep.
    void deepTablesLayOutInLinearTime_data() {
        QTest::addColumn<int>("depth");
        QTest::newRow("twenty deep") << 20;
        QTest::newRow("forty deep") << 40;
    }
    void deepTablesLayOutInLinearTime() {
        QFETCH(int, depth);
        // Reads the body, lays it out, and checks that the paragraph before the last one has a
        // height, which shows the layout reached it.
        const auto layOut = [](const QByteArray& body) {
            QTextDocument d;
            QVERIFY(platform::rtf::read("{\\rtf1\\ansi " + body + "\\pard after\\par}", d));
            // The page is 800 wide and tall enough for everything; asking for documentSize makes
            // the layout run.
            d.setPageSize(QSizeF(800, 1e6));
            d.documentLayout()->documentSize();
            QVERIFY(d.documentLayout()->blockBoundingRect(d.lastBlock().previous()).height() > 0);
        };
        // The reference is depth copies of a table nested two deep, each with its leading
        // paragraphs, all laid out with no deep nesting.
        QByteArray flat;
        for (int level = 1; level <= depth; ++level)
            flat += nestedTables(2);
        const double linearMs = cpuMsOf([&] { layOut(flat); });
        const double workMs = cpuMsOf([&] { layOut(nestedTables(depth)); });
        QVERIFY2(withinLinear(workMs, linearMs), qPrintable(workSaid(workMs, linearMs)));
    }

    // Qt lays a table out whole, in one turn: a long table of rows alike
    // shows in parts, each ending once it holds 250 cells, one after the
    // other, and is written back as the one table it was, every row in
    // order; a cell merged down across the place a part would end keeps its
    // merge.
    void longTablesShowInParts_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("two columns") << 2 << 3000;
        QTest::newRow("fifty columns") << 50 << 100;
        QTest::newRow("rows of three hundred cells") << 300 << 10;
    }
    void longTablesShowInParts() {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QByteArray edges;
        for (int c = 1; c <= columns; ++c)
            edges += "\\cellx" + QByteArray::number(10000 + c * 30);
        const QByteArray definition = "\\trowd" + edges;
        // A row's first cell is "r<number>", followed by columns - 1 cells of "c".
        const QByteArray others = QByteArray(" c\\cell ").repeated(columns - 1) + "\\row ";
        // What a document has before its text (here a group the reader
        // skips): the reader makes no more than what it has read pays for.
        QByteArray body = "{\\*\\generator " + QByteArray(20000, 'x') + ";}before\\par ";
        // Each row is written as its definition, its first cell, then the others.
        for (int r = 0; r < rows; ++r)
            body += definition + "\\pard\\intbl r" + QByteArray::number(r) + "\\cell " + others;
        // A first cell merged down over where a part would end.
        const int merged = 250 / columns + 1;
        // merged is 250 / columns + 1 continuation rows: 126 for two columns, 6 for fifty and 1
        // for three hundred, so the merge crosses the 250-cell mark. Its first row, marked
        // \clvmgf, holds "top".
        body += "\\trowd\\clvmgf" + edges + "\\pard\\intbl top\\cell " + others +
                ("\\trowd\\clvmrg" + edges + "\\pard\\intbl\\cell " + others).repeated(merged);
        QTextDocument d;
        QVERIFY(platform::rtf::read("{\\rtf1\\ansi " + body + "\\pard after\\par}", d));
        qint64 parts = 0;
        // Every child frame of the root must be a table part, under 250 cells plus room for the
        // merged block: for two columns that is 250 + 2 × 127 = 504.
        for (QTextFrame* frame : d.rootFrame()->childFrames()) {
            auto* table = qobject_cast<QTextTable*>(frame);
            QVERIFY(table);
            const qint64 cells = qint64(table->rows()) * table->columns();
            QVERIFY2(cells < 250 + qint64(columns) * (merged + 1),
                     qPrintable(QString::number(cells)));
            ++parts;
        }
        // At least rows × columns / (250 + columns) parts: 6,000 / 252, that is 23, for two
        // columns.
        QVERIFY(parts >= qint64(rows) * columns / (250 + columns));
        // Every row, in order.
        const QString text = d.toPlainText();
        qsizetype at = 0;
        for (int r = 0; r < rows; ++r) {
            // Each row's first cell, "r<n>" ending its paragraph, is searched for after the
            // previous one, which proves the rows are in order.
            at = text.indexOf(QStringLiteral("r%1\n").arg(r), at);
            QVERIFY2(at >= 0, qPrintable(QString::number(r)));
        }
        QTextCursor top = d.find(QStringLiteral("top"));
        QVERIFY(top.currentTable());
        // The merged cell spans its own row and every merged row, merged + 1, in one part.
        QCOMPARE(top.currentTable()->cellAt(top.position()).rowSpan(), merged + 1);
        const QByteArray written = platform::rtf::write(d);
        QCOMPARE(written.count("\\par\n"), 2); // before and after, none between the parts
        // One \row per written row: every data row, plus the merged block's first row and its
        // merged rows.
        QCOMPARE(written.count("\\row"), rows + merged + 1);
        at = 0;
        for (int r = 0; r < rows; ++r) {
            // The writer closes a cell's text group before "\cell", and each first cell is found
            // in order.
            at = written.indexOf(" r" + QByteArray::number(r) + "}\\cell ", at);
            QVERIFY2(at >= 0, qPrintable(QString::number(r)));
        }
    }

    // A cell's paragraphs keep their format, and a picture in a cell stays.
    void cellsKeepTheirParagraphsAndPictures() {
        const QByteArray png = encoded(drawn(QSize(12, 8)), "PNG");
        // Two cells: a centred paragraph, and a right-aligned picture of 12 by 8 pixels.
        const QByteArray rtf = "{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\pard\\intbl\\qc "
                               "centred\\cell\\pard\\intbl\\qr {\\pict\\pngblip " +
                               hexOf(png) + "}\\cell\\row\\pard after\\par}";
        const auto check = [](const QTextDocument& doc) {
            // The table is the root frame's first child; value(0) gives null when there is none,
            // which QVERIFY catches.
            auto* table = qobject_cast<QTextTable*>(doc.rootFrame()->childFrames().value(0));
            QVERIFY(table);
            // firstCursorPosition().block() is each cell's first paragraph.
            const QTextBlock centred = table->cellAt(0, 0).firstCursorPosition().block();
            const QTextBlock right = table->cellAt(0, 1).firstCursorPosition().block();
            QCOMPARE(centred.text(), QStringLiteral("centred"));
            QVERIFY(centred.blockFormat().alignment() & Qt::AlignHCenter);
            QCOMPARE(right.text(), QStringLiteral("\uFFFC"));
            QVERIFY(right.blockFormat().alignment() & Qt::AlignRight);
            // The cell's picture is the only one in the document, so the first from picturesIn is
            // it.
            QCOMPARE(imageOf(doc, picturesIn(doc).value(0)).size(), QSize(12, 8));
        };
        QTextDocument d, again;
        QVERIFY(platform::rtf::read(rtf, d));
        check(d);
        QVERIFY(platform::rtf::read(platform::rtf::write(d), again));
        check(again);
    }

    // Links keep their targets, show as links, and are written back as
    // fields.
    void links_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("target");
        QTest::newRow("a web address")
            << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://example.org/a?b=1\"}"
                          "{\\fldrslt {\\ul\\cf1 the site}}}")
            << QStringLiteral("https://example.org/a?b=1");
        // \l names a place in the document, kept as a target that starts with "#".
        QTest::newRow("a place in the document")
            << QByteArray("{\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt the site}}")
            << QStringLiteral("#part2");
        // The instruction sits in a group of its own, and a tip after \o does not change the
        // target.
        QTest::newRow("with a tip")
            << QByteArray("{\\field{\\*\\fldinst {HYPERLINK \"mailto:a@b.test\" \\\\o \"say hi\"}}"
                          "{\\fldrslt the site}}")
            << QStringLiteral("mailto:a@b.test");
        // A route or a search: far past a kilobyte, kept whole.
        const QByteArray route = "https://maps.example.org/dir/" + QByteArray(100'000, '9');
        // The target is compared against the same bytes it was built from, so any cut in the
        // middle shows.
        QTest::newRow("an address of 100,000 characters")
            << "{\\field{\\*\\fldinst HYPERLINK \"" + route + "\"}{\\fldrslt the site}}"
            << QString::fromLatin1(route);
    }
    void links() {
        QFETCH(QByteArray, field);
        QFETCH(QString, target);
        const auto check = [&](const QTextDocument& doc) {
            // Every row reads as the same text, and only the target differs.
            QCOMPARE(doc.toPlainText(), QStringLiteral("see the site. Done"));
            QString linked;
            // Only the first block's fragments are walked, as the whole text is one paragraph.
            for (auto it = doc.begin().begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isAnchor()) {
                    QCOMPARE(f.anchorHref(), target);
                    QVERIFY(f.fontUnderline()); // it shows as a link
                    linked += it.fragment().text();
                }
            }
            QCOMPARE(linked, QStringLiteral("the site"));
        };
        QTextDocument d, again;
        QVERIFY(platform::rtf::read(
            "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}see " + field + ". Done\\par}", d));
        check(d);
        const QByteArray written = platform::rtf::write(d);
        // The writer writes a link as a HYPERLINK field.
        QVERIFY(written.contains("{\\field{\\*\\fldinst HYPERLINK "));
        QVERIFY(platform::rtf::read(written, again));
        check(again);
    }

    // Lists are written back as lists: the file's list tables, each
    // paragraph's list and level, and its label for readers without lists.
    void listsAreWrittenBackAsLists() {
        // Two lists, a decimal one with a second level of its own and a bullet list in the Symbol
        // font \f3, followed by a last paragraph outside both.
        const QByteArray rtf =
            R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f3\fcharset2 Symbol;}}
{\*\listtable{\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}}
{\listlevel\levelnfc4{\leveltext\'02\'01);}{\levelnumbers\'01;}}\listid10}
{\list{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}{\levelnumbers;}\f3}\listid20}}
{\*\listoverridetable{\listoverride\listid10\ls1}{\listoverride\listid20\ls2}}
\pard\ls1 first\par\pard\ls1\ilvl1 inner\par\pard\ls1 second\par\pard\ls2 dot\par\pard plain\par})";
        QTextDocument d;
        QVERIFY(platform::rtf::read(rtf, d));
        const QString text = QStringLiteral("1.\tfirst\na)\tinner\n2.\tsecond\n•\tdot\nplain");
        QCOMPARE(d.toPlainText(), text);
        const QByteArray written = platform::rtf::write(d);
        // The file's list table and its first override are written back.
        QVERIFY(written.contains("{\\*\\listtable{\\list"));
        QVERIFY(written.contains("{\\*\\listoverridetable{\\listoverride\\listid10\\ls1}"));
        // Each list paragraph carries \ls and \ilvl, then a \listtext label for readers without
        // lists.
        for (const char* paragraph :
             {"\\ls1\\ilvl0 {\\listtext", "\\ls1\\ilvl1 {\\listtext", "\\ls2\\ilvl0 {\\listtext"})
            QVERIFY2(written.contains(paragraph), paragraph);
        // The bullets' font is the Symbol font under the number this file gives it.
        const qsizetype symbol = written.indexOf(" Symbol;}");
        QVERIFY(symbol > 0);
        // The writer numbers its own font table, so the Symbol font's number is read from it: the
        // text from "{\f" before " Symbol;}" up to the next backslash, as "{\f1\fcharset2
        // Symbol;}" gives "1".
        const QByteArray number =
            written.mid(written.lastIndexOf("{\\f", symbol) + 3).split('\\')[0];
        // The bullet list's level must name that font number.
        QVERIFY2(written.contains("{\\levelnumbers;}\\f" + number + "}\\listid20"),
                 number.constData());
        QTextDocument again;
        QVERIFY(platform::rtf::read(written, again));
        QCOMPARE(again.toPlainText(), text);
        // Every paragraph's list override survives the round trip, and the last paragraph, outside
        // the lists, has none.
        for (QTextBlock a = d.begin(), b = again.begin(); a.isValid(); a = a.next(), b = b.next())
            QCOMPARE(b.blockFormat().property(platform::rtf::ListOverrideProperty),
                     a.blockFormat().property(platform::rtf::ListOverrideProperty));
        QVERIFY(!again.lastBlock().blockFormat().hasProperty(platform::rtf::ListOverrideProperty));
    }

    // What reading cannot keep is noted by kind, for the save to tell.
    void whatCannotBeKeptIsNoted_data() {
        using platform::rtf::Unkept;
        // kinds is the Unkept flags as an int, where 0 means nothing was lost.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kinds");
        // A link, a SYMBOL field, a table and a picture are all kept, so nothing is noted.
        QTest::newRow("links, symbols, tables and pictures are kept")
            << "{\\field{\\*\\fldinst HYPERLINK \"http://a.test\"}{\\fldrslt link}}"
               "{\\field{\\*\\fldinst SYMBOL 65}{\\fldrslt A}}\\trowd\\cellx900\\pard\\intbl x"
               "\\cell\\row\\pard{\\pict\\pngblip " +
                   hexOf(encoded(drawn(QSize(4, 4)), "PNG")) + "}\\par"
            << 0;
        QTest::newRow("a header") << QByteArray("{\\header head\\par}body\\par")
                                  << int(Unkept::HeadersFooters);
        QTest::newRow("a first page's footer")
            << QByteArray("{\\footerf foot\\par}body\\par") << int(Unkept::HeadersFooters);
        // An embedded object is noted while its \result shows.
        QTest::newRow("an object") << QByteArray("{\\object\\objemb{\\*\\objdata 0102}{\\result "
                                                 "shown}}")
                                   << int(Unkept::Objects);
        QTest::newRow("a drawing")
            << QByteArray("{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 1}}}}")
            << int(Unkept::Shapes);
        QTest::newRow("a text box")
            << QByteArray("{\\shp{\\*\\shpinst{\\shptxt boxed}}}") << int(Unkept::Shapes);
        QTest::newRow("a page number")
            << QByteArray("{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}") << int(Unkept::Fields);
        QTest::newRow("two sections")
            << QByteArray("one\\sect two\\par") << int(Unkept::SectionBreaks);
        QTest::newRow("a footnote") << QByteArray("a{\\*\\footnote note}") << int(Unkept::Notes);
        // Two bytes of hex that are no PNG.
        QTest::newRow("a damaged picture")
            << QByteArray("{\\pict\\pngblip 0102}") << int(Unkept::Pictures);
        // A picture in a shape's pib keeps the picture but not its place on the page.
        QTest::newRow("a floating picture")
            << "{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " +
                   hexOf(encoded(drawn(QSize(4, 4)), "PNG")) + "}}}}}"
            << int(Unkept::PicturePlaces);
        QTest::newRow("a link past the longest address")
            << "{\\field{\\*\\fldinst HYPERLINK \"https://a.test/" +
                   QByteArray(platform::rtf::LongestLinkInstruction, 'a') + "\"}{\\fldrslt link}}"
            << int(Unkept::LongLinks);
        // Tables nested exactly DeepestTable deep are kept whole; one level deeper notes
        // DeepTables.
        QTest::newRow("tables nested as deep as they are kept")
            << nestedTables(platform::rtf::DeepestTable) << 0;
        QTest::newRow("tables nested a level deeper")
            << nestedTables(platform::rtf::DeepestTable + 1) << int(Unkept::DeepTables);
    }
    void whatCannotBeKeptIsNoted() {
        QFETCH(QByteArray, body);
        QFETCH(int, kinds);
        QTextDocument d;
        QVERIFY(platform::rtf::read("{\\rtf1\\ansi " + body + "}", d));
        // Exactly the expected flags must be noted, no more and no fewer.
        QCOMPARE(platform::rtf::unkeptKinds(d).toInt(), kinds);
        // Only the object row holds \result.
        if (body.contains("\\result"))
            QVERIFY(d.toPlainText().contains("shown")); // an object shows its result
    }

    void randomMutants_data() {
        QTest::addColumn<QByteArray>("seed");
        QTextDocument original;
        // Braces, a backslash, accents, CJK, an emoji, a tab, bold, italic, underline, another
        // font and a colour, in two paragraphs.
        build(original,
              {{"Plain {start} \\ "},
               {"bold\n", true},
               {QStringLiteral("déjà 漢字 😀\tend"), false, true, true, "Courier New", 15,
                Qt::darkGreen}},
              {Qt::AlignLeft, Qt::AlignHCenter});
        // The first seed is this writer's own output.
        QTest::newRow("our own output") << platform::rtf::write(original);
        // A hand-written seed with \pc, roman footnotes, three list overrides, a \cpg font, symbol
        // bytes, a SYMBOL field, a drawing object's text box, an empty shape text and an endnote.
        QTest::newRow("lists, notes, fields and text boxes") << QByteArray(
            R"({\rtf1\pc\ftnnrlc{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}{\f2\cpg1251 A;}}
{\*\listtable{\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}}
{\listlevel\levelnfc4\levelnorestart{\leveltext\'03\'00.\'01;}{\levelnumbers\'01\'03;}}
\listid7}{\list{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}{\levelnumbers;}\f1}\listid8}}
{\*\listoverridetable{\listoverride\listid7\ls1}{\listoverride\listid8\ls2}
{\listoverride\listid7\listoverridecount1{\lfolevel\listoverridestartat\levelstartat4}\ls3}}
\pard\ls1 a{\chftn}{\*\footnote{\chftn} n\par}\par\pard\ls1\ilvl1 b{\f2 \'c8}{\f1 \'b7}\par
\pard\ls2 {\field{\*\fldinst SYMBOL 183 \\f "Symbol"}{\fldrslt }}\par\pard\ls3 c
{\*\do\dptxbx{\dptxbxtext\pard box\par}}{\shp{\*\shpinst{\shptxt \par}}}
{\chftn}{\*\footnote\ftnalt{\chftn} e}\'f1\par})");
    }
    void randomMutants() {
        // Mutations of a document: the reader never crashes, hangs or leaks.
        QFETCH(QByteArray, seed);
        // A fixed seed makes every run produce the same mutants, so a failure repeats.
        QRandomGenerator random(20261213);
        // The alphabet is mostly RTF's own characters: braces, backslash, the hex escape, digits,
        // minus, letters of common words, space, line ends and semicolon.
        const QByteArray alphabet = "{}\\'*0123456789-abfilqrsuctx \r\n;";
        // Each mutant against the document it came from.
        const double seedMs = cpuMsOf([&] {
            QTextDocument d;
            // A seed without the RTF header gets one, just as the mutants do below.
            platform::rtf::read(seed.startsWith("{\\rtf") ? seed : "{\\rtf1 " + seed, d);
        });
        // 4,000 mutants, each made from the seed with 1 to 8 edits; the edits stop early if the
        // bytes run out.
        for (int i = 0; i < 4000; ++i) {
            QByteArray m = seed;
            const int edits = 1 + int(random.bounded(8));
            for (int e = 0; e < edits && !m.isEmpty(); ++e) {
                const int at = int(random.bounded(m.size()));
                // Five kinds of edit, equally likely: replace a byte with an alphabet character,
                // insert one, remove up to 19 bytes, copy up to 39 bytes from elsewhere to here,
                // or set any byte value.
                switch (random.bounded(5)) {
                case 0:
                    m[at] = alphabet[int(random.bounded(alphabet.size()))];
                    break;
                case 1:
                    m.insert(at, alphabet[int(random.bounded(alphabet.size()))]);
                    break;
                case 2:
                    // remove stops at the end of the array, so a cut near the end is shorter.
                    m.remove(at, int(random.bounded(20)));
                    break;
                case 3:
                    // mid also stops at the end, so a slice taken near the end is shorter.
                    m.insert(at, m.mid(int(random.bounded(m.size())), int(random.bounded(40))));
                    break;
                default:
                    m[at] = char(random.bounded(256));
                    break;
                }
            }
            QTextDocument d;
            // A mutant whose header broke gets "{\rtf1 " in front, so it is parsed rather than
            // refused.
            const QByteArray input = m.startsWith("{\\rtf") ? m : "{\\rtf1 " + m;
            const double mutantMs = cpuMsOf([&] { platform::rtf::read(input, d); });
            QVERIFY2(withinLinear(mutantMs, seedMs), qPrintable(workSaid(mutantMs, seedMs)));
            checkReadBack(input, d);
            // Stopping at the first failing mutant keeps its message from being buried under the
            // messages of later ones.
            if (QTest::currentTestFailed())
                return;
        }
    }
};

// QTEST_MAIN supplies a main that runs every private slot of TestRtf; the moc include adds the
// meta-object code Q_OBJECT needs.
QTEST_MAIN(TestRtf)
#include "tst_rtf.moc"
