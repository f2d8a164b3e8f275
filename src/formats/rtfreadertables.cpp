// Where the reader puts a paragraph's content in tables, and how cells and
// rows end.

#include "formats/rtfreading.h"

namespace platform::rtf {

int Reader::contentDepth() const {
    const State& s = state();
    return std::max(s.tableDepth, m_rowArmed && s.destination == Destination::Text ? 1 : 0);
}

void Reader::placeContent() {
    m_placeDue = false;
    const int depth = contentDepth();
    if (depth == 0 && m_tables.depth() == 0)
        return;
    flush();
    const int before = m_tables.depth();
    bool placed = false;
    const bool entered = m_tables.place(m_cursor, depth, m_rowDefinitions, m_pos, &placed);
    if (entered || m_tables.depth() < before) {
        // A cell's first paragraph, or the one after a table: there
        // already, waiting for its format.
        m_paragraphPending = false;
        m_blockStarted = false;
        m_cellEnded = false;
    }
}

void Reader::cellEnds(int depth) {
    m_placeDue = false;
    bool placed = false;
    const int before = m_tables.depth();
    if (m_tables.place(m_cursor, depth, m_rowDefinitions, m_pos, &placed) ||
        m_tables.depth() < before) {
        m_paragraphPending = false;
        m_blockStarted = false;
    } else if (placed && m_cellJustEnded) {
        // A cell with nothing in it beyond those its row defined.
        m_tables.endCell(m_cursor, depth);
        return;
    }
    listParagraphEnds();
    flush();
    if (!placed) {
        // No table could be made: the cells stand in one paragraph, a tab apart.
        m_cellEnded = true;
        return;
    }
    startPendingParagraph();
    finishParagraph();
    m_tables.endCell(m_cursor, depth);
    // What follows before the next cell starts a paragraph of its own.
    m_paragraphPending = true;
    m_paragraphFormat = currentFormat();
    m_placeDue = true;
    m_cellJustEnded = true; // until something follows
}

void Reader::rowEnds(int depth) {
    if (depth == 1)
        m_rowArmed = false;
    m_placeDue = true;
    if (m_tables.depth() < depth) {
        // A row of no table: it ends a paragraph, where its cells stand.
        m_cellEnded = false;
        m_labelDone = m_counted = true;
        m_placeDue = false;
        paragraph();
        m_placeDue = true;
        return;
    }
    flush();
    m_cellJustEnded = false;
    m_tables.endRow(m_cursor, depth, m_rowDefinitions[std::size_t(depth) - 1]);
    m_paragraphPending = false;
    m_blockStarted = false;
    m_labelDone = m_counted = false;
}

RowDefinition& Reader::rowDefinition() {
    const State& s = state();
    const int depth = s.destination == Destination::TableProperties ? std::max(1, s.tableDepth) : 1;
    return m_rowDefinitions[std::size_t(depth) - 1];
}

} // namespace platform::rtf
