// Our RTF against an independent reader and writer: LibreOffice, headless.

#include "formats/rtfreader.h"
#include "formats/rtfwriter.h"
#include "support/fixture.h"
#include "support/require.h"
#include "text/text.h"
#include "ui/richtextbox.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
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
    // The defaulted equality compares all seven fields, so one differing field in any character
    // fails libreOfficeReadsOurFile.
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString font;
    // In points; it stays 0 until a style or a format gives a size.
    double points = 0;
    QString colour; // "#rrggbb", or "" for automatic
    QString align;  // "left", "center", "right"
    bool operator==(const Look&) const = default;
};

// The first arg fills %1 to %4 with the three flags and the font, the next fills %5 with the size,
// the last fills %6 and %7, giving for example "b-- Arial 10 auto left".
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
    // The paragraphs are joined by "\n", as QTextDocument::toPlainText joins blocks, so positions
    // match between the two.
    QString text;
    // Holds one entry for each UTF-16 unit of text, a default Look for each paragraph break, so
    // looks[i] describes text[i].
    QList<Look> looks;

    // Reads the XML once, so a style is applied only if it was defined before the paragraph or
    // span that names it opens; resolve reads m_parent and m_props at that moment.
    bool parse(const QByteArray& xml) {
        QXmlStreamReader r(xml);
        // Holds the style whose properties are being read; it is empty outside style:style, so
        // property elements under any other element are ignored.
        QString styleName;
        // Holds the looks of the open paragraph and its spans, the innermost last.
        QList<Look> stack;
        while (!r.atEnd()) {
            r.readNext();
            // Compares prefixed names, so it depends on the file using the usual ODF prefixes
            // rather than on namespace URIs.
            const QStringView name = r.qualifiedName();
            if (r.isStartElement()) {
                const auto a = r.attributes();
                if (name == u"style:style") {
                    styleName = a.value("style:name").toString();
                    // Records the parent, empty when there is none, so resolve can walk up the
                    // inheritance chain.
                    m_parent[styleName] = a.value("style:parent-style-name").toString();
                } else if (name == u"style:text-properties" && !styleName.isEmpty()) {
                    // Keeps every text property attribute under its qualified name; resolve picks
                    // out only the ones it knows.
                    auto& p = m_props[styleName];
                    for (const auto& attr : a)
                        p[attr.qualifiedName().toString()] = attr.value().toString();
                } else if (name == u"style:paragraph-properties" && !styleName.isEmpty()) {
                    auto& p = m_props[styleName];
                    // Only the alignment is taken from paragraph properties.
                    if (a.hasAttribute("fo:text-align"))
                        p["fo:text-align"] = a.value("fo:text-align").toString();
                } else if (name == u"text:p" || name == u"text:h") {
                    // A newline with a default Look goes between paragraphs, none before the
                    // first, matching the plain text of the editor's document.
                    if (!text.isEmpty()) {
                        text += u'\n';
                        looks.append(Look{});
                    }
                    // A paragraph starts a fresh stack from its own style alone; nothing from an
                    // earlier paragraph carries over.
                    stack = {resolve(a.value("text:style-name").toString(), Look{})};
                } else if (name == u"text:span") {
                    // A span starts from the enclosing look and overrides it with its own style; a
                    // span outside any paragraph starts from the default.
                    stack.append(resolve(a.value("text:style-name").toString(),
                                         stack.isEmpty() ? Look{} : stack.last()));
                } else if (name == u"text:tab") {
                    add(u"\t", stack);
                } else if (name == u"text:line-break") {
                    add(u"\n", stack);
                } else if (name == u"text:s") {
                    // text:s stands for c spaces, one when the attribute is missing or zero.
                    const int n = qMax(1, a.value("text:c").toInt());
                    add(QString(n, u' '), stack);
                }
            } else if (r.isEndElement()) {
                // Closing a style stops its properties collecting; closing a paragraph empties the
                // stack, so text between paragraphs is dropped.
                if (name == u"style:style")
                    styleName.clear();
                else if (name == u"text:p" || name == u"text:h")
                    stack.clear();
                else if (name == u"text:span" && !stack.isEmpty())
                    stack.removeLast();
            } else if (r.isCharacters() && !stack.isEmpty()) {
                // Characters count only inside a paragraph, including those inside notes or frames
                // nested within it.
                add(r.text(), stack);
            }
        }
        // False for XML that is not well formed; text and looks then hold whatever was read before
        // the error.
        return !r.hasError();
    }

private:
    // Appends the innermost look once for each UTF-16 unit of s, keeping looks aligned with text.
    void add(QStringView s, const QList<Look>& stack) {
        if (stack.isEmpty())
            return;
        text += s;
        for (qsizetype i = 0; i < s.size(); ++i)
            looks.append(stack.last());
    }

    // Builds the chain from the furthest ancestor down to the style itself and applies each in
    // order, so a child overrides its parent; for example a span style T1 whose parent is Standard
    // gives [Standard, T1]. The limit of 16 stops a loop of parent names.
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
            // Only sizes in points are read: "12pt" becomes 12; sizes in other units leave the
            // inherited size.
            if (p.contains("fo:font-size") && p["fo:font-size"].endsWith("pt"))
                look.points = p["fo:font-size"].chopped(2).toDouble();
            if (p.contains("fo:color"))
                look.colour = p["fo:color"];
            if (p.contains("fo:text-align")) {
                const QString a = p["fo:text-align"];
                // "center" stays centre, "end" or "right" become right, and anything else (start,
                // left, justify) becomes left.
                look.align = a == "center"                  ? "center"
                             : (a == "end" || a == "right") ? "right"
                                                            : "left";
            }
        }
        // When no style in the chain gives an alignment, left is used, as lookOf reports for an
        // unaligned block.
        if (look.align.isEmpty())
            look.align = "left";
        return look;
    }

    // Maps each style name to its parent style name.
    QHash<QString, QString> m_parent;
    // Maps each style name to its text attributes plus fo:text-align, by qualified name.
    QHash<QString, QHash<QString, QString>> m_props;
};

// The RTF without its written list labels ({\listtext ...} groups), as
// writers that leave the labels to the list table write it.
QByteArray withoutListText(const QByteArray& rtf) {
    // Copies the input byte by byte and skips each {\listtext ...} group whole.
    QByteArray out;
    for (qsizetype i = 0; i < rtf.size();) {
        // Copies every byte that does not open a list label group unchanged.
        if (!rtf.mid(i).startsWith("{\\listtext")) {
            out += rtf[i++];
            continue;
        }
        // Counts braces from the group's opening brace, so groups nested inside the label are
        // skipped with it.
        int depth = 0;
        do {
            // A backslash also skips the byte after it, so \{ and \} leave the depth alone;
            // "{\listtext 1.\tab}" rises to depth 1 at its first brace and falls to 0 at its last,
            // ending the skip.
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

// --- documents of LibreOffice's, through the editor and back -------------

// What a reader shows of a document's pictures, tables, links and lists,
// from LibreOffice's XHTML of it.
struct Shown {
    QStringList pictures; // each picture's pixels, "40x30", in order
    QList<QSizeF> sizes;  // and its size on the page, in centimetres
    QStringList tables;   // each table's rows and cells, nested ones inside
    QStringList links;
    QStringList items; // the text of each list item
    QString text;      // all the text, its space collapsed
};

// Reads LibreOffice's XHTML into a Shown: parse sends top-level tables to table and every other
// event to node.
class Xhtml {
public:
    Shown shown;

    // Top-level tables are read whole by table, which takes the reader to their end tags; every
    // other event goes to node outside any cell.
    bool parse(const QByteArray& xml) {
        QXmlStreamReader r(xml);
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"table")
                shown.tables << table(r);
            else
                node(r, nullptr);
        }
        // Runs of whitespace, including the spaces node adds at block ends, collapse to one space.
        shown.text = shown.text.simplified();
        return !r.hasError();
    }

private:
    // An element, an end or characters: `cell` the text of the cell they
    // are in, if any.
    void node(QXmlStreamReader& r, QString* cell) {
        // Handles one reader event; cell, when not null, collects the text of the cell the event
        // lies in.
        if (r.isStartElement()) {
            const auto a = r.attributes();
            // Pictures come as data URIs: the base64 after the first comma is decoded to count the
            // picture's pixels.
            if (r.name() == u"img") {
                const QString source = a.value("src").toString();
                const QImage image =
                    QImage::fromData(QByteArray::fromBase64(source.section(u',', 1).toLatin1()));
                shown.pictures << QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
                // The size on the page comes from the style attribute's width and height,
                // converted to centimetres, 0 where absent.
                shown.sizes << QSizeF(length(a.value("style"), u"width"),
                                      length(a.value("style"), u"height"));
                // Marks a picture in a cell's text, as the expected grids in
                // aVariedSetKeepsItsPicturesAndTables write it.
                if (cell)
                    *cell += QStringLiteral(" [picture] ");
            } else if (r.name() == u"a" && a.hasAttribute("href")) {
                // Records only anchors that carry an href.
                shown.links << a.value("href").toString();
            } else if (r.name() == u"li") {
                // Each item gets its own entry, pushed as the innermost open item, so a nested
                // item's text goes to its own entry rather than to its parent's.
                m_items.push_back(shown.items.size());
                shown.items << QString();
            }
        } else if (r.isEndElement()) {
            // Closing an item collapses its whitespace and makes the enclosing item the innermost
            // again.
            if (r.name() == u"li" && !m_items.empty()) {
                shown.items[m_items.back()] = shown.items[m_items.back()].simplified();
                m_items.pop_back();
            } else if (r.name() == u"p" || r.name() == u"div" || r.name() == u"br") {
                shown.text += u' ';
                if (cell)
                    *cell += u' ';
            }
        } else if (r.isCharacters()) {
            // Characters go to the whole text, to the open cell if any, and to the innermost open
            // item.
            shown.text += r.text();
            if (cell)
                *cell += r.text();
            if (!m_items.empty())
                shown.items[m_items.back()] += r.text();
        }
    }

    // A table, read to its end: "[a|b/c|d]", a cell that spans saying so,
    // "{rows x columns}".
    QString table(QXmlStreamReader& r) {
        // Reads the rows of one table up to its own end tag, calling itself for nested tables.
        QStringList rows, cells;
        QString cell, span;
        bool inCell = false;
        while (!r.atEnd()) {
            r.readNext();
            const QStringView name = r.name();
            if (r.isStartElement() && name == u"table") {
                // The nested table's description goes into the enclosing cell's text, not into
                // shown.tables, which gets top-level tables only.
                const QString nested = table(r);
                if (inCell)
                    cell += u' ' + nested + u' ';
            } else if (r.isStartElement() && (name == u"td" || name == u"th")) {
                inCell = true;
                cell.clear();
                const auto a = r.attributes();
                // A missing or zero span counts as 1, and a suffix is written only for a real
                // span: rowspan 2 with no colspan gives "{2x1}".
                const int down = std::max(1, a.value("rowspan").toInt());
                const int across = std::max(1, a.value("colspan").toInt());
                span = down > 1 || across > 1 ? QStringLiteral("{%1x%2}").arg(down).arg(across)
                                              : QString();
            } else if (r.isEndElement() && (name == u"td" || name == u"th")) {
                // Adds the cell's collapsed text with its span suffix, for example "wide{1x2}".
                cells << cell.simplified() + span;
                inCell = false;
            } else if (r.isEndElement() && name == u"tr") {
                // A row's cells are joined with '|'.
                rows << cells.join(u'|');
                cells.clear();
            } else if (r.isEndElement() && name == u"table") {
                // Nested tables consumed their own end tags inside the recursive call, so this end
                // tag is this table's.
                break;
            } else {
                // Pictures, links, items and text inside the table are still collected, with text
                // also going into the open cell.
                node(r, inCell ? &cell : nullptr);
            }
        }
        // Rows are joined with '/', for example "[Region|Sales/North|12/South|9]".
        return u'[' + rows.join(u'/') + u']';
    }

    // A length of an element's style, in centimetres.
    static double length(QStringView style, QStringView property) {
        // Matches property:number followed by a unit; only cm, in and mm are recognised, so a
        // length in other units gives 0.
        static const QRegularExpression pattern(
            QStringLiteral("([a-z-]+):\\s*([0-9.]+)(cm|in|mm)"));
        for (const auto& m : pattern.globalMatch(style)) {
            if (m.captured(1) != property)
                continue;
            const double v = m.captured(2).toDouble();
            // Inches are multiplied by 2.54 and millimetres divided by 10: "width:0.787in" comes
            // to about 2.0 cm.
            return m.captured(3) == u"in" ? v * 2.54 : m.captured(3) == u"mm" ? v / 10 : v;
        }
        return 0;
    }

    std::vector<qsizetype> m_items; // the list items open, innermost last
};

// A picture drawn for a document: a gradient and a disc, of any size.
QImage drawnPicture(QSize size, int seed) {
    // An opaque format, so no alpha channel is involved when the picture is saved as JPEG or BMP.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    // The seed turns the hue, so pictures with different seeds differ: seed 3 goes from hue 141 to
    // hue 301.
    g.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 200, 230));
    g.setColorAt(1, QColor::fromHsv((seed * 47 + 160) % 360, 220, 120));
    p.fillRect(image.rect(), g);
    p.setBrush(Qt::white);
    // A white disc fills the top-left quarter, giving each picture a shape as well as a gradient.
    p.drawEllipse(QRect(QPoint(1, 1), size / 2));
    return image;
}

// A picture of a kind, as a document embeds it: PNG, JPEG, GIF, BMP or
// SVG. GIF goes through ImageMagick, which Qt does not write.
QByteArray pictureBytes(const QString& kind, QSize size, int seed) {
    // SVG is written as text, not drawn: a filled rectangle of the given size and a circle with a
    // radius of half the shorter side.
    if (kind == u"svg")
        return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                              "height=\"%2\"><rect width=\"%1\" height=\"%2\" fill=\"#%3\"/>"
                              "<circle cx=\"%4\" cy=\"%4\" r=\"%4\" fill=\"navy\"/></svg>")
            .arg(size.width())
            .arg(size.height())
            .arg(QString::number(0x204060 + seed * 0x1511, 16).right(6))
            .arg(std::min(size.width(), size.height()) / 2)
            .toLatin1();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    const QImage image = drawnPicture(size, seed);
    if (kind != u"gif") {
        // Any kind other than jpeg and bmp is saved as PNG.
        image.save(&out, kind == u"jpeg" ? "JPEG" : kind == u"bmp" ? "BMP" : "PNG");
        return bytes;
    }
    // For GIF the picture is saved as PNG and piped through convert's standard input and output.
    image.save(&out, "PNG");
    QProcess convert;
    convert.start(QStringLiteral("convert"), {QStringLiteral("png:-"), QStringLiteral("gif:-")});
    convert.write(bytes);
    convert.closeWriteChannel();
    convert.waitForFinished(30000);
    return convert.readAllStandardOutput();
}

// A flat ODF text document of `body`, with a numbered and a bulleted list
// style.
QByteArray flatOdt(const QString& body) {
    // The automatic styles define the lists "Numbered" (levels written "1." and "a)") and
    // "Bullets" that Odt::list names; body is inserted as markup, unescaped.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
               "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
               "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\" "
               "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
               "<office:automatic-styles>"
               "<text:list-style style:name=\"Numbered\">"
               "<text:list-level-style-number text:level=\"1\" style:num-suffix=\".\" "
               "style:num-format=\"1\"/>"
               "<text:list-level-style-number text:level=\"2\" style:num-suffix=\")\" "
               "style:num-format=\"a\"/></text:list-style>"
               "<text:list-style style:name=\"Bullets\">"
               "<text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"\u2022\"/>"
               "<text:list-level-style-bullet text:level=\"2\" text:bullet-char=\"\u25e6\"/>"
               "</text:list-style></office:automatic-styles>"
               "<office:body><office:text>%1</office:text></office:body></office:document>")
        .arg(body)
        .toUtf8();
}

// A document's parts, written as flat ODF.
class Odt {
public:
    // Holds the paragraphs that paragraph appends; picture, table, list and link return their
    // markup for the caller to place.
    QString body;

    // The text is inserted unescaped, so it may hold markup such as a picture or a link.
    void paragraph(const QString& text) { body += QStringLiteral("<text:p>%1</text:p>").arg(text); }
    // A picture of `kind`, `pixels` large, shown `centimetres` large.
    QString picture(const QString& kind, QSize pixels, QSizeF centimetres,
                    const QString& anchor = QStringLiteral("as-char")) {
        // Numbers the picture within this Odt, and the number also seeds its drawing, so every
        // picture of one Odt is different.
        const int n = ++m_pictures;
        // Builds the MIME type from the kind, for example "image/png"; only SVG differs.
        const QString mime =
            kind == u"svg" ? QStringLiteral("image/svg+xml") : QStringLiteral("image/") + kind;
        // as-char anchors the frame in the text line; aVariedSetKeepsItsPicturesAndTables also
        // uses "char".
        return QStringLiteral("<draw:frame draw:name=\"picture%1\" text:anchor-type=\"%2\" "
                              "svg:width=\"%3cm\" svg:height=\"%4cm\"><draw:image "
                              "draw:mime-type=\"%5\"><office:binary-data>%6</office:binary-data>"
                              "</draw:image></draw:frame>")
            .arg(n)
            .arg(anchor)
            .arg(centimetres.width())
            .arg(centimetres.height())
            .arg(mime, QString::fromLatin1(pictureBytes(kind, pixels, n).toBase64()));
    }
    // A table of rows of cells: a cell "text" or "text@rowsxcolumns" for
    // one that spans, "-" for a place a spanning cell covers.
    QString table(const QList<QStringList>& rows, int columns) {
        // Numbers the table within this Odt and declares its column count once through a repeated
        // column.
        QString out = QStringLiteral("<table:table table:name=\"Table%1\"><table:table-column "
                                     "table:number-columns-repeated=\"%2\"/>")
                          .arg(++m_tables)
                          .arg(columns);
        for (const QStringList& row : rows) {
            out += QStringLiteral("<table:table-row>");
            for (const QString& cell : row) {
                // A covered cell stands where a spanning cell extends.
                if (cell == u"-") {
                    out += QStringLiteral("<table:covered-table-cell/>");
                    continue;
                }
                // "wide@1x2" splits into content "wide" and span "1x2", written as 1 row and 2
                // columns spanned.
                const QString content = cell.section(u'@', 0, 0);
                const QString span = cell.section(u'@', 1);
                out += QStringLiteral("<table:table-cell");
                if (!span.isEmpty())
                    out += QStringLiteral(" table:number-rows-spanned=\"%1\" "
                                          "table:number-columns-spanned=\"%2\"")
                               .arg(span.section(u'x', 0, 0), span.section(u'x', 1));
                // Content starting with '<' is taken as markup (paragraphs, a nested table, a
                // picture); anything else is wrapped in a paragraph.
                out += QStringLiteral(">") +
                       (content.startsWith(u'<')
                            ? content
                            : QStringLiteral("<text:p>%1</text:p>").arg(content)) +
                       QStringLiteral("</table:table-cell>");
            }
            out += QStringLiteral("</table:table-row>");
        }
        return out + QStringLiteral("</table:table>");
    }
    // A list of items, an item after ">" one level down.
    static QString list(const QString& style, const QStringList& items) {
        // A run of items starting with ">" after an item goes, without the ">", into one inner
        // list within that item.
        QString out = QStringLiteral("<text:list text:style-name=\"%1\">").arg(style);
        for (qsizetype i = 0; i < items.size(); ++i) {
            out += QStringLiteral("<text:list-item><text:p>%1</text:p>").arg(items[i]);
            if (i + 1 < items.size() && items[i + 1].startsWith(u'>')) {
                out += QStringLiteral("<text:list>");
                // Takes the whole run of ">" items and then steps back one so the outer ++i lands
                // on the next top-level item: with {"a", ">b", ">c", "d"}, i runs 1 and 2, stops
                // at 3, drops to 2, and the outer loop writes "d".
                for (++i; i < items.size() && items[i].startsWith(u'>'); ++i)
                    out += QStringLiteral("<text:list-item><text:p>%1</text:p></text:list-item>")
                               .arg(items[i].mid(1));
                --i;
                out += QStringLiteral("</text:list>");
            }
            out += QStringLiteral("</text:list-item>");
        }
        return out + QStringLiteral("</text:list>");
    }
    static QString link(const QString& target, const QString& text) {
        // Target and text are inserted unescaped, so a target with '&' must be passed as "&amp;",
        // as the links row does.
        return QStringLiteral("<text:a xlink:type=\"simple\" xlink:href=\"%1\">%2</text:a>")
            .arg(target, text);
    }

private:
    int m_pictures = 0;
    int m_tables = 0;
};

// Gives the look of the character at position in the editor's document, in the same terms as
// FlatOdt's.
Look lookOf(const QTextDocument& d, int position) {
    // QTextCursor needs a non-const document; the cursor only reads here.
    QTextCursor c(const_cast<QTextDocument*>(&d));
    // A cursor's charFormat is that of the character before it, so position + 1 gives the format
    // of the character at position.
    c.setPosition(position + 1);
    const QTextCharFormat f = c.charFormat();
    Look l;
    // DemiBold or heavier counts as bold, like the 600 threshold in FlatOdt::resolve.
    l.bold = f.fontWeight() >= QFont::DemiBold;
    l.italic = f.fontItalic();
    l.underline = f.fontUnderline();
    // A format without its own family or size falls back to the document's default font.
    l.font = f.fontFamilies().toStringList().value(0, d.defaultFont().family());
    l.points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize()
                                                         : d.defaultFont().pointSizeF();
    // The default 9.75 points becomes std::round(19.5) / 2 = 10, the size the RTF's half-points
    // can hold.
    l.points = std::round(l.points * 2) / 2; // half-points, as the file holds them
    // No foreground brush means the automatic colour, reported as "".
    l.colour = f.foreground().style() == Qt::NoBrush ? QString() : f.foreground().color().name();
    const Qt::Alignment a = c.block().blockFormat().alignment();
    // Alignment comes from the character's block; any other alignment reads as left.
    l.align = (a & Qt::AlignHCenter) ? "center" : (a & Qt::AlignRight) ? "right" : "left";
    return l;
}

} // namespace

// Runs the RTF tests against headless LibreOffice and, through SuiteFixture, drives the editor's
// tool window.
class TestInterop : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    // The soffice executable found on the path; empty when it is not installed.
    QString office;
    // The scratch folder for LibreOffice's profile, the generated inputs and the "out" folder of
    // conversions, kept for the whole run so the profile is made only once.
    QTemporaryDir dir;

    // Converts files with LibreOffice, all at once; the outputs by input,
    // "" for one it did not write.
    QStringList convertAll(const QStringList& inputs, const QString& format,
                           const QStringList& extra = {}) {
        // Runs one LibreOffice process for all inputs, with a profile in the test's own folder.
        QProcess p;
        QStringList args{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                         "--norestore"};
        args << extra << "--convert-to" << format << "--outdir" << dir.filePath("out") << inputs;
        // The output extension is the part of the format before ':', so "rtf:Rich Text Format"
        // gives ".rtf".
        const QString ext = format.section(u':', 0, 0);
        const auto outputs = [&] {
            QStringList out;
            for (const QString& input : inputs) {
                // Each output is named by its input's complete base name: "x.fodt" becomes
                // "out/x.rtf".
                const QString path =
                    dir.filePath("out/" + QFileInfo(input).completeBaseName() + "." + ext);
                out << (QFile::exists(path) ? path : QString());
            }
            return out;
        };
        // Runs at most twice and only while an output is missing, so a complete first run is not
        // repeated.
        for (int attempt = 0; attempt < 2 && outputs().contains(QString()); ++attempt) {
            p.start(office, args); // the first run may only make the profile
            p.waitForFinished(240000);
        }
        return outputs();
    }

    // Empty when the file cannot be opened.
    static QByteArray contentsOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What LibreOffice shows of an RTF file.
    Shown shownByLibreOffice(const QString& xhtml) {
        // A parse error is only warned about; what was read up to it is still returned.
        Xhtml parsed;
        if (!parsed.parse(contentsOf(xhtml)))
            qWarning() << "LibreOffice's XHTML does not parse:" << xhtml;
        return parsed.shown;
    }

    // Opens `path` in the editor as a person does, types a word at its
    // end, and saves it through the Save button as `saved`; a document
    // that held what the editor cannot keep is saved all the same, once
    // the editor has said so.
    void openEditAndSave(const QString& path, const QString& saved, bool mayHoldUnkept) {
        // Starts a fresh suite with the text tool shown for each document, so no state carries
        // over from the previous one.
        start("text");
        // Each scripted dialog stays open 20 ms after what was queued has run.
        env->dialogs.openMs = 20;
        // Answers the editor's question about content it cannot keep with its second choice, so
        // the save goes ahead.
        if (mayHoldUnkept)
            env->dialogs.chooseAnswers.enqueue(1);
        env->dialogs.openAnswers.enqueue(path);
        // The open goes through the menu action, which takes the queued answer as the file to
        // open.
        frame->text().client()->findChild<QAction*>("mnuOpen")->trigger();
        waitForLoad(frame->text());
        platform::RichTextBox* box = frame->text().form()->richTextBox();
        QVERIFY(!box->toPlainText().isEmpty());
        box->setFocus();
        // Ctrl+End puts the cursor after the last character, so " edited" is typed onto the last
        // paragraph, "The end." in the generated documents.
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(box, " edited");
        env->dialogs.saveAnswers.enqueue(saved);
        // The queued save answer names the file the Save button writes.
        QTest::mouseClick(control(frame->text(), "Command3"), Qt::LeftButton);
        waitForLoad(frame->text());
        QVERIFY2(env->dialogs.errors.isEmpty(), qPrintable(env->dialogs.errors.join(u'\n')));
        if (!mayHoldUnkept) // nothing is lost, so the save asks nothing
            QCOMPARE(env->dialogs.calls, QStringList({"open", "save"}));
        // Tears the suite down, which keeps each document's run independent.
        stop();
    }

    // Each document written as RTF by LibreOffice, opened, edited and saved
    // by the editor, and both read back by LibreOffice: what it shows of
    // each, the original's first.
    QList<std::pair<Shown, Shown>> throughTheEditor(const QStringList& documents,
                                                    bool mayHoldUnkept = false) {
        QList<std::pair<Shown, Shown>> out;
        // Converts all documents in one LibreOffice run, since each run costs a process start.
        const QStringList rtf = convertAll(documents, "rtf:Rich Text Format");
        QStringList saved;
        for (const QString& path : rtf) {
            // A document LibreOffice did not convert ends the round early; callers then see fewer
            // pairs than documents and fail their size check.
            if (path.isEmpty())
                return out;
            // A saved file is named "<base>-saved.rtf", so its XHTML does not overwrite the
            // original's.
            saved << dir.filePath(QFileInfo(path).completeBaseName() + "-saved.rtf");
            openEditAndSave(path, saved.last(), mayHoldUnkept);
            // Stops at the first failed check of openEditAndSave, which QVERIFY returns from
            // without failing this method.
            if (QTest::currentTestFailed())
                return out;
        }
        // Originals come first, then the saved files, so xhtml[i] and xhtml[i + rtf.size()] belong
        // to the same document.
        const QStringList xhtml = convertAll(rtf + saved, "html:XHTML Writer File:UTF8");
        for (qsizetype i = 0; i < rtf.size(); ++i)
            out << std::pair{shownByLibreOffice(xhtml[i]),
                             shownByLibreOffice(xhtml[i + rtf.size()])};
        return out;
    }

    QString writeDocument(const QString& name, const QString& body) {
        // Writes the flat ODF under the given name with ".fodt", in the scratch folder.
        const QString path = dir.filePath(name + ".fodt");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(flatOdt(body));
        return path;
    }

    static bool sameSizes(const QList<QSizeF>& a, const QList<QSizeF>& b) {
        // Sizes must match in order and count, each side within 0.02 cm.
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (qAbs(a[i].width() - b[i].width()) > 0.02 ||
                qAbs(a[i].height() - b[i].height()) > 0.02)
                return false;
        return true;
    }

    // Converts with LibreOffice; returns the output path, or "" on failure.
    QString convert(const QString& input, const QString& format, const QStringList& extra = {}) {
        // Converts a single input, with the same private profile as convertAll.
        QProcess p;
        QStringList args{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                         "--norestore"};
        args << extra << "--convert-to" << format << "--outdir" << dir.filePath("out") << input;
        // A run that times out after 120 s gives "" at once; otherwise a second run is made only
        // when the first wrote nothing.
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
        // Without soffice every test is skipped, unless TAVRIN_REQUIRE_ALL turns the skip into a
        // failure.
        office = QStandardPaths::findExecutable("soffice");
        if (office.isEmpty())
            SKIP_UNLESS_REQUIRED("LibreOffice is not installed");
    }

    void libreOfficeReadsOurFile() {
        // Arial at 9.75 points is the document default that characters without their own font or
        // size fall back to.
        QTextDocument doc;
        QFont base(QStringLiteral("Arial"));
        base.setPointSizeF(9.75);
        doc.setDefaultFont(base);
        QTextCursor c(&doc);
        // Each run gets a fresh format, so it carries only what its setup sets and inherits the
        // rest from the document default.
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
        // setBlockFormat below acts on the block the cursor is in, which is the paragraph just
        // written, so each alignment is set after its text.
        c.insertBlock();
        put("Courier", [](QTextCharFormat& f) {
            f.setFontFamilies({"Courier New"});
            f.setFontPointSize(14);
        });
        put(" red", [](QTextCharFormat& f) { f.setForeground(QColor(255, 0, 0)); });
        // Accented and CJK characters and braces have to be escaped in RTF.
        put(QStringLiteral(" déjà 漢字 {x}"), [](QTextCharFormat&) {});
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(centred);
        c.insertBlock();
        // 11.5 points is a whole number of half-points, so it needs no rounding.
        put("right", [](QTextCharFormat& f) { f.setFontPointSize(11.5); });
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        c.setBlockFormat(right);

        const QString path = dir.filePath("ours.rtf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file comes from our RTF writer; LibreOffice then turns it into flat ODF for FlatOdt.
        f.write(platform::rtf::write(doc));
        f.close();
        const QString fodt = convert(path, "fodt");
        QVERIFY2(!fodt.isEmpty(), "LibreOffice did not convert the file");
        QFile out(fodt);
        QVERIFY(out.open(QIODevice::ReadOnly));
        FlatOdt theirs;
        QVERIFY(theirs.parse(out.readAll()));
        // The texts have to agree first, or the positions compared below would not match.
        QCOMPARE(theirs.text, doc.toPlainText());
        // Every character except paragraph breaks is compared, with position i meaning the same in
        // both texts.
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
        // The fixture's HTML is copied to the scratch folder so the converted RTF lands in "out"
        // there.
        const QString fixture = QFINDTESTDATA("fixtures/formatted.html");
        QVERIFY(!fixture.isEmpty());
        QFile::copy(fixture, dir.filePath("formatted.html"));
        // The HTML filter makes LibreOffice read the file as a web page in its writer.
        const QString rtf = convert(dir.filePath("formatted.html"), "rtf:Rich Text Format",
                                    {"--infilter=HTML (StarWriter)"});
        QVERIFY2(!rtf.isEmpty(), "LibreOffice did not write RTF");
        QFile f(rtf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTextDocument doc;
        QVERIFY(platform::rtf::read(f.readAll(), doc));
        // Surrounding whitespace is trimmed before the text is compared.
        const QString plain = doc.toPlainText().trimmed();
        QCOMPARE(plain, QStringLiteral("Centred bold\nPlain italic under red"));
        // Finds a whole word with \b on both sides and gives the look of its first character.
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
        // Either automatic or explicit black is accepted for uncoloured text.
        QVERIFY(at("Plain").colour.isEmpty() || at("Plain").colour == "#000000");
    }

    // Documents the test makes, written as RTF by LibreOffice (or, where
    // LibreOffice writes no such RTF, by the test): every character
    // LibreOffice shows of that RTF is in what we read of it.
    void noCharacterLibreOfficeShowsGoesMissing_data() {
        // name gives the file's extension, which picks how it is turned into RTF; dropListText
        // strips the written list labels.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("dropListText");
        // Each HTML row declares UTF-8, so its non-Latin text is read as such.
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
        // Nested, lettered and Roman lists whose RTF loses its label groups, so our reader has
        // only the list table to go by.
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
        // The source is written to the scratch folder as UTF-8.
        const QString input = dir.filePath(name);
        {
            QFile f(input);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(source.toUtf8());
        }
        // HTML inputs need LibreOffice's HTML filter; flat ODF is recognised without one.
        const QStringList filter =
            name.endsWith(".html") ? QStringList{"--infilter=HTML (StarWriter)"} : QStringList{};
        // .rtf rows are used as written, with no conversion.
        const QString rtf =
            name.endsWith(".rtf") ? input : convert(input, "rtf:Rich Text Format", filter);
        QVERIFY2(!rtf.isEmpty(), "LibreOffice did not write RTF");
        if (dropListText) {
            QFile f(rtf);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray bare = withoutListText(f.readAll());
            // The labels must be gone while the list reference \ls1 remains, or the row would test
            // nothing.
            QVERIFY(!bare.contains("listtext") && bare.contains("\\ls1"));
            // The file is emptied and rewritten without its labels.
            f.resize(0);
            f.write(bare);
        }
        // LibreOffice's plain text of the RTF stands for what it shows.
        const QString text = convert(rtf, "txt:Text (encoded):UTF8");
        QVERIFY2(!text.isEmpty(), "LibreOffice did not read its RTF back");
        QFile shown(text), written(rtf);
        QVERIFY(shown.open(QIODevice::ReadOnly) && written.open(QIODevice::ReadOnly));
        QTextDocument doc;
        QVERIFY(platform::rtf::read(written.readAll(), doc));
        // Counts each character of our reading, so repeats are matched as well as presence.
        QHash<QChar, int> ours;
        for (QChar c : doc.toPlainText())
            ++ours[c];
        QString missing;
        QHash<QChar, int> theirs;
        for (QChar c : QString::fromUtf8(shown.readAll())) {
            // Whitespace and the byte order mark that LibreOffice's UTF-8 text may start with are
            // ignored.
            if (c.isSpace() || c == QChar(0xFEFF))
                continue;
            // A character is missing once LibreOffice shows it more times than we read it: a third
            // 'a' against our two is reported. Extra characters of ours are never a failure.
            if (++theirs[c] > ours.value(c))
                missing += c;
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable("missing: " + missing + " | ours: " + doc.toPlainText()));
    }

    // Documents LibreOffice writes, opened, edited and saved by the editor:
    // read back by LibreOffice, each keeps its pictures at their pixel and
    // page sizes, its tables' grids and cell texts, its links and its
    // list items.
    void documentsKeepWhatTheyHeld_data() {
        // Each row is the body of a flat ODF document; the test makes the file from it.
        QTest::addColumn<QString>("body");
        // One Odt is shared by all rows, so picture and table numbers keep rising and no two
        // pictures are drawn from the same seed.
        Odt d;
        QTest::newRow("a short report")
            << QStringLiteral("<text:h text:outline-level=\"1\">Report</text:h>") +
                   QStringLiteral("<text:p>Our logo %1 heads it.</text:p>")
                       .arg(d.picture("png", QSize(40, 30), QSizeF(2, 1.5))) +
                   d.table({{"Region", "Sales"}, {"North", "12"}, {"South", "9"}}, 2) +
                   Odt::list("Bullets", {"first point", "second point", "third point"}) +
                   QStringLiteral("<text:p>More at %1.</text:p>")
                       .arg(Odt::link("https://example.org/report", "our site")) +
                   QStringLiteral("<text:p>The end.</text:p>");
        QTest::newRow("pictures of each kind")
            << QStringLiteral("<text:p>PNG %1 JPEG %2</text:p><text:p>GIF %3 BMP %4 SVG %5</text:p>"
                              "<text:p>The end.</text:p>")
                   .arg(d.picture("png", QSize(64, 48), QSizeF(3, 2.25)),
                        d.picture("jpeg", QSize(50, 20), QSizeF(2.5, 1)),
                        d.picture("gif", QSize(30, 30), QSizeF(1, 1)),
                        d.picture("bmp", QSize(21, 13), QSizeF(2.1, 1.3)),
                        d.picture("svg", QSize(60, 40), QSizeF(3, 2)));
        // "wide" spans two columns, covering B1, and "tall" spans two rows, covering C2.
        QTest::newRow("merged cells")
            << d.table({{"wide@1x2", "-", "tall@2x1"}, {"A2", "B2", "-"}, {"A3", "B3", "C3"}}, 3) +
                   QStringLiteral("<text:p>The end.</text:p>");
        // The nested table's markup starts with '<', so Odt::table puts it into the cell as it is.
        QTest::newRow("a table in a cell")
            << d.table({{"outer", d.table({{"n1", "n2"}, {"n3", "n4"}}, 2) +
                                      QStringLiteral("<text:p>below</text:p>")},
                        {"A2", "B2"}},
                       2) +
                   QStringLiteral("<text:p>The end.</text:p>");
        QTest::newRow("pictures in cells")
            << d.table({{QStringLiteral("<text:p>%1</text:p>")
                             .arg(d.picture("png", QSize(16, 16), QSizeF(1, 1))),
                         "text"},
                        {"more", QStringLiteral("<text:p>%1</text:p>")
                                     .arg(d.picture("jpeg", QSize(24, 12), QSizeF(2, 1)))}},
                       2) +
                   QStringLiteral("<text:p>The end.</text:p>");
        // Thirty items, each with one detail a level down: 60 entries; the bulleted list takes the
        // first 20, items 1 to 10 with their details.
        QStringList items;
        for (int i = 1; i <= 30; ++i)
            items << QStringLiteral("item %1").arg(i) << QStringLiteral(">detail %1").arg(i);
        QTest::newRow("long lists") << Odt::list("Numbered", items) +
                                           Odt::list("Bullets", items.mid(0, 20)) +
                                           QStringLiteral("<text:p>The end.</text:p>");
        // The ampersand is escaped because Odt::link inserts the target unescaped.
        QTest::newRow("links")
            << QStringLiteral(
                   "<text:p>Write to %1, read %2 or %3.</text:p><text:p>The end.</text:p>")
                   .arg(Odt::link("mailto:someone@example.org", "someone"),
                        Odt::link("https://example.org/a?b=1&amp;c=2", "the page"),
                        Odt::link("http://example.com/", "another"));
    }
    void documentsKeepWhatTheyHeld() {
        QFETCH(QString, body);
        // The data tag names the file, spaces made dashes: "a short report" becomes
        // "fixture-a-short-report.fodt".
        const auto shown = throughTheEditor({writeDocument(
            QStringLiteral("fixture-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'), body)});
        QCOMPARE(shown.size(), 1);
        const auto& [original, ours] = shown[0];
        // Shows the typed word reached the end of the document and that LibreOffice read the saved
        // file.
        QVERIFY(ours.text.contains("The end. edited"));
        QCOMPARE(ours.pictures, original.pictures);
        QVERIFY2(sameSizes(ours.sizes, original.sizes), "the pictures' sizes on the page");
        QCOMPARE(ours.tables, original.tables);
        QCOMPARE(ours.links, original.links);
        QCOMPARE(ours.items, original.items);
        // What LibreOffice showed of its own file is what the document held.
        QCOMPARE(original.pictures.isEmpty(), !body.contains("draw:image"));
        QCOMPARE(original.tables.isEmpty(), !body.contains("table:table"));
    }

    // Many documents of pictures of each kind, tables with merged and
    // nested cells and long lists, made at random: each keeps every
    // picture and table through a save by the editor.
    void aVariedSetKeepsItsPicturesAndTables() {
        // A fixed seed makes the same 24 documents on every run.
        QRandomGenerator random(20261214);
        const QStringList kinds = {"png", "jpeg", "gif", "bmp", "svg"};
        QStringList documents;
        constexpr int Documents = 24;
        QList<QStringList> grids(Documents); // each document's tables, as made
        for (int n = 0; n < Documents; ++n) {
            Odt d;
            QString body = QStringLiteral("<text:p>Document %1</text:p>").arg(n);
            const auto picture = [&] {
                // Pictures are 4 to 123 pixels wide and 4 to 93 high.
                const QSize pixels(4 + int(random.bounded(120)), 4 + int(random.bounded(90)));
                // Each pixel is shown 0.02 to 0.06 cm large.
                const double scale = 0.02 + random.bounded(5) * 0.01;
                // One picture in four is anchored to a character, which makes the editor's save
                // ask about it; hence throughTheEditor gets true below.
                return d.picture(kinds[int(random.bounded(kinds.size()))], pixels,
                                 QSizeF(pixels.width() * scale, pixels.height() * scale),
                                 random.bounded(4) == 0 ? QStringLiteral("char")
                                                        : QStringLiteral("as-char"));
            };
            // A table of random size, cells merged across and down, some
            // holding a picture or (one deep) a table: its flat ODF, and
            // the grid it is, as the XHTML of it says.
            const auto table = [&](int depth, auto& self) -> std::pair<QString, QString> {
                // Tables have 1 to 6 rows and 1 to 5 columns.
                const int rows = 1 + int(random.bounded(6));
                const int columns = 1 + int(random.bounded(5));
                // An empty place has not been filled yet; a filled one holds a cell or "-" for a
                // place a spanning cell covers.
                QList<QStringList> grid(rows, QStringList(columns));
                QStringList described;
                for (int r = 0; r < rows; ++r) {
                    QStringList cells;
                    for (int c = 0; c < columns; ++c) {
                        if (!grid[r][c].isEmpty())
                            continue; // covered
                        // One cell in five spans down, and one in five spans across, each no
                        // further than the table's edge.
                        int down = random.bounded(5) == 0 ? 1 + int(random.bounded(rows - r)) : 1;
                        int across =
                            random.bounded(5) == 0 ? 1 + int(random.bounded(columns - c)) : 1;
                        // True when every place the span would cover is still empty.
                        const auto free = [&] {
                            for (int i = 0; i < down; ++i)
                                for (int k = 0; k < across; ++k)
                                    if (!grid[r + i][c + k].isEmpty())
                                        return false;
                            return true;
                        };
                        // The span shrinks down first, then across, until it is free; 1 by 1 is
                        // always free, because grid[r][c] is empty here, so the loop ends.
                        while (!free())
                            down > 1 ? --down : --across;
                        QString content = QStringLiteral("r%1c%2").arg(r).arg(c);
                        QString shown = content;
                        const int what = int(random.bounded(12));
                        // One cell in twelve holds a nested table, only at depth 0 so nesting is
                        // one deep; another one in twelve holds a picture.
                        if (what == 0 && depth < 1) {
                            const auto [nested, nestedShown] = self(depth + 1, self);
                            content = nested + QStringLiteral("<text:p>after</text:p>");
                            shown = nestedShown + QStringLiteral(" after");
                        } else if (what == 1) {
                            content =
                                QStringLiteral("<text:p>%1 %2</text:p>").arg(content, picture());
                            shown += QStringLiteral(" [picture]");
                        }
                        const bool spans = down > 1 || across > 1;
                        // Builds the cell for Odt::table, for example "r0c1@1x2".
                        grid[r][c] =
                            spans ? QStringLiteral("%1@%2x%3").arg(content).arg(down).arg(across)
                                  : content;
                        // The expected description uses Xhtml::table's form, so it can be compared
                        // with what LibreOffice shows.
                        cells << shown + (spans ? QStringLiteral("{%1x%2}").arg(down).arg(across)
                                                : QString());
                        // Every other place the span covers is marked "-", becoming a covered cell
                        // and being skipped on later passes.
                        for (int i = 0; i < down; ++i)
                            for (int k = 0; k < across; ++k)
                                if (i || k)
                                    grid[r + i][c + k] = QStringLiteral("-");
                    }
                    described << cells.join(u'|');
                }
                // Returns the table's markup together with the grid LibreOffice is expected to
                // show for it.
                return {d.table(grid, columns), u'[' + described.join(u'/') + u']'};
            };
            // The bound is drawn again at each test of the condition; parts 0 to 2 always pass and
            // part 6 never does, so a document has 3 to 6 parts.
            for (int part = 0; part < 3 + int(random.bounded(4)); ++part) {
                switch (random.bounded(3)) {
                case 0:
                    body += QStringLiteral("<text:p>A picture %1 here.</text:p>").arg(picture());
                    break;
                case 1: {
                    const auto [xml, shown] = table(0, table);
                    body += xml + QStringLiteral("<text:p>between</text:p>");
                    grids[n] << shown;
                    break;
                }
                default: {
                    QStringList items;
                    // Lists have 5 to 44 items; after the first item, one in four goes a level
                    // down.
                    const int count = 5 + int(random.bounded(40));
                    for (int i = 0; i < count; ++i)
                        items << QStringLiteral("%1item %2")
                                     .arg(random.bounded(4) == 0 && i > 0 ? ">" : "")
                                     .arg(i);
                    body += Odt::list(random.bounded(2) ? "Numbered" : "Bullets", items);
                }
                }
            }
            body += QStringLiteral("<text:p>The end.</text:p>");
            documents << writeDocument(QStringLiteral("varied-%1").arg(n), body);
        }
        // Pictures anchored to a character float: the save says their
        // places are lost, and keeps them where they are anchored.
        const auto shown = throughTheEditor(documents, true);
        // throughTheEditor stops early on a failure, so fewer pairs than documents means a
        // document went wrong.
        QCOMPARE(shown.size(), qsizetype(Documents));
        int pictures = 0, tables = 0, withPictures = 0, withTables = 0, picturesKept = 0,
            tablesKept = 0, gridsShown = 0, gridsKept = 0, listsKept = 0;
        QStringList lost;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const auto& [original, ours] = shown[i];
            pictures += int(original.pictures.size());
            tables += int(original.tables.size());
            withPictures += !original.pictures.isEmpty();
            withTables += !original.tables.isEmpty();
            // Pictures are kept when their pixel sizes and their page sizes both match.
            const bool keepsPictures =
                ours.pictures == original.pictures && sameSizes(ours.sizes, original.sizes);
            // A table kept: as many, each with the same cells' texts.
            const auto texts = [](const QStringList& tables) {
                // Strips brackets, separators and span marks so only cell texts remain:
                // "[a|b{1x2}/c]" gives a, b, c.
                static const QRegularExpression structure(
                    QStringLiteral("[\\[\\]/|]|\\{\\d+x\\d+\\}"));
                QList<QStringList> out;
                for (const QString& t : tables) {
                    QStringList cells;
                    for (const QString& cell : t.split(structure, Qt::SkipEmptyParts))
                        if (!cell.trimmed().isEmpty())
                            cells << cell.trimmed();
                    out << cells;
                }
                return out;
            };
            // This compares the cells' texts only; grids are checked separately against what was
            // made.
            const bool keepsTables = texts(ours.tables) == texts(original.tables);
            picturesKept += keepsPictures;
            tablesKept += keepsTables;
            // The grids as made: a save keeps every one LibreOffice showed
            // as made from its own file.
            const bool shownAsMade = original.tables == grids[i];
            gridsShown += shownAsMade;
            gridsKept += ours.tables == grids[i];
            listsKept += ours.items == original.items;
            // A document is lost when its pictures or cell texts change, or when LibreOffice
            // showed its grids as made and the save changed them.
            if (!keepsPictures || !keepsTables || (shownAsMade && ours.tables != grids[i]))
                lost << QFileInfo(documents[i]).completeBaseName();
            // Any grid that differs from what was made is logged, even where it does not fail the
            // test.
            if (ours.tables != grids[i] || original.tables != grids[i])
                qInfo().noquote() << documents[i] << "\n  made:       " << grids[i]
                                  << "\n  LibreOffice:" << original.tables
                                  << "\n  saved:      " << ours.tables;
        }
        qInfo("%d documents (%d pictures in %d, %d tables in %d): every picture kept in %d, "
              "every table and its cells' text in %d, the same list items in %d; tables' grids "
              "as made: %d as LibreOffice reads its own file, %d as it reads the saved one",
              Documents, pictures, withPictures, tables, withTables, picturesKept, tablesKept,
              listsKept, gridsShown, gridsKept);
        // Fails with the base names of the lost documents.
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u' ')));
    }
};

// Creates the application and runs every test slot of TestInterop.
QTEST_MAIN(TestInterop)
#include "tst_interop.moc"
