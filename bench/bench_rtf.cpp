// toRtf and a save of its RTF at once for large documents, beside Qt's
// own toHtml() of the same documents in the same run; reading RTF beside
// Qt's own setHtml() of the same documents, plain and in tables, and of
// the same content as compact HTML.

#include "documents.h"
#include "formats/rtfreader.h"
#include "formats/rtfwriter.h"
#include "platform/files.h"
#include "ui/richtextbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One formatting run per 100 characters.
void fill(QTextDocument& doc, int characters) {
    QTextCursor c(&doc);
    const QString chunk =
        QStringLiteral("The quick brown fox jumps over the lazy dog, déjà vu {x}. ")
            .repeated(2)
            .left(99);
    for (int written = 0, run = 0; written < characters; written += 100, ++run) {
        QTextCharFormat f;
        f.setFontWeight(run % 2 ? QFont::Bold : QFont::Normal);
        f.setFontItalic(run % 3 == 0);
        f.setFontPointSize(9 + run % 5);
        if (run % 7 == 0)
            f.setForeground(QColor(run % 256, 0, 0));
        c.insertText(chunk, f);
        if (run % 10 == 9)
            c.insertBlock();
        else
            c.insertText(QStringLiteral(" "), f);
    }
}

// RTF as word processors write it: a font and a colour table, several
// formatting runs in each paragraph, escaped bytes and Unicode characters.
QByteArray realisticRtf(int paragraphs) {
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0"
                     "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                     "{\\f1\\froman\\fcharset0 Times New Roman;}"
                     "{\\f2\\fmodern\\fcharset0 Courier New;}}"
                     "{\\colortbl ;\\red192\\green0\\blue0;\\red0\\green96\\blue160;"
                     "\\red0\\green128\\blue0;}\n";
    for (int p = 0; p < paragraphs; ++p) {
        out += p % 5 == 0 ? "\\pard\\qc\\f1\\fs28 " : "\\pard\\f0\\fs22 ";
        out += "Sphinx of black quartz, judge my vow; five boxing wizards jump quickly, and ";
        out += "pack my box with five dozen liquor jugs while the quick brown fox ";
        out += "{\\b jumps over} the lazy dog, ";
        out += "\\i d\\'e9j\\'e0 vu\\i0  and a {\\cf1 red} word, ";
        out += "{\\f2\\fs20 code(" + QByteArray::number(p) + ")} beside ";
        out += "{\\ul\\cf2 underlined text}\\u8212?";
        out += "then {\\b\\i\\fs32 larger} and {\\cf3\\f1 green serif} words, ";
        out += "na\\u239?ve caf\\'e9s and \\ldblquote quotes\\rdblquote .\\par\n";
    }
    return out + "}";
}

template <class F> double medianMs(F work, int runs = 5) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    double previous[3] = {0, 0, 0};
    for (int size : {100'000, 1'000'000}) {
        platform::RichTextBox box;
        fill(*box.document(), size);
        volatile qsizetype sink = 0;
        const double rtf = medianMs([&] { sink = sink + box.toRtf().size(); });
        const double save = medianMs([&] {
            static_cast<void>(platform::replaceFile(dir.filePath("doc.rtf"), box.toRtf()));
        });
        const double html = medianMs([&] { sink = sink + box.document()->toHtml().size(); });
        std::printf("%7d chars  toRtf %8.1f ms  save %8.1f ms  toHtml %8.1f ms\n", size, rtf, save,
                    html);
        if (previous[0] > 0)
            std::printf("ten times the document: toRtf x%.2f  save x%.2f  toHtml x%.2f\n",
                        rtf / previous[0], save / previous[1], html / previous[2]);
        previous[0] = rtf;
        previous[1] = save;
        previous[2] = html;
    }

    // Reading: a document of bare paragraphs, the shape that grew faster
    // than its input, beside QTextDocument::setHtml() of as many empty
    // paragraphs. Qt reads "<p></p>" as one empty paragraph however many
    // there are, so the same paragraphs marked empty are timed as well, and
    // Qt inserting as many paragraphs through a cursor, the least reading
    // can cost.
    double previousRead[4] = {0, 0, 0, 0};
    for (int paragraphs : {100'000, 1'000'000}) {
        const QByteArray rtf = "{\\rtf1 " + QByteArray("\\par ").repeated(paragraphs) + "}";
        const QString collapsed = QStringLiteral("<p></p>").repeated(paragraphs);
        const QString kept =
            QStringLiteral("<p style=\"-qt-paragraph-type:empty;\"></p>").repeated(paragraphs);
        int blocks[3] = {0, 0, 0};
        const double read = medianMs(
            [&] {
                QTextDocument d;
                platform::rtf::read(rtf, d);
                blocks[0] = d.blockCount();
            },
            3);
        const double setHtml = medianMs(
            [&] {
                QTextDocument d;
                d.setHtml(collapsed);
                blocks[1] = d.blockCount();
            },
            3);
        const double setHtmlKept = medianMs(
            [&] {
                QTextDocument d;
                d.setHtml(kept);
                blocks[2] = d.blockCount();
            },
            3);
        const double insert = medianMs(
            [&] {
                QTextDocument d;
                QTextCursor c(&d);
                c.beginEditBlock();
                for (int i = 1; i < paragraphs; ++i)
                    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
                c.endEditBlock();
            },
            3);
        std::printf("%7d paragraphs  read %8.1f ms  setHtml <p></p> %8.1f ms  setHtml empty-typed "
                    "%8.1f ms  insertBlock %8.1f ms  read/setHtml %.2f\n",
                    paragraphs, read, setHtml, setHtmlKept, insert, read / setHtml);
        std::printf(
            "         paragraphs made: read %d  setHtml <p></p> %d  setHtml empty-typed %d\n",
            blocks[0], blocks[1], blocks[2]);
        if (previousRead[0] > 0)
            std::printf("ten times the paragraphs: read x%.2f  setHtml <p></p> x%.2f  setHtml "
                        "empty-typed x%.2f  insertBlock x%.2f\n",
                        read / previousRead[0], setHtml / previousRead[1],
                        setHtmlKept / previousRead[2], insert / previousRead[3]);
        previousRead[0] = read;
        previousRead[1] = setHtml;
        previousRead[2] = setHtmlKept;
        previousRead[3] = insert;
    }

    // Reading a realistic document beside setHtml() of the same content as
    // compact HTML (the peer doing the same work), beside setHtml() of the
    // HTML Qt itself writes for it (two to four times larger), and beside Qt
    // building the same document through a cursor from its paragraphs and
    // runs held ready.
    previousRead[0] = previousRead[1] = previousRead[2] = 0;
    for (int paragraphs : {2'000, 20'000}) {
        const QByteArray rtf = realisticRtf(paragraphs);
        const QString compact = bench::realisticHtml(paragraphs);
        QString qtHtml;
        struct Run {
            QString text;
            QTextCharFormat format;
        };
        struct Paragraph {
            QTextBlockFormat format;
            QTextCharFormat charFormat;
            std::vector<Run> runs;
        };
        std::vector<Paragraph> made;
        {
            QTextDocument d;
            platform::rtf::read(rtf, d);
            qtHtml = d.toHtml();
            for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
                made.push_back({b.blockFormat(), b.charFormat(), {}});
                for (auto it = b.begin(); !it.atEnd(); ++it)
                    made.back().runs.push_back({it.fragment().text(), it.fragment().charFormat()});
            }
        }
        QString readText, compactText;
        const double read = medianMs([&] {
            QTextDocument d;
            platform::rtf::read(rtf, d);
            readText = d.toPlainText();
        });
        const double setHtml = medianMs([&] {
            QTextDocument d;
            d.setHtml(compact);
            compactText = d.toPlainText();
        });
        const double setQtHtml = medianMs([&] {
            QTextDocument d;
            d.setHtml(qtHtml);
        });
        const double build = medianMs([&] {
            QTextDocument d;
            QTextCursor c(&d);
            c.beginEditBlock();
            for (const Paragraph& p : made) {
                if (&p != &made.front())
                    c.insertBlock(p.format, p.charFormat);
                for (const Run& r : p.runs)
                    c.insertText(r.text, r.format);
            }
            c.endEditBlock();
        });
        std::printf("%7d paragraphs (%lld KiB RTF, %lld KiB compact HTML, %lld KiB Qt's HTML)  "
                    "read %8.1f ms  setHtml compact %8.1f ms  setHtml Qt's %8.1f ms  cursor "
                    "%8.1f ms  read/setHtml compact %.2f  read/setHtml Qt's %.2f%s\n",
                    paragraphs, static_cast<long long>(rtf.size() / 1024),
                    static_cast<long long>(compact.toUtf8().size() / 1024),
                    static_cast<long long>(qtHtml.toUtf8().size() / 1024), read, setHtml, setQtHtml,
                    build, read / setHtml, read / setQtHtml,
                    readText == compactText ? "" : "  (texts differ!)");
        if (previousRead[0] > 0)
            std::printf("ten times the document: read x%.2f  setHtml compact x%.2f  cursor x%.2f\n",
                        read / previousRead[0], setHtml / previousRead[1], build / previousRead[2]);
        previousRead[0] = read;
        previousRead[1] = setHtml;
        previousRead[2] = build;
    }
    // Tables: rows of five cells as word processors write them, read
    // beside setHtml() of the same tables as Qt writes them after reading
    // the RTF; and written back, beside toHtml().
    previousRead[0] = previousRead[1] = 0;
    for (int rows : {500, 5'000}) {
        QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\n";
        for (int r = 0; r < rows; ++r) {
            rtf += "\\trowd\\trgaph108\\trleft-108";
            for (int c = 1; c <= 5; ++c)
                rtf += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs"
                       "\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx" +
                       QByteArray::number(c * 1800);
            for (int c = 0; c < 5; ++c)
                rtf += "\\pard\\intbl\\ql {\\f0\\fs20 row " + QByteArray::number(r) + " cell " +
                       QByteArray::number(c) + "}\\cell";
            rtf += "\\row\n";
        }
        rtf += "\\pard after\\par}";
        QString html;
        {
            QTextDocument d;
            platform::rtf::read(rtf, d);
            html = d.toHtml();
        }
        const double read = medianMs([&] {
            QTextDocument d;
            platform::rtf::read(rtf, d);
        });
        const double setHtml = medianMs([&] {
            QTextDocument d;
            d.setHtml(html);
        });
        QTextDocument d;
        platform::rtf::read(rtf, d);
        volatile qsizetype sink = 0;
        const double write = medianMs([&] { sink = sink + platform::rtf::write(d).size(); });
        const double toHtml = medianMs([&] { sink = sink + d.toHtml().size(); });
        std::printf("%7d table rows (%lld KiB RTF)  read %8.1f ms  setHtml %8.1f ms  read/setHtml "
                    "%.2f  write %8.1f ms  toHtml %8.1f ms\n",
                    rows, static_cast<long long>(rtf.size() / 1024), read, setHtml, read / setHtml,
                    write, toHtml);
        if (previousRead[0] > 0)
            std::printf("ten times the rows: read x%.2f  setHtml x%.2f\n", read / previousRead[0],
                        setHtml / previousRead[1]);
        previousRead[0] = read;
        previousRead[1] = setHtml;
    }

    // The peer as a word processor makes it: LibreOffice writes the compact
    // HTML as RTF (about twice its size, as office suites write RTF), and
    // reading that RTF is set beside setHtml() of the HTML it came from. The
    // ten-times document repeats the body of the one LibreOffice wrote.
    const QString html = bench::realisticHtml(2'000);
    const QByteArray office = bench::rtfByLibreOffice(html, dir);
    if (office.isEmpty()) {
        std::printf("LibreOffice's RTF: no soffice, skipped\n");
        return 0;
    }
    for (int times : {1, 10}) {
        const QByteArray rtf = bench::repeatedBody(office, times);
        const QString peer = times == 1 ? html : [&] {
            const qsizetype begin = html.indexOf(QStringLiteral("<p")),
                            end = html.lastIndexOf(QStringLiteral("</body>"));
            return html.left(begin) + html.mid(begin, end - begin).repeated(times) + html.mid(end);
        }();
        int blocks[2] = {0, 0};
        const double read = medianMs([&] {
            QTextDocument d;
            platform::rtf::read(rtf, d);
            blocks[0] = d.blockCount();
        });
        const double setHtml = medianMs([&] {
            QTextDocument d;
            d.setHtml(peer);
            blocks[1] = d.blockCount();
        });
        std::printf("LibreOffice's RTF x%-2d (%lld KiB RTF, %lld KiB HTML, %d/%d paragraphs)  "
                    "read %8.1f ms  setHtml of its HTML %8.1f ms  read/setHtml %.2f\n",
                    times, static_cast<long long>(rtf.size() / 1024),
                    static_cast<long long>(peer.toUtf8().size() / 1024), blocks[0], blocks[1], read,
                    setHtml, read / setHtml);
    }
    return 0;
}
