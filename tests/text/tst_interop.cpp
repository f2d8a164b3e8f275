// Our RTF against an independent reader and writer: LibreOffice, headless.

#include "formats/rtfreader.h"
#include "formats/rtfwriter.h"
#include "support/require.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QXmlStreamReader>

namespace {

// One run of text as a reader sees it.
struct Look {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString font;
    double points = 0;
    QString colour; // "#rrggbb", or "" for automatic
    QString align;  // "left", "center", "right"
    bool operator==(const Look&) const = default;
};

QString describe(const Look& l) {
    return QStringLiteral("%1%2%3 %4 %5 %6 %7")
        .arg(l.bold ? "b" : "-", l.italic ? "i" : "-", l.underline ? "u" : "-", l.font)
        .arg(l.points)
        .arg(l.colour.isEmpty() ? "auto" : l.colour, l.align);
}

// Looks of each character of a flat ODF text document, by position in its
// plain text (paragraphs joined by "\n").
class FlatOdt {
public:
    QString text;
    QList<Look> looks;

    bool parse(const QByteArray& xml) {
        QXmlStreamReader r(xml);
        QString styleName;
        QList<Look> stack;
        while (!r.atEnd()) {
            r.readNext();
            const QStringView name = r.qualifiedName();
            if (r.isStartElement()) {
                const auto a = r.attributes();
                if (name == u"style:style") {
                    styleName = a.value("style:name").toString();
                    m_parent[styleName] = a.value("style:parent-style-name").toString();
                } else if (name == u"style:text-properties" && !styleName.isEmpty()) {
                    auto& p = m_props[styleName];
                    for (const auto& attr : a)
                        p[attr.qualifiedName().toString()] = attr.value().toString();
                } else if (name == u"style:paragraph-properties" && !styleName.isEmpty()) {
                    auto& p = m_props[styleName];
                    if (a.hasAttribute("fo:text-align"))
                        p["fo:text-align"] = a.value("fo:text-align").toString();
                } else if (name == u"text:p" || name == u"text:h") {
                    if (!text.isEmpty()) {
                        text += u'\n';
                        looks.append(Look{});
                    }
                    stack = {resolve(a.value("text:style-name").toString(), Look{})};
                } else if (name == u"text:span") {
                    stack.append(resolve(a.value("text:style-name").toString(),
                                         stack.isEmpty() ? Look{} : stack.last()));
                } else if (name == u"text:tab") {
                    add(u"\t", stack);
                } else if (name == u"text:line-break") {
                    add(u"\n", stack);
                } else if (name == u"text:s") {
                    const int n = qMax(1, a.value("text:c").toInt());
                    add(QString(n, u' '), stack);
                }
            } else if (r.isEndElement()) {
                if (name == u"style:style")
                    styleName.clear();
                else if (name == u"text:p" || name == u"text:h")
                    stack.clear();
                else if (name == u"text:span" && !stack.isEmpty())
                    stack.removeLast();
            } else if (r.isCharacters() && !stack.isEmpty()) {
                add(r.text(), stack);
            }
        }
        return !r.hasError();
    }

private:
    void add(QStringView s, const QList<Look>& stack) {
        if (stack.isEmpty())
            return;
        text += s;
        for (qsizetype i = 0; i < s.size(); ++i)
            looks.append(stack.last());
    }

    Look resolve(const QString& style, Look look) const {
        QStringList chain;
        for (QString s = style; !s.isEmpty() && chain.size() < 16; s = m_parent.value(s))
            chain.prepend(s);
        for (const QString& s : chain) {
            const auto p = m_props.value(s);
            if (p.contains("fo:font-weight"))
                look.bold = p["fo:font-weight"] == "bold" || p["fo:font-weight"].toInt() >= 600;
            if (p.contains("fo:font-style"))
                look.italic = p["fo:font-style"] == "italic";
            if (p.contains("style:text-underline-style"))
                look.underline = p["style:text-underline-style"] != "none";
            if (p.contains("style:font-name"))
                look.font = p["style:font-name"];
            if (p.contains("fo:font-size") && p["fo:font-size"].endsWith("pt"))
                look.points = p["fo:font-size"].chopped(2).toDouble();
            if (p.contains("fo:color"))
                look.colour = p["fo:color"];
            if (p.contains("fo:text-align")) {
                const QString a = p["fo:text-align"];
                look.align = a == "center"                  ? "center"
                             : (a == "end" || a == "right") ? "right"
                                                            : "left";
            }
        }
        if (look.align.isEmpty())
            look.align = "left";
        return look;
    }

    QHash<QString, QString> m_parent;
    QHash<QString, QHash<QString, QString>> m_props;
};

// The RTF without its written list labels ({\listtext ...} groups), as
// writers that leave the labels to the list table write it.
QByteArray withoutListText(const QByteArray& rtf) {
    QByteArray out;
    for (qsizetype i = 0; i < rtf.size();) {
        if (!rtf.mid(i).startsWith("{\\listtext")) {
            out += rtf[i++];
            continue;
        }
        int depth = 0;
        do {
            if (rtf[i] == '\\')
                ++i; // an escaped brace does not count
            else if (rtf[i] == '{')
                ++depth;
            else if (rtf[i] == '}')
                --depth;
            ++i;
        } while (i < rtf.size() && depth > 0);
    }
    return out;
}

Look lookOf(const QTextDocument& d, int position) {
    QTextCursor c(const_cast<QTextDocument*>(&d));
    c.setPosition(position + 1);
    const QTextCharFormat f = c.charFormat();
    Look l;
    l.bold = f.fontWeight() >= QFont::DemiBold;
    l.italic = f.fontItalic();
    l.underline = f.fontUnderline();
    l.font = f.fontFamilies().toStringList().value(0, d.defaultFont().family());
    l.points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize()
                                                         : d.defaultFont().pointSizeF();
    l.points = std::round(l.points * 2) / 2; // half-points, as the file holds them
    l.colour = f.foreground().style() == Qt::NoBrush ? QString() : f.foreground().color().name();
    const Qt::Alignment a = c.block().blockFormat().alignment();
    l.align = (a & Qt::AlignHCenter) ? "center" : (a & Qt::AlignRight) ? "right" : "left";
    return l;
}

} // namespace

class TestInterop : public QObject {
    Q_OBJECT

private:
    QString office;
    QTemporaryDir dir;

    // Converts with LibreOffice; returns the output path, or "" on failure.
    QString convert(const QString& input, const QString& format, const QStringList& extra = {}) {
        QProcess p;
        QStringList args{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                         "--norestore"};
        args << extra << "--convert-to" << format << "--outdir" << dir.filePath("out") << input;
        for (int attempt = 0; attempt < 2; ++attempt) { // the first run may only make the profile
            p.start(office, args);
            if (!p.waitForFinished(120000))
                return {};
            const QString base = QFileInfo(input).completeBaseName();
            const QString ext = format.section(u':', 0, 0);
            const QString out = dir.filePath("out/" + base + "." + ext);
            if (QFile::exists(out))
                return out;
        }
        return {};
    }

private slots:
    void initTestCase() {
        office = QStandardPaths::findExecutable("soffice");
        if (office.isEmpty())
            SKIP_UNLESS_REQUIRED("LibreOffice is not installed");
    }

    void libreOfficeReadsOurFile() {
        QTextDocument doc;
        QFont base(QStringLiteral("Arial"));
        base.setPointSizeF(9.75);
        doc.setDefaultFont(base);
        QTextCursor c(&doc);
        const auto put = [&](const QString& s, auto setup) {
            QTextCharFormat f;
            setup(f);
            c.insertText(s, f);
        };
        put("Plain ", [](QTextCharFormat&) {});
        put("bold", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
        put(" ", [](QTextCharFormat&) {});
        put("italic", [](QTextCharFormat& f) { f.setFontItalic(true); });
        put(" ", [](QTextCharFormat&) {});
        put("under", [](QTextCharFormat& f) { f.setFontUnderline(true); });
        c.insertBlock();
        put("Courier", [](QTextCharFormat& f) {
            f.setFontFamilies({"Courier New"});
            f.setFontPointSize(14);
        });
        put(" red", [](QTextCharFormat& f) { f.setForeground(QColor(255, 0, 0)); });
        put(QStringLiteral(" déjà 漢字 {x}"), [](QTextCharFormat&) {});
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(centred);
        c.insertBlock();
        put("right", [](QTextCharFormat& f) { f.setFontPointSize(11.5); });
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        c.setBlockFormat(right);

        const QString path = dir.filePath("ours.rtf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(platform::rtf::write(doc));
        f.close();
        const QString fodt = convert(path, "fodt");
        QVERIFY2(!fodt.isEmpty(), "LibreOffice did not convert the file");
        QFile out(fodt);
        QVERIFY(out.open(QIODevice::ReadOnly));
        FlatOdt theirs;
        QVERIFY(theirs.parse(out.readAll()));
        QCOMPARE(theirs.text, doc.toPlainText());
        for (int i = 0; i < theirs.text.size(); ++i) {
            if (theirs.text[i] == u'\n')
                continue;
            const Look ours = lookOf(doc, i);
            QVERIFY2(ours == theirs.looks[i],
                     qPrintable(QStringLiteral("at %1 '%2': ours %3, LibreOffice %4")
                                    .arg(i)
                                    .arg(theirs.text[i])
                                    .arg(describe(ours), describe(theirs.looks[i]))));
        }
    }

    void weReadLibreOfficesFile() {
        const QString fixture = QFINDTESTDATA("fixtures/formatted.html");
        QVERIFY(!fixture.isEmpty());
        QFile::copy(fixture, dir.filePath("formatted.html"));
        const QString rtf = convert(dir.filePath("formatted.html"), "rtf:Rich Text Format",
                                    {"--infilter=HTML (StarWriter)"});
        QVERIFY2(!rtf.isEmpty(), "LibreOffice did not write RTF");
        QFile f(rtf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTextDocument doc;
        QVERIFY(platform::rtf::read(f.readAll(), doc));
        const QString plain = doc.toPlainText().trimmed();
        QCOMPARE(plain, QStringLiteral("Centred bold\nPlain italic under red"));
        const auto at = [&](const QString& word) {
            return lookOf(doc, int(plain.indexOf(QRegularExpression("\\b" + word + "\\b"))));
        };
        QCOMPARE(at("Centred").align, QStringLiteral("center"));
        QCOMPARE(at("Centred").font, QStringLiteral("Courier New"));
        QCOMPARE(at("Centred").points, 14.0);
        QVERIFY(!at("Centred").bold);
        QVERIFY(at("bold").bold);
        QCOMPARE(at("Plain").align, QStringLiteral("right"));
        QCOMPARE(at("Plain").font, QStringLiteral("Liberation Serif"));
        QCOMPARE(at("Plain").points, 11.0);
        QVERIFY(at("italic").italic && !at("italic").underline);
        QVERIFY(at("under").underline && !at("under").italic);
        QCOMPARE(at("red").colour, QStringLiteral("#ff0000"));
        QVERIFY(at("Plain").colour.isEmpty() || at("Plain").colour == "#000000");
    }

    // Documents the test makes, written as RTF by LibreOffice (or, where
    // LibreOffice writes no such RTF, by the test): every character
    // LibreOffice shows of that RTF is in what we read of it.
    void noCharacterLibreOfficeShowsGoesMissing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("dropListText");
        const QString html =
            QStringLiteral("<html><head><meta charset='utf-8'></head><body>%1</body></html>");
        QTest::newRow("table")
            << "table.html"
            << html.arg("<p>Before</p><table border=1><tr><td>A1</td><td>B1</td></tr>"
                        "<tr><td>A2</td><td>B2 and more</td></tr></table><p>After</p>")
            << false;
        QTest::newRow("lists")
            << "lists.html"
            << html.arg("<ol><li>first</li><li>second</li></ol><ul><li>dot one</li></ul>") << false;
        QTest::newRow("Cyrillic") << "cyrillic.html"
                                  << html.arg(QStringLiteral("<p>Привет, мир! Ёлка и щука.</p>"))
                                  << false;
        QTest::newRow("Japanese") << "japanese.html"
                                  << html.arg(QStringLiteral(
                                         "<p>日本語のテキスト、ひらがなとカタカナ。</p>"))
                                  << false;
        // LibreOffice takes a flat ODF file for one only with its attributes
        // in double quotes; in single ones it reads the XML as plain text.
        const QString fodt = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
            "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
            "office:version=\"1.2\" "
            "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
            "%1</office:text></office:body></office:document>");
        QTest::newRow("footnote")
            << "footnote.fodt"
            << fodt.arg("<text:p>Before<text:note text:id=\"n1\" text:note-class=\"footnote\">"
                        "<text:note-citation>1</text:note-citation><text:note-body>"
                        "<text:p>Note words here</text:p></text:note-body></text:note>"
                        " after, again<text:note text:id=\"n2\" text:note-class=\"footnote\">"
                        "<text:note-citation>2</text:note-citation><text:note-body>"
                        "<text:p>Second note</text:p></text:note-body></text:note>.</text:p>")
            << false;
        QTest::newRow("frame")
            << "frame.fodt"
            << fodt.arg("<text:p><draw:frame draw:name=\"F1\" text:anchor-type=\"paragraph\" "
                        "svg:width=\"5cm\" svg:height=\"2cm\"><draw:text-box><text:p>Framed "
                        "words</text:p></draw:text-box></draw:frame>Body line</text:p>")
            << false;
        QTest::newRow("lists without written labels")
            << "unlabelled.html"
            << html.arg(
                   "<ol><li>first<ol><li>inner one</li><li>inner two</li></ol></li>"
                   "<li>second</li><li>third</li></ol><ul><li>dot one</li><li>dot two</li>"
                   "</ul><ol type='a'><li>letter</li><li>letter</li></ol>"
                   "<ol type='I'><li>roman</li><li>roman</li><li>roman</li><li>roman</li></ol>")
            << true;
        // LibreOffice writes Cyrillic as Unicode; these name a font's code page.
        const QString rtf = QStringLiteral("{\\rtf1%1{\\fonttbl{\\f0 Arial;}%2}%3\\par}");
        QTest::newRow("Cyrillic in a font's \\cpg")
            << "cpg.rtf"
            << rtf.arg("\\ansi", "{\\f1\\cpg1251 Arial;}{\\f2\\fcharset0\\cpg1251 Times;}",
                       "\\f1 \\'c8\\'ec\\'ff \\f2 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2")
            << false;
        QTest::newRow("the \\pc code page")
            << "pc.rtf" << rtf.arg("\\pc", "", "\\f0 \\'f1\\'f2\\'f3 \\'82t\\'e9 \\'c9\\'cd\\'bb")
            << false;
        QTest::newRow("the \\mac code page")
            << "mac.rtf" << rtf.arg("\\mac", "", "\\f0 \\'8e\\'a5\\'c9 \\'d2x\\'d3") << false;
    }
    void noCharacterLibreOfficeShowsGoesMissing() {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(bool, dropListText);
        const QString input = dir.filePath(name);
        {
            QFile f(input);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(source.toUtf8());
        }
        const QStringList filter =
            name.endsWith(".html") ? QStringList{"--infilter=HTML (StarWriter)"} : QStringList{};
        const QString rtf =
            name.endsWith(".rtf") ? input : convert(input, "rtf:Rich Text Format", filter);
        QVERIFY2(!rtf.isEmpty(), "LibreOffice did not write RTF");
        if (dropListText) {
            QFile f(rtf);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray bare = withoutListText(f.readAll());
            QVERIFY(!bare.contains("listtext") && bare.contains("\\ls1"));
            f.resize(0);
            f.write(bare);
        }
        const QString text = convert(rtf, "txt:Text (encoded):UTF8");
        QVERIFY2(!text.isEmpty(), "LibreOffice did not read its RTF back");
        QFile shown(text), written(rtf);
        QVERIFY(shown.open(QIODevice::ReadOnly) && written.open(QIODevice::ReadOnly));
        QTextDocument doc;
        QVERIFY(platform::rtf::read(written.readAll(), doc));
        QHash<QChar, int> ours;
        for (QChar c : doc.toPlainText())
            ++ours[c];
        QString missing;
        QHash<QChar, int> theirs;
        for (QChar c : QString::fromUtf8(shown.readAll())) {
            if (c.isSpace() || c == QChar(0xFEFF))
                continue;
            if (++theirs[c] > ours.value(c))
                missing += c;
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable("missing: " + missing + " | ours: " + doc.toPlainText()));
    }
};

QTEST_MAIN(TestInterop)
#include "tst_interop.moc"
