/*
 * Turns a QTextDocument into RTF, writing the body paragraph by paragraph while fonts and colours
 * collect into index tables as runs use them. header() is built from those tables afterwards, so
 * it is only complete once the body is. write does everything in one call, while PartWriter
 * resumes writeFor in time slices, with m_next as the cursor. Tables are walked by blockInTables,
 * which keeps one open row per nesting depth. List tables kept from the source file go into the
 * header with their font numbers remapped.
 */
#include "formats/rtfwriter.h"

#include "formats/rtfkept.h"
#include "formats/rtfpicture.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

namespace platform::rtf {

class Writer {
public:
    explicit Writer(const QTextDocument& document)
        : m_document(document)
        , m_next(document.begin())
        , m_defaultFamily(document.defaultFont().family())
        , m_defaultSize(document.defaultFont().pointSizeF()) {
        // Allows about two bytes of RTF per character plus a margin, so that appending rarely
        // reallocates.
        m_body.reserve(document.characterCount() * 2 + 256);
        // The default family is registered first so that it gets index 0, the font that \deff0 in
        // header() names.
        fontIndex(m_defaultFamily);
        // Without child frames no paragraph lies in a table, so writeFor takes the path that skips
        // the table walk.
        m_hasFrames = !document.rootFrame()->childFrames().isEmpty();
        keepLists(keptLists(document));
    }

    // Resumes at m_next and writes paragraphs until the document ends or the budget is spent. Time
    // is checked only every 256 paragraphs, so a slice can overrun by up to 255 paragraphs. The
    // result is true once no paragraph is left.
    bool writeFor(qint64 nanoseconds) {
        QElapsedTimer spent;
        spent.start();
        // Every paragraph ends in \\par, the last one too, as readers expect;
        // a cell's last one in \\cell.
        for (int count = 1; m_next.isValid(); m_next = m_next.next(), ++count) {
            if (m_hasFrames) {
                blockInTables(m_next);
            } else {
                paragraph(m_next, 0);
                m_body += "\\par\n";
            }
            ++m_written;
            if (count % 256 == 0 && spent.nsecsElapsed() >= nanoseconds) {
                // The return skips the loop's own step, so m_next advances here and the next call
                // starts at the following paragraph.
                m_next = m_next.next();
                return !m_next.isValid();
            }
        }
        return true;
    }

    // The colour table starts with an empty entry, the automatic colour, which is why colourIndex
    // counts from 1.
    QByteArray header() const {
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            // Each font is declared with \fnil\fcharset0, whatever its family; its position in
            // m_fonts is its \f number.
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
            out += escapedPlain(m_fonts[i]);
            out += ";}";
        }
        out += "}\n{\\colortbl ;";
        for (const QRgb c : m_colours) {
            out += "\\red" + QByteArray::number(qRed(c)) + "\\green" +
                   QByteArray::number(qGreen(c)) + "\\blue" + QByteArray::number(qBlue(c)) + ';';
        }
        out += "}\n";
        out += m_lists;
        return out;
    }

private:
    // Indexes are handed out in order of first use, and a family always gets the same one, so
    // m_fonts and m_fontIndex stay in step.
    int fontIndex(const QString& family) {
        const auto found = m_fontIndex.constFind(family);
        if (found != m_fontIndex.cend())
            return *found;
        const int index = int(m_fonts.size());
        m_fonts.append(family);
        m_fontIndex.insert(family, index);
        return index;
    }

    // The index is taken after appending, so the first colour seen gets 1 and the second gets 2.
    int colourIndex(QRgb colour) {
        const auto found = m_colourIndex.constFind(colour);
        if (found != m_colourIndex.cend())
            return *found;
        m_colours.append(colour);
        const int index = int(m_colours.size()); // 0 is the automatic colour
        m_colourIndex.insert(colour, index);
        return index;
    }

    // Writes \pard, the alignment, an optional list reference and the runs, but not the closing
    // \par or \cell, which callers add. At depth 1 it adds \intbl; at 2 or more it also adds
    // \itapN.
    void paragraph(const QTextBlock& block, int depth) {
        m_body += "\\pard";
        if (depth > 0) {
            m_body += "\\intbl";
            if (depth > 1)
                m_body += "\\itap" + QByteArray::number(depth);
        }
        const QTextBlockFormat format = block.blockFormat();
        // Only the horizontal bits count: centre is tested first, then right, then justify.
        // Anything else, including no alignment at all, writes \ql.
        const Qt::Alignment a = format.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            m_body += "\\qc";
        else if (a & (Qt::AlignRight))
            m_body += "\\qr";
        else if (a & Qt::AlignJustify)
            m_body += "\\qj";
        else
            m_body += "\\ql";
        // A list of the file's, whose tables the header holds; a paragraph
        // whose label stands elsewhere than at its start leaves it, so that
        // a reader does not put another label there.
        bool listed = !m_lists.isEmpty() && format.hasProperty(ListOverrideProperty);
        // Looks only at the first label fragment. A paragraph with no label fragment at all stays
        // listed.
        for (auto it = block.begin(); listed && !it.atEnd(); ++it) {
            if (it.fragment().charFormat().boolProperty(ListLabelProperty)) {
                listed = it.fragment().position() == block.position();
                break;
            }
        }
        if (listed)
            m_body += "\\ls" + QByteArray::number(format.intProperty(ListOverrideProperty)) +
                      "\\ilvl" + QByteArray::number(format.intProperty(ListLevelProperty));
        // The space ends the last control word so that the text after it is not read as part of
        // it.
        m_body += ' ';
        QString link; // the target of the link being written
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            const QString target = f.isAnchor() ? f.anchorHref() : QString();
            // A link spans consecutive fragments with the same href. A field opens when the target
            // changes to a non-empty one. It closes with two braces, one for fldrslt and one for
            // field, when the target changes again or the paragraph ends.
            if (target != link) {
                if (!link.isEmpty())
                    m_body += "}}";
                if (!target.isEmpty())
                    m_body +=
                        "{\\field{\\*\\fldinst HYPERLINK " + instruction(target) + "}{\\fldrslt ";
                link = target;
            }
            if (f.isImageFormat()) {
                const QByteArray picture = pictureRtf(f.toImageFormat(), m_document);
                // An image fragment holds one character per picture, so the picture's RTF is
                // repeated fragment.length() times.
                for (qsizetype i = 0; i < fragment.length(); ++i)
                    m_body += picture;
            } else if (listed && fragment.position() == block.position() &&
                       f.boolProperty(ListLabelProperty)) {
                // The label as shown, for readers that do not number lists.
                m_body += "{\\listtext";
                run(fragment);
                m_body += '}';
            } else {
                run(fragment);
            }
        }
        if (!link.isEmpty())
            m_body += "}}";
    }

    // A link's target in a field's instruction.
    QByteArray instruction(const QString& target) {
        // A target starting with '#' becomes a bookmark reference: the escaped backslash makes the
        // instruction read \l. Quotes become %22 so that the quoted argument stays closed, and
        // characters below 0x20 are dropped.
        QString t = target;
        QByteArray out;
        if (t.startsWith(u'#')) {
            out += "\\\\l ";
            t.remove(0, 1);
        }
        out += '"';
        for (const QChar c : t) {
            if (c == u'"')
                out += "%22";
            else if (c == u'\\' || c == u'{' || c == u'}')
                out += '\\' + QByteArray(1, char(c.unicode()));
            else if (c.unicode() >= 0x20 && c.unicode() < 0x80)
                out += char(c.unicode());
            else if (c.unicode() >= 0x80)
                out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
        }
        out += '"';
        return out;
    }

    // --- tables -------------------------------------------------------------

    // The tables a position lies in, the outermost first.
    std::vector<QTextTable*> tablesAt(int position) const {
        // Climbs from the innermost frame to the root and inserts at the front, so index 0 is the
        // outermost table. Frames that are not tables are skipped, so the vector's size is the
        // table depth.
        std::vector<QTextTable*> tables;
        for (QTextFrame* f = m_document.frameAt(position); f; f = f->parentFrame())
            if (auto* table = qobject_cast<QTextTable*>(f))
                tables.insert(tables.begin(), table);
        return tables;
    }

    // The cells of a row as RTF writes them: each cell of the grid that
    // starts at a column, those going on from the rows above included; a
    // filler holding nothing is left out.
    struct Entry {
        // The grid column where the cell starts.
        int column;
        // True when the cell spans down from an earlier row.
        bool continuation;
        // True for a filler holding nothing, which is not written.
        bool left;
    };
    // Equal first and last positions mean the cell holds no characters.
    static bool leftOut(const QTextTableCell& cell) {
        return cell.format().boolProperty(CellFillerProperty) &&
               cell.firstPosition() == cell.lastPosition();
    }
    // cellAt returns the spanning cell for every column it covers, so keeping only the columns
    // where the cell starts gives one entry per cell. In a 3-column row whose first cell spans
    // columns 0 and 1, the entries are for columns 0 and 2.
    static std::vector<Entry> entriesOf(QTextTable* table, int row) {
        std::vector<Entry> entries;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(row, c);
            if (cell.column() == c)
                entries.push_back({c, cell.row() != row, leftOut(cell)});
        }
        return entries;
    }

    // A row of -1 means no row has started yet, so the first cell seen at any row starts one.
    struct OpenRow {
        QTextTable* table;
        int row;
        std::vector<Entry> entries;
        std::size_t next; // the entry the next cell is
    };

    // Writes one paragraph of a document with frames. m_rows is kept as the stack of open rows for
    // the tables the previous paragraph lay in.
    void blockInTables(const QTextBlock& block) {
        const std::vector<QTextTable*> tables = tablesAt(block.position());
        // The tables left since the last paragraph.
        std::size_t same = 0;
        // Rows of the tables shared with the previous paragraph stay open; deeper rows are
        // dropped.
        while (same < m_rows.size() && same < tables.size() && m_rows[same].table == tables[same])
            ++same;
        m_rows.resize(same, OpenRow{});
        const int depth = int(tables.size());
        // A paragraph Qt keeps before a table at the start of a cell or of
        // the document holds nothing of the file's.
        if (block.length() == 1 && block.next().isValid()) {
            const std::vector<QTextTable*> after = tablesAt(block.next().position());
            const bool first =
                tables.empty()
                    ? block == m_document.firstBlock()
                    : tables.back()->cellAt(block.position()).firstPosition() == block.position();
            // The paragraph is skipped when it is first in its cell or in the document and the
            // next paragraph lies in a table nested inside the same tables.
            if (first && after.size() > tables.size() &&
                std::equal(tables.cbegin(), tables.cend(), after.cbegin()))
                return;
            // Between two parts of one table, its rows go on.
            if (tables.empty() && after.size() == 1 &&
                block.blockFormat().boolProperty(TableGoesOnProperty))
                return;
        }
        // From the outermost depth inwards: a row higher than the open one starts a new row, and
        // continuation cells before this cell's column get empty cells, so cells come out in grid
        // order.
        for (int d = 1; d <= depth; ++d) {
            QTextTable* table = tables[std::size_t(d) - 1];
            const QTextTableCell cell = table->cellAt(block.position());
            if (int(m_rows.size()) < d)
                m_rows.push_back({table, -1, {}, 0});
            OpenRow& open = m_rows[std::size_t(d) - 1];
            if (cell.row() > open.row)
                startRow(open, cell.row(), d);
            // The cells before this one that go on from above.
            while (open.next < open.entries.size() &&
                   open.entries[open.next].column < cell.column())
                emptyEntry(open, d);
            // An empty filler at the innermost depth only steps past its entry. The paragraph is
            // not written and endRowIfDone is not called.
            if (d == depth && leftOut(cell)) {
                if (open.next < open.entries.size() &&
                    open.entries[open.next].column == cell.column())
                    ++open.next;
                return; // a filler holding nothing
            }
        }
        paragraph(block, depth);
        if (depth == 0) {
            m_body += "\\par\n";
            return;
        }
        OpenRow& open = m_rows.back();
        const QTextTableCell cell = open.table->cellAt(block.position());
        // Only a cell's last paragraph ends in \cell or \nestcell: a paragraph at 10 with length 5
        // ends a cell whose lastPosition is 14. Earlier paragraphs of the cell end in \par.
        if (cell.lastPosition() != block.position() + block.length() - 1) {
            m_body += "\\par\n";
            return;
        }
        m_body += depth == 1 ? "\\cell " : "\\nestcell ";
        ++open.next;
        endRowIfDone(open, depth);
    }

    // A nested row's definition follows its cells inside \nesttableprops, so only depth 1 writes
    // \trowd when the row starts.
    void startRow(OpenRow& open, int row, int depth) {
        open.row = row;
        open.entries = entriesOf(open.table, row);
        open.next = 0;
        if (depth == 1)
            m_body += rowDefinition(open) + '\n';
    }

    // A cell that holds nothing of its own: one going on from the cell
    // above, or a filler.
    void emptyEntry(OpenRow& open, int depth) {
        // next advances for fillers too, even though nothing is written for them.
        const Entry& entry = open.entries[open.next++];
        if (entry.left)
            return;
        // At depth 2 this writes \pard\intbl\itap2 \nestcell.
        m_body += depth == 1 ? "\\pard\\intbl \\cell "
                             : "\\pard\\intbl\\itap" + QByteArray::number(depth) + " \\nestcell ";
    }

    // Ends the row once only cells without content of their own are left,
    // and the rows after it made only of such cells.
    void endRowIfDone(OpenRow& open, int depth) {
        // A later entry that is neither a continuation nor a filler still has paragraphs of its
        // own to come, so the row stays open.
        for (;;) {
            for (std::size_t i = open.next; i < open.entries.size(); ++i)
                if (!open.entries[i].continuation && !open.entries[i].left)
                    return;
            while (open.next < open.entries.size())
                emptyEntry(open, depth);
            if (depth == 1)
                m_body += "\\row\n";
            else
                m_body += "{\\*\\nesttableprops " + rowDefinition(open) +
                          "\\nestrow}{\\nonesttables\\par}\n";
            // A following row made only of continuations and fillers has no paragraph of its own
            // to open it, so this loop starts and ends it here. Past the table's last row nothing
            // follows.
            if (open.row + 1 >= open.table->rows())
                return;
            const std::vector<Entry> next = entriesOf(open.table, open.row + 1);
            if (std::any_of(next.cbegin(), next.cend(),
                            [](const Entry& e) { return !e.continuation && !e.left; }))
                return;
            startRow(open, open.row + 1, depth);
        }
    }

    // \\trowd and the row's cells: how they merge, their borders, shading
    // and vertical alignment, and their right edges as the file had them,
    // else as the columns' widths make them.
    QByteArray rowDefinition(const OpenRow& open) {
        // Right edges are in twips, from the left edge of the row.
        QTextTable* table = open.table;
        const QList<QTextLength> widths = table->format().columnWidthConstraints();
        std::vector<int> edges{0};
        for (int c = 0; c < table->columns(); ++c) {
            const QTextLength w = widths.value(c);
            // A column without a fixed width gets an equal share of 640 pixels, and pixels times
            // 15 gives twips. With 4 columns each gets 160 px, or 2400 twips, so the edges are 0,
            // 2400, 4800, 7200 and 9600.
            const double pixels =
                w.type() == QTextLength::FixedLength ? w.rawValue() : 640.0 / table->columns();
            edges.push_back(edges.back() + int(std::lround(pixels * 15)));
        }
        // \trleft comes from the first cell that is not a filler and carries RowLeftProperty, and
        // is 0 if there is none.
        int left = 0;
        for (const Entry& e : open.entries) {
            const QTextTableCellFormat f =
                table->cellAt(open.row, e.column).format().toTableCellFormat();
            if (!e.left && f.hasProperty(RowLeftProperty)) {
                left = f.intProperty(RowLeftProperty);
                break;
            }
        }
        QByteArray out = "\\trowd\\trleft" + QByteArray::number(left);
        int previous = left;
        for (const Entry& e : open.entries) {
            if (e.left)
                continue;
            const QTextTableCell cell = table->cellAt(open.row, e.column);
            const QTextTableCellFormat f = cell.format().toTableCellFormat();
            // A cell spanning down from above gets \clvmrg; the first cell of a vertical span gets
            // \clvmgf.
            if (e.continuation)
                out += "\\clvmrg";
            else if (cell.rowSpan() > 1)
                out += "\\clvmgf";
            if (f.verticalAlignment() == QTextCharFormat::AlignMiddle)
                out += "\\clvertalc";
            else if (f.verticalAlignment() == QTextCharFormat::AlignBottom)
                out += "\\clvertalb";
            // The low four bits choose the top, left, bottom and right borders, and the bits above
            // them give the width, at least 1. For example, 0x2F gives all four sides with width
            // 2.
            const int borders = f.intProperty(CellBordersProperty);
            const QByteArray width = QByteArray::number(std::max(1, borders >> 4));
            for (const auto& [bit, word] : {std::pair{1, "t"}, {2, "l"}, {4, "b"}, {8, "r"}})
                if (borders & bit)
                    out += QByteArray("\\clbrdr") + word + "\\brdrs\\brdrw" + width;
            if (f.background().style() != Qt::NoBrush)
                out += "\\clcbpat" + QByteArray::number(colourIndex(f.background().color().rgb()));
            // The computed edge sits at the end of the cell's column span, offset by the row's
            // left. A kept CellRightProperty wins only when it lies beyond the previous edge. Each
            // edge is forced at least one past the previous one, so the \cellx values always rise.
            int right = left + edges[std::size_t(cell.column() + cell.columnSpan())];
            if (f.hasProperty(CellRightProperty) && f.intProperty(CellRightProperty) > previous)
                right = f.intProperty(CellRightProperty);
            right = std::max(right, previous + 1);
            out += "\\cellx" + QByteArray::number(right);
            previous = right;
        }
        return out;
    }

    // --- lists --------------------------------------------------------------

    // The file's list tables, their fonts numbered as this file numbers them.
    void keepLists(const KeptLists& lists) {
        // Rewrites each \fN or \f-N to this file's index for the name that lists.fonts gives N,
        // and an unknown number to \f0. For example, \f3 becomes \f1 when only the default font is
        // known yet. \fs and \fi have no digit after the f, so they pass unchanged.
        const QByteArray& in = lists.tables;
        for (qsizetype i = 0; i < in.size();) {
            const char c = in[i];
            if (c != '\\' || i + 1 >= in.size()) {
                m_lists += c;
                ++i;
                continue;
            }
            if (in[i + 1] == 'f' && i + 2 < in.size() &&
                (std::isdigit(uchar(in[i + 2])) || in[i + 2] == '-')) {
                qsizetype end = i + 3;
                while (end < in.size() && std::isdigit(uchar(in[end])))
                    ++end;
                const int number = in.mid(i + 2, end - i - 2).toInt();
                const QString name = lists.fonts.value(number);
                m_lists += "\\f" + QByteArray::number(name.isEmpty() ? 0 : fontIndex(name));
                i = end;
                continue;
            }
            // Any other word, or an escaped character, as it stands.
            m_lists += in.mid(i, 2);
            i += 2;
        }
    }

    // Each run is its own group: runStart opens the brace and this method closes it, so formatting
    // never carries over to the next run.
    void run(const QTextFragment& fragment) {
        // A document holds few distinct formats: each one's control words
        // are worked out once.
        const int index = fragment.charFormatIndex();
        auto found = m_runStart.constFind(index);
        if (found == m_runStart.cend())
            found = m_runStart.insert(index, runStart(fragment.charFormat()));
        m_body += *found;
        escapedText(fragment.text());
        m_body += '}';
    }

    // The size is in half-points, so 10.5 pt gives \fs21. DemiBold or heavier counts as bold. A
    // colour is written only when the format sets a foreground brush; otherwise the reader's
    // automatic colour applies.
    QByteArray runStart(const QTextCharFormat& format) {
        QByteArray out;
        const QStringList families = format.fontFamilies().toStringList();
        const QString family = families.isEmpty() ? m_defaultFamily : families.first();
        const double points =
            format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : m_defaultSize;
        out += "{\\f" + QByteArray::number(fontIndex(family));
        out += "\\fs" + QByteArray::number(std::lround(points * 2));
        if (format.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (format.fontItalic())
            out += "\\i";
        if (format.fontUnderline())
            out += "\\ul";
        if (format.hasProperty(QTextFormat::ForegroundBrush) &&
            format.foreground().style() != Qt::NoBrush)
            out += "\\cf" + QByteArray::number(colourIndex(format.foreground().color().rgb()));
        out += ' ';
        return out;
    }

    static bool isPlain(char16_t u) {
        return u >= 0x20 && u < 0x80 && u != '\\' && u != '{' && u != '}';
    }

    // A stretch of plain ASCII is copied into a new tail of m_body with a single resize; any other
    // character goes through special on its own.
    void escapedText(const QString& text) {
        const QChar* data = text.constData();
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size;) {
            // Plain ASCII goes out in one piece.
            qsizetype end = i;
            while (end < size && isPlain(data[end].unicode()))
                ++end;
            if (end > i) {
                const qsizetype at = m_body.size();
                m_body.resize(at + (end - i));
                char* out = m_body.data() + at;
                for (qsizetype k = i; k < end; ++k)
                    *out++ = char(data[k].unicode());
                i = end;
                continue;
            }
            special(text[i]);
            ++i;
        }
    }

    void special(QChar c) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            m_body += '\\';
            m_body += char(u);
        } else if (u == '\t') {
            m_body += "\\tab ";
        } else if (u == QChar::LineSeparator || u == '\n') {
            m_body += "\\line ";
        } else if (u == QChar::Nbsp) {
            m_body += "\\~";
        } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter) {
            // Other control characters have no place in the text, and
            // objects (pictures) none in the document.
        } else {
            // \uN takes a signed 16-bit number; a surrogate pair goes out
            // as two of them.
            m_body += "\\u" + QByteArray::number(qint16(u));
            m_body += fallback(c);
        }
    }

    // The Western byte of a character, for readers that skip \\u; each
    // character on its own ("?" where there is none).
    static QByteArray fallback(QChar c) {
        // Built once: each byte from 0x80 to 0xFF is decoded alone as windows-1252, and the bytes
        // that give one real character are stored as a map from character to byte. resetState
        // keeps one byte's decoding from affecting the next.
        static const QHash<char16_t, uchar> western = [] {
            QHash<char16_t, uchar> table;
            QStringDecoder decoder("windows-1252");
            for (int byte = 0x80; byte <= 0xFF; ++byte) {
                const char raw = char(byte);
                const QString s = decoder.decode(QByteArrayView(&raw, 1));
                decoder.resetState();
                if (s.size() == 1 && s[0] != QChar::ReplacementCharacter)
                    table.insert(s[0].unicode(), uchar(byte));
            }
            return table;
        }();
        const auto found = western.constFind(c.unicode());
        if (found == western.cend())
            return "?";
        // Written as \'hh with two lowercase hex digits, so byte 0xE9 gives \'e9.
        return "\\'" + QByteArray::number(*found, 16).rightJustified(2, '0');
    }

    static QByteArray escapedPlain(const QString& s) {
        QByteArray out;
        for (const QChar c : s) {
            if (c.unicode() < 0x80 && c != u'\\' && c != u'{' && c != u'}' && c != u';')
                out += char(c.unicode());
            else
                out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
        }
        return out;
    }

    friend class PartWriter;
    friend QByteArray write(const QTextDocument& document);

    const QTextDocument& m_document;
    QTextBlock m_next;           // the paragraph the next part starts at
    bool m_hasFrames = false;    // tables to walk through
    std::vector<OpenRow> m_rows; // of the tables the last paragraph was in
    // The kept list tables with their font numbers remapped. When empty, paragraph writes no \ls.
    QByteArray m_lists;
    // Counts every paragraph visited, including those blockInTables skips.
    int m_written = 0;
    QString m_defaultFamily;
    double m_defaultSize;
    QByteArray m_body;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    QList<QRgb> m_colours;
    QHash<QRgb, int> m_colourIndex;
    QHash<int, QByteArray> m_runStart; // by the document's format index
};

// One unbounded slice writes the whole body before header() is called, because writing the body
// fills the font and colour tables that the header lists.
QByteArray write(const QTextDocument& document) {
    Writer writer(document);
    writer.writeFor(std::numeric_limits<qint64>::max());
    return writer.header() + writer.m_body + PartWriter::tail();
}

PartWriter::PartWriter(const QTextDocument& document)
    : m_writer(std::make_unique<Writer>(document)) {}

PartWriter::~PartWriter() = default;

bool PartWriter::writeFor(qint64 nanoseconds) {
    return m_writer->writeFor(nanoseconds);
}

int PartWriter::paragraphsWritten() const {
    return m_writer->m_written;
}

QByteArray PartWriter::head() const {
    return m_writer->header();
}

const QByteArray& PartWriter::body() const {
    return m_writer->m_body;
}

// Closes the group that header() opens with {\rtf1.
QByteArray PartWriter::tail() {
    return QByteArrayLiteral("}\n");
}

} // namespace platform::rtf
