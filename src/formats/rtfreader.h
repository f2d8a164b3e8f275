#pragma once

#include <QByteArray>

#include <functional>

class QTextCursor;
class QTextDocument;

namespace platform::rtf {

// The memory a document's pictures may take, decoded, unless the reader is
// told how much there is.
inline constexpr qint64 DefaultPictureBudget = qint64(512) << 20;

// True when the text begins with the RTF header "{\rtf".
bool isRtf(const QByteArray& data);

// Reads RTF into a document: text, paragraphs, tabs and line breaks; bold,
// italic, underline, font, size, colour and alignment; pictures (PNG, JPEG
// and bitmaps shown, metafiles as boxes of their size), tables as Qt's, to
// any depth, links with their targets, and lists, which keep their tables
// for a save (rtfkept.h, with what the file held that reading drops: a
// save leaves it out). Bytes are read in
// their font's code page (its \cpg, else its character set's, else the
// document's), a symbol font's as its glyphs. Footnotes and text boxes show
// in brackets where they stand, with automatic note numbers; list
// paragraphs without a written label get their list level's; SYMBOL fields
// with no result show the character they name. Text made up this way never
// outgrows the data. Unknown control words and destinations are skipped,
// \bin data is skipped, nesting is bounded, and malformed input ends the
// reading where it breaks. Returns false when the data is no RTF, or when
// its groups nest deeper than MaxDepth: then what was read is not the
// whole document.
//
// `keepGoing`, when given, hears how many bytes have been read every 64 KiB
// and stops the reading when it answers false. `pictureBudget` bounds the
// memory the pictures take, each counting its decoded size: one that would
// pass it is dropped, as are damaged ones and bombs, the rest read.
constexpr int MaxDepth = 512;
bool read(const QByteArray& data, QTextDocument& into,
          const std::function<bool(qint64 bytesRead)>& keepGoing = {},
          qint64 pictureBudget = DefaultPictureBudget);

} // namespace platform::rtf
