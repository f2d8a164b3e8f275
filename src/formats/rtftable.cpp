#include "formats/rtftable.h"

#include "formats/rtfkept.h"

#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>
#include <limits>
#include <utility>

namespace platform::rtf {

namespace {

// Edges of different rows this close are one column edge; the file's own
// edges are kept with each cell all the same.
constexpr int EdgeTolerance = 20;
// The narrowest cell, and the width a cell with no \cellx of its own gets.
constexpr int NarrowestCell = 15;
constexpr int UndefinedCell = 1440;
// How many cells merges and new columns may go over in one document: Qt
// finds a table's cells anew after each, so that a file of rows with ever
// other edges would take quadratic time.
constexpr qint64 MostWork = 30'000'000;
// What a cell counts for against what a file may make, in characters: a
// cell of a real file takes many more bytes than this, and a document of
// cells costs Qt more than one of text.
constexpr qsizetype CellCost = 16;
// The most rows made ahead of those read: Qt takes unused ones out a cell
// at a time.
constexpr int MostAhead = 512;
// The most columns a table has; a word processor makes no more than 63.
constexpr int MostColumns = 1024;
// Qt lays a table out whole, in one turn of the event loop, 20-30 us a
// cell: a table of the document goes on in a table of its own after this
// many cells, so that its layout comes in slices a table at a time.
constexpr qint64 CellsATable = 250;
// Guides where a cell draws no border, so that its edges can be seen.
const QColor GuideColour(0xd0, 0xd0, 0xd0);

int clampedTwips(qint64 value) {
    return int(std::clamp<qint64>(value, -31680, 31680 * 4)); // within a few pages' width
}

} // namespace

bool RowDefinition::word(QByteArrayView w, bool hasParam, qint64 param) {
    if (w.size() < 4)
        return false;
    const auto is = [&](const char* name) { return w == QByteArrayView(name); };
    if (w[0] == 't') {
        if (is("trowd")) {
            const int nextGeneration = generation + 1;
            *this = RowDefinition{};
            generation = nextGeneration;
        } else if (is("trleft") && hasParam) {
            left = clampedTwips(param);
        } else if (w.startsWith("trbrdr")) {
            side = 0; // the row's own borders, not a cell's
        } else {
            return false;
        }
        return true;
    }
    if (w[0] == 'c') {
        if (is("cellx") && hasParam) {
            next.right = clampedTwips(param);
            if (cells.size() < 1024)
                cells.push_back(next);
            next = Cell{};
            side = 0;
        } else if (is("clvmrg")) {
            next.mergesDown = true;
        } else if (is("clmrg")) {
            next.mergedLeft = true;
        } else if (is("clbrdrt")) {
            side = 1;
        } else if (is("clbrdrl")) {
            side = 2;
        } else if (is("clbrdrb")) {
            side = 4;
        } else if (is("clbrdrr")) {
            side = 8;
        } else if (is("clcbpat") && hasParam) {
            next.background = int(std::clamp<qint64>(param, -1, 65535));
        } else if (is("clvertalc")) {
            next.vertical = 1;
        } else if (is("clvertalb")) {
            next.vertical = 2;
        } else if (is("clvertalt")) {
            next.vertical = 0;
        } else {
            return false;
        }
        return true;
    }
    if (w.startsWith("brdr") || w == QByteArrayView("box")) {
        if (w == QByteArrayView("brdrt") || w == QByteArrayView("brdrl") ||
            w == QByteArrayView("brdrb") || w == QByteArrayView("brdrr") ||
            w == QByteArrayView("brdrbtw") || w == QByteArrayView("brdrbar") ||
            w == QByteArrayView("box")) {
            side = 0; // a paragraph's border
        } else if (side != 0) {
            if (w == QByteArrayView("brdrw")) {
                if (hasParam)
                    next.borderWidth =
                        std::max(next.borderWidth, int(std::clamp<qint64>(param, 0, 255)));
            } else if (w == QByteArrayView("brdrnone") || w == QByteArrayView("brdrtbl")) {
                next.borders &= ~side;
            } else if (w != QByteArrayView("brdrcf")) {
                next.borders |= side; // any style draws the side
            }
        }
        return true;
    }
    return false;
}

TableBuilder::TableBuilder(qsizetype& produced, std::function<QColor(int)> colour)
    : m_produced(produced)
    , m_colour(std::move(colour)) {}

bool TableBuilder::mayWork(const Level& level) {
    const qint64 cells = qint64(level.capacity) * level.columns();
    if (m_work + cells > MostWork)
        return false;
    m_work += cells;
    return true;
}

bool TableBuilder::place(QTextCursor& cursor, int depth,
                         const std::vector<RowDefinition>& definitions, qsizetype limit,
                         bool* placed) {
    *placed = true;
    closeTo(cursor, depth);
    // A new part only where its row can be made, else the row goes on in the last.
    const qsizetype partCost = CellCost * qsizetype(definitions.front().cells.size());
    if (!m_levels.empty() && endsAPart(m_levels.front(), definitions.front()) &&
        m_produced + partCost <= limit) {
        closeTo(cursor, 0);
        m_partGoesOn = true;
    }
    bool entered = false;
    for (int d = 1; d <= depth; ++d) {
        if (int(m_levels.size()) < d)
            m_levels.emplace_back(); // a table opens here
        Level& level = m_levels[d - 1];
        if (level.row < 0 && !openRow(cursor, level, definitions[d - 1], limit)) {
            if (!level.table)
                m_levels.pop_back();
            *placed = false;
            return entered;
        }
        if (level.inCell)
            continue;
        level.inCell = true;
        if (level.nextCell >= int(level.cells.size()) && level.provisional &&
            m_produced + CellCost * level.capacity <= limit && level.columns() < MostColumns) {
            // A first row whose definition comes after it grows a column a cell.
            const int column = level.columns();
            level.table->appendColumns(1);
            level.edges.push_back(level.edges.back() + UndefinedCell);
            level.cells.push_back({column, 1, column, column, false});
            m_produced += CellCost * level.capacity;
        }
        if (level.nextCell >= int(level.cells.size())) {
            // More cells than the row defined: the rest goes on in its last,
            // until the row's definition comes, if it comes after them.
            level.nextCell = int(level.cells.size());
            level.contents.push_back({cursor.position(), -1});
            if (d == depth)
                return entered;
            continue;
        }
        const QTextTableCell cell =
            level.table->cellAt(level.row, level.cells[std::size_t(level.nextCell)].column);
        if (joinsPrevious(level, std::size_t(level.nextCell))) {
            // A cell merged into the one before: its content follows that one's.
            cursor = cell.lastCursorPosition();
            level.contents.push_back({cursor.position(), -1});
            if (d == depth)
                return entered;
            continue;
        }
        cursor = cell.firstCursorPosition();
        level.contents.push_back({cursor.position(), -1});
        entered = true;
    }
    return entered;
}

bool TableBuilder::endsAPart(const Level& level, const RowDefinition& next) {
    // Between rows of a table whose rows all have the same cells, so that
    // what a save wrote, read again, ends its parts at the same rows; and
    // not where the next row's cells go on from those above.
    return level.table && level.row < 0 && level.fileCells >= CellsATable &&
           level.columns() == int(next.cells.size()) && !level.placedEdges.empty() &&
           definesTheSameCells(next, level) &&
           std::none_of(next.cells.cbegin(), next.cells.cend(),
                        [](const RowDefinition::Cell& cell) { return cell.mergesDown; });
}

void TableBuilder::endCell(const QTextCursor& cursor, int depth) {
    if (depth > int(m_levels.size()) || depth < 1)
        return;
    Level& level = m_levels[depth - 1];
    if (level.row < 0)
        return;
    level.inCell = false;
    if (!level.contents.empty() && level.contents.back().second < 0)
        level.contents.back().second = cursor.position();
    if (level.nextCell < int(level.cells.size()))
        ++level.nextCell;
}

void TableBuilder::endRow(QTextCursor& cursor, int depth, const RowDefinition& definition) {
    if (depth > int(m_levels.size()) || depth < 1)
        return;
    closeTo(cursor, depth);
    Level& level = m_levels[depth - 1];
    if (level.row < 0)
        return;
    // A definition that came after the row's cells, as some writers put
    // it, says how they merge, and, for a first row, where its edges are;
    // one that makes other cells than the row was made with makes it anew.
    level.provisional = false;
    if (definition.generation != level.generation && !definition.cells.empty() &&
        !definesTheSameCells(definition, level) &&
        level.contents.size() == definition.cells.size()) {
        remake(cursor, level, definition);
    } else if (definition.generation != level.generation &&
               definition.cells.size() == level.cells.size()) {
        for (Span& span : level.cells)
            span.mergesDown = definition.cells[std::size_t(span.file)].mergesDown;
        if (level.rows == 1 && int(level.edges.size()) == int(level.cells.size()) + 1) {
            int edge = definition.left;
            level.edges[0] = edge;
            for (std::size_t i = 0; i < level.cells.size(); ++i)
                level.edges[i + 1] = edge =
                    std::max(definition.cells[i].right, edge + NarrowestCell);
            formatRow(level, definition, 0, int(level.edges.size()) - 1);
        }
    }
    mergeDown(level);
    level.fileCells += qint64(level.cells.size());
    level.row = -1;
    level.inCell = false;
    cursor.setPosition(level.table->lastPosition() + 1);
}

bool TableBuilder::definesTheSameCells(const RowDefinition& definition, const Level& level) {
    if (definition.cells.size() != level.cells.size())
        return false;
    // A first row takes the edges of a definition of as many cells.
    if (level.rows == 1)
        return true;
    if (std::abs(definition.left - level.placedEdges.front()) > EdgeTolerance)
        return false;
    for (std::size_t i = 0; i < definition.cells.size(); ++i)
        if (std::abs(definition.cells[i].right - level.placedEdges[i + 1]) > EdgeTolerance)
            return false;
    return true;
}

void TableBuilder::remake(QTextCursor& cursor, Level& level, const RowDefinition& definition) {
    // Each cell's content as read, taken out with the row and put into the
    // row made by its definition.
    QTextDocument* document = cursor.document();
    std::vector<QTextDocumentFragment> parts;
    for (auto [start, end] : level.contents) {
        end = std::max(start, end);
        if (start < end && document->characterAt(start) == QChar::ParagraphSeparator)
            ++start;
        QTextCursor c(document);
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        parts.push_back(c.selection());
    }
    // A table whose rows all go goes too: a row to take its place first.
    if (level.capacity == level.rows) {
        level.table->appendRows(1);
        ++level.capacity;
    }
    level.table->removeRows(level.row, 1);
    --level.rows;
    --level.capacity;
    level.row = -1;
    if (!openRow(cursor, level, definition, std::numeric_limits<qsizetype>::max()))
        return;
    for (std::size_t i = 0; i < parts.size() && i < level.cells.size(); ++i) {
        const QTextTableCell cell = level.table->cellAt(level.row, level.cells[i].column);
        QTextCursor c = cell.lastCursorPosition();
        if (cell.firstPosition() != cell.lastPosition() && !parts[i].isEmpty())
            c.insertBlock();
        c.insertFragment(parts[i]);
    }
}

void TableBuilder::closeTo(QTextCursor& cursor, int depth) {
    while (int(m_levels.size()) > std::max(depth, 0))
        closeLast(cursor);
}

void TableBuilder::closeLast(QTextCursor& cursor) {
    Level& level = m_levels.back();
    if (level.table) {
        if (level.row >= 0)
            mergeDown(level);
        if (level.capacity > level.rows) {
            level.table->removeRows(level.rows, level.capacity - level.rows);
            // Rows made ahead and not used cost nothing: a long table's
            // parts each make some.
            m_produced -= CellCost * qsizetype(level.capacity - level.rows) * level.columns();
        }
        setWidths(level);
        cursor.setPosition(level.table->lastPosition() + 1);
    }
    m_levels.pop_back();
}

int TableBuilder::columnAt(Level& level, int edge, int after, qsizetype limit) {
    std::vector<int>& edges = level.edges;
    const auto at = std::lower_bound(edges.begin(), edges.end(), edge);
    const int index = int(at - edges.begin());
    // The nearest edge within the tolerance, past the cell's other edge.
    int nearest = -1;
    for (int i : {index - 1, index}) {
        if (i > after && i < int(edges.size()) &&
            std::abs(edges[std::size_t(i)] - edge) <= EdgeTolerance &&
            (nearest < 0 ||
             std::abs(edges[std::size_t(i)] - edge) < std::abs(edges[std::size_t(nearest)] - edge)))
            nearest = i;
    }
    if (nearest >= 0)
        return nearest;
    QTextTable* table = level.table;
    const int rows = level.capacity;
    if (m_produced + CellCost * rows > limit || level.columns() >= MostColumns || !mayWork(level)) {
        // No new column: the nearest edge past the other one serves.
        if (after + 1 > int(edges.size()) - 1)
            return -1;
        return std::clamp(index, after + 1, int(edges.size()) - 1);
    }
    m_produced += CellCost * rows;
    if (index == 0 || index == int(edges.size())) {
        // Past the table's edge: the rows made so far do not reach there.
        const int column = index == 0 ? 0 : level.columns();
        table->insertColumns(column, 1);
        edges.insert(at, edge);
        for (int r = 0; r < level.rows; ++r) {
            QTextTableCell cell = table->cellAt(r, column);
            QTextTableCellFormat f = cell.format().toTableCellFormat();
            f.setProperty(CellFillerProperty, true);
            f.setBorderStyle(QTextFrameFormat::BorderStyle_None);
            cell.setFormat(f);
        }
        // A column before the others moves every file cell along.
        if (index == 0)
            for (Span& span : level.cells)
                ++span.column;
        return index;
    }
    // A new edge inside a column: the column splits, and each cell of the
    // rows made so far that covered it covers both halves.
    table->insertColumns(index, 1);
    edges.insert(at, edge);
    for (int r = 0; r < level.rows;) {
        const QTextTableCell cell = table->cellAt(r, index - 1);
        if (cell.column() + cell.columnSpan() - 1 == index - 1 && mayWork(level))
            table->mergeCells(cell.row(), cell.column(), cell.rowSpan(), cell.columnSpan() + 1);
        r = std::max(r + 1, cell.row() + cell.rowSpan());
    }
    for (Span& span : level.cells) {
        if (span.column >= index)
            ++span.column;
        else if (span.column + span.columns > index)
            ++span.columns;
    }
    return index;
}

bool TableBuilder::openRow(QTextCursor& cursor, Level& level, const RowDefinition& definition,
                           qsizetype limit) {
    // The row's edges, rising: a row without a definition of its own has
    // the grid's, or makes one cell.
    std::vector<int> edges{definition.left};
    std::vector<const RowDefinition::Cell*> fileCells;
    static const RowDefinition::Cell undefined;
    for (const RowDefinition::Cell& cell : definition.cells) {
        edges.push_back(std::max(cell.right, edges.back() + NarrowestCell));
        fileCells.push_back(&cell);
    }
    if (fileCells.empty()) {
        if (level.table) {
            edges = level.edges;
            fileCells.assign(edges.size() - 1, &undefined);
        } else {
            edges.push_back(edges.back() + UndefinedCell);
            fileCells.push_back(&undefined);
        }
    }
    std::vector<int> columns; // each edge's in the grid
    if (!level.table) {
        const int count = int(edges.size()) - 1;
        if (m_produced + CellCost * count > limit)
            return false;
        QTextTableFormat format;
        format.setBorderCollapse(true);
        format.setBorder(0);
        format.setCellSpacing(0);
        format.setCellPadding(3);
        level.table = cursor.insertTable(1, count, format);
        if (std::exchange(m_partGoesOn, false)) {
            // The paragraph Qt keeps between the parts, as low as it goes.
            QTextCursor gap(level.table->document());
            gap.setPosition(level.table->firstPosition() - 1);
            QTextBlockFormat between;
            between.setProperty(TableGoesOnProperty, true);
            between.setLineHeight(0, QTextBlockFormat::FixedHeight);
            gap.setBlockFormat(between);
        }
        level.edges = edges;
        level.rows = 0;
        level.capacity = 1;
        m_produced += CellCost * count;
        for (int i = 0; i <= count; ++i)
            columns.push_back(i);
    } else {
        if (m_produced + CellCost * level.columns() > limit)
            return false;
        for (int edge : edges) {
            // Past the edge found before, which may lie a little beyond the file's.
            if (!columns.empty())
                edge = std::max(edge, level.edges[std::size_t(columns.back())] + 1);
            const int column = columnAt(level, edge, columns.empty() ? -1 : columns.back(), limit);
            if (column < 0)
                return false;
            columns.push_back(column);
        }
        if (level.rows == level.capacity) {
            // Rows are made ahead, half as many again each time, so that Qt
            // finds the table's cells anew only so often; no more than a few
            // hundred, which the table's end takes out again.
            const qsizetype room = (limit - m_produced) / (CellCost * std::max(1, level.columns()));
            const int more =
                int(std::clamp<qsizetype>(std::min<qsizetype>(level.rows / 2, room), 1, MostAhead));
            if (!mayWork(level))
                return false;
            level.table->appendRows(more);
            level.capacity += more;
            m_produced += CellCost * qsizetype(more) * level.columns();
        } else {
            m_produced += CellCost * level.columns();
        }
    }
    level.provisional = definition.cells.empty() && level.rows == 0;
    level.placedEdges = edges;
    level.contents.clear();
    level.row = level.rows++;
    level.generation = definition.generation;
    level.nextCell = 0;
    level.inCell = false;
    level.cells.clear();
    for (std::size_t i = 0; i < fileCells.size(); ++i) {
        const int from = columns[i];
        const int to = columns[i + 1];
        if (fileCells[i]->mergedLeft && !level.cells.empty()) {
            // Part of the cell before: it widens it, and its content joins it.
            Span& before = level.cells.back();
            before.columns = to - before.column;
            before.lastFile = int(i);
            level.cells.push_back(before);
            continue;
        }
        level.cells.push_back({from, to - from, int(i), int(i), fileCells[i]->mergesDown});
    }
    for (std::size_t i = 0; i < level.cells.size(); ++i) {
        const Span& span = level.cells[i];
        if (span.columns > 1 && !joinsPrevious(level, i) && mayWork(level))
            level.table->mergeCells(level.row, span.column, 1, span.columns);
    }
    formatRow(level, definition, columns.front(), columns.back());
    return true;
}

bool TableBuilder::joinsPrevious(const Level& level, std::size_t i) {
    return i > 0 && level.cells[i].column == level.cells[i - 1].column;
}

void TableBuilder::formatRow(Level& level, const RowDefinition& definition, int first, int end) {
    QTextTable* table = level.table;
    const int row = level.row;
    const auto fileCell = [&](int index) -> const RowDefinition::Cell* {
        return index < int(definition.cells.size()) ? &definition.cells[std::size_t(index)]
                                                    : nullptr;
    };
    // The file's cell at each column where one starts: the last, for those
    // that \clmrg joined.
    const int columns = level.columns();
    std::vector<const Span*> starting(std::size_t(columns), nullptr);
    for (const Span& span : level.cells)
        if (span.column >= 0 && span.column < columns)
            starting[std::size_t(span.column)] = &span;
    for (int column = 0; column < columns;) {
        QTextTableCell cell = table->cellAt(row, column);
        const int at = cell.column();
        column = std::max(column + 1, at + cell.columnSpan());
        if (cell.row() != row)
            continue;
        QTextTableCellFormat f = cell.format().toTableCellFormat();
        const Span* span = starting[std::size_t(at)];
        if (at < first || at >= end || !span) {
            f.setProperty(CellFillerProperty, true);
            f.setBorderStyle(QTextFrameFormat::BorderStyle_None);
            cell.setFormat(f);
            continue;
        }
        f.clearProperty(CellFillerProperty);
        // The file's edges, unless a column could not be made for them:
        // then the grid's, so that the table is written as it shows.
        const auto kept = [&](int file, int grid) {
            return std::abs(file - grid) <= EdgeTolerance ? file : grid;
        };
        const RowDefinition::Cell* file = fileCell(span->file);
        if (const RowDefinition::Cell* last = fileCell(span->lastFile))
            f.setProperty(CellRightProperty,
                          kept(last->right, level.edges[std::size_t(at + cell.columnSpan())]));
        if (at == first)
            f.setProperty(RowLeftProperty, kept(definition.left, level.edges[std::size_t(at)]));
        const int borders = file ? file->borders : 0;
        const int width = file ? file->borderWidth : 0;
        f.setProperty(CellBordersProperty, borders | (width << 4));
        const qreal pixels = std::max(1.0, width / 15.0);
        const auto side = [&](int bit, auto setWidth, auto setBrush, auto setStyle) {
            const bool drawn = borders & bit;
            (f.*setWidth)(drawn ? pixels : 1.0);
            (f.*setBrush)(drawn ? QBrush(Qt::black) : QBrush(GuideColour));
            (f.*setStyle)(QTextFrameFormat::BorderStyle_Solid);
        };
        side(1, &QTextTableCellFormat::setTopBorder, &QTextTableCellFormat::setTopBorderBrush,
             &QTextTableCellFormat::setTopBorderStyle);
        side(2, &QTextTableCellFormat::setLeftBorder, &QTextTableCellFormat::setLeftBorderBrush,
             &QTextTableCellFormat::setLeftBorderStyle);
        side(4, &QTextTableCellFormat::setBottomBorder, &QTextTableCellFormat::setBottomBorderBrush,
             &QTextTableCellFormat::setBottomBorderStyle);
        side(8, &QTextTableCellFormat::setRightBorder, &QTextTableCellFormat::setRightBorderBrush,
             &QTextTableCellFormat::setRightBorderStyle);
        if (file && file->background >= 0) {
            if (const QColor colour = m_colour(file->background); colour.isValid())
                f.setBackground(colour);
        }
        if (file && file->vertical != 0)
            f.setVerticalAlignment(file->vertical == 1 ? QTextCharFormat::AlignMiddle
                                                       : QTextCharFormat::AlignBottom);
        cell.setFormat(f);
    }
}

void TableBuilder::mergeDown(Level& level) {
    if (level.row < 1)
        return;
    for (std::size_t i = 0; i < level.cells.size(); ++i) {
        const Span& span = level.cells[i];
        if (!span.mergesDown || joinsPrevious(level, i))
            continue;
        const QTextTableCell above = level.table->cellAt(level.row - 1, span.column);
        if (above.column() == span.column && above.columnSpan() == span.columns && mayWork(level))
            level.table->mergeCells(above.row(), span.column, level.row - above.row() + 1,
                                    span.columns);
    }
}

void TableBuilder::setWidths(Level& level) const {
    QTextTableFormat format = level.table->format();
    QList<QTextLength> widths;
    for (std::size_t i = 0; i + 1 < level.edges.size(); ++i)
        widths.append(
            QTextLength(QTextLength::FixedLength, (level.edges[i + 1] - level.edges[i]) / 15.0));
    format.setColumnWidthConstraints(widths);
    level.table->setFormat(format);
}

} // namespace platform::rtf
