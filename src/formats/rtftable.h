#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QTextCursor>

#include <functional>
#include <vector>

class QTextTable;

namespace platform::rtf {

// A table row as its \trowd ... \cellx words describe it.
struct RowDefinition {
    struct Cell {
        int right = 0;           // \cellx, in twips
        bool mergesDown = false; // \clvmrg: goes on from the cell above
        bool mergedLeft = false; // \clmrg: part of the cell before it
        int borders = 0;         // the sides drawn: 1 top, 2 left, 4 bottom, 8 right
        int borderWidth = 0;     // \brdrw, in twips, of the widest side
        int background = -1;     // \clcbpat, a colour table index
        int vertical = 0;        // 0 top, 1 centre, 2 bottom
    };
    int left = 0; // \trleft
    std::vector<Cell> cells;
    Cell next;          // the cell whose \cellx has not come yet
    int side = 0;       // the border side the next \brdr words are for
    int generation = 0; // counts the \trowd words, so that a late one is seen

    // A word that may belong to a row's definition; false when it does not.
    bool word(QByteArrayView word, bool hasParam, qint64 param);
};

// Builds Qt tables from the rows of RTF tables as the reader meets them,
// nested to any depth: it moves the reader's cursor into the cell that the
// next content belongs in, and past a table once its rows end. The grid
// takes every column edge of every row, a cell spanning the columns between
// its edges; a place a row does not reach holds a filler cell.
class TableBuilder {
public:
    // `produced` is the reader's count of what it made, to which the cells
    // and columns add as characters, so that what a file makes stays within
    // what it can pay for; `colour` gives a colour table entry.
    TableBuilder(qsizetype& produced, std::function<QColor(int)> colour);

    // The depth of the innermost open table, 0 for none.
    int depth() const { return int(m_levels.size()); }
    // Puts the cursor where content at `depth` goes: past the tables deeper
    // than it, and into the next cell of the row at `depth`, opening tables
    // and rows as needed with the definitions given (by depth, from 1).
    // `limit` is the most `produced` may grow to. Returns whether the cursor
    // went into a cell (a paragraph to fill); `placed` false when a row could
    // not be made, the content then going where the cursor is.
    bool place(QTextCursor& cursor, int depth, const std::vector<RowDefinition>& definitions,
               qsizetype limit, bool* placed);
    // The cell at `depth` ends where the cursor is; the next content goes
    // into the next one.
    void endCell(const QTextCursor& cursor, int depth);
    // The row at `depth` ends: its cells merge with those above where its
    // definition says, and the cursor goes past the table.
    void endRow(QTextCursor& cursor, int depth, const RowDefinition& definition);
    // Closes the tables deeper than `depth`, the cursor past the outermost.
    void closeTo(QTextCursor& cursor, int depth);

private:
    struct Span {
        int column;
        int columns;
        int file;     // the file's cell that made it
        int lastFile; // and the last that \clmrg joined to it
        bool mergesDown;
    };
    struct Level {
        QTextTable* table = nullptr;
        std::vector<int> edges;  // of the columns, in twips
        int rows = 0;            // the rows in use
        int capacity = 0;        // the rows the table holds, some made ahead
        int row = -1;            // the row being read, -1 between rows
        std::vector<Span> cells; // the file's cells of that row in the grid
        int nextCell = 0;
        bool inCell = false;
        int generation = -1;          // of the definition the row was made by
        bool provisional = false;     // a first row made before its definition
        std::vector<int> placedEdges; // the file's edges the row was made with
        qint64 fileCells = 0;         // the file's cells in the rows ended, as written back
        // Where each of the file's cells of the row begins and ends, as read.
        std::vector<std::pair<int, int>> contents;
        // The table's columns, known without Qt finding its cells anew.
        int columns() const { return int(edges.size()) - 1; }
    };

    bool openRow(QTextCursor& cursor, Level& level, const RowDefinition& definition,
                 qsizetype limit);
    int columnAt(Level& level, int edge, int after, qsizetype limit);
    static bool joinsPrevious(const Level& level, std::size_t i);
    // Whether a long table at the top goes on in a new one before its next row.
    static bool endsAPart(const Level& level, const RowDefinition& next);
    static bool definesTheSameCells(const RowDefinition& definition, const Level& level);
    void remake(QTextCursor& cursor, Level& level, const RowDefinition& definition);
    void formatRow(Level& level, const RowDefinition& definition, int firstColumn, int endColumn);
    void mergeDown(Level& level);
    void closeLast(QTextCursor& cursor);
    void setWidths(Level& level) const;
    bool mayWork(const Level& level);

    std::vector<Level> m_levels;
    qsizetype& m_produced;
    std::function<QColor(int)> m_colour;
    qint64 m_work = 0;         // the cells that merges and new columns went over
    bool m_partGoesOn = false; // the next table at the top goes on from the last
};

} // namespace platform::rtf
