#pragma once

#include <QByteArray>
#include <QFlags>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QTextFormat>
#include <QUrl>

class QTextDocument;

namespace platform::rtf {

// What a document read from RTF carries beyond Qt's own formats, so that a
// save writes back what its file held.
enum KeptProperty {
    // A paragraph in a list: the file's \ls number and its \ilvl.
    ListOverrideProperty = QTextFormat::UserProperty + 0x7A0,
    ListLevelProperty,
    // Characters that are their paragraph's list label, as shown.
    ListLabelProperty,
    // A picture: its bytes as the file held them, the control word that
    // names their kind (with its number, "wmetafile8"), and the size the
    // file gave them in its own units (\picw, \pich).
    PictureBytesProperty,
    PictureKindProperty,
    PictureSourceSizeProperty,
    // A table cell: its right edge in twips as the file gave it (\cellx),
    // and, on a row's first cell, the row's left edge (\trleft).
    CellRightProperty,
    RowLeftProperty,
    // A place in the grid that the file's row did not reach: no cell of the
    // file, written back only if something was typed in it.
    CellFillerProperty,
    // A cell's borders as the file drew them: the sides (1 top, 2 left,
    // 4 bottom, 8 right) and, from the fifth bit on, their width in twips.
    CellBordersProperty,
    // The empty paragraph between two parts of one long table of the file
    // (Qt lays a table out whole): none of the file's, written back only if
    // something was typed in it.
    TableGoesOnProperty,
};

// The file's list tables as written, with the names of the fonts their
// \f numbers meant there, since a save numbers fonts anew.
struct KeptLists {
    QByteArray tables;
    QHash<int, QString> fonts;
};

// What reading found in a file and could not keep.
enum class Unkept : unsigned {
    Objects = 1,
    Shapes = 2,          // drawings and text boxes; a text box's words stay, in brackets
    Fields = 4,          // fields other than links and symbols; their results stay as text
    HeadersFooters = 8,  // headers and footers
    SectionBreaks = 16,  // the document's sections, and the page settings of each
    Notes = 32,          // footnotes and endnotes; their words stay, in brackets
    Pictures = 64,       // pictures too large, damaged, or of a kind no one can show
    PicturePlaces = 128, // floating pictures show where they were anchored
    LongLinks = 256,     // links past LongestLinkInstruction; their text stays
    DeepTables = 512,    // tables nested past DeepestTable; their cells join the deepest kept
};
Q_DECLARE_FLAGS(UnkeptKinds, Unkept)
// The longest field instruction a link is read from, in characters: the
// longest address a link keeps.
constexpr qsizetype LongestLinkInstruction = qsizetype(4) << 20;
Q_DECLARE_OPERATORS_FOR_FLAGS(UnkeptKinds)
// The deepest a table nests in a document read. Qt lays out a table's
// cells again for each table around it, twice for each level: twenty deep
// take seconds in one turn of the event loop, forty hours. Five deep leave
// room for the cells of deeper tables, which join the fifth, each costing
// sixteen times a cell at the top.
constexpr int DeepestTable = 5;

// Where a document keeps them: as resources, so that a new document or a
// cleared one holds none.
QUrl keptListsName();
QUrl unkeptName();

KeptLists keptLists(const QTextDocument& document);
UnkeptKinds unkeptKinds(const QTextDocument& document);
void setUnkeptKinds(QTextDocument& document, UnkeptKinds kinds);

// Carries what `from` keeps beside its text (the list tables, and the
// pictures' images) over to `to`, which has just taken its text.
void carryKept(const QTextDocument& from, QTextDocument& to);

} // namespace platform::rtf

Q_DECLARE_METATYPE(platform::rtf::KeptLists)
