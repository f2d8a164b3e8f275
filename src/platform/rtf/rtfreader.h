#pragma once

#include <QByteArray>

class QTextCursor;
class QTextDocument;

namespace platform::rtf {

// True when the text begins with the RTF header "{\rtf".
bool isRtf(const QByteArray& data);

// Reads RTF into a document: text, paragraphs, tabs and line breaks; bold,
// italic, underline, font, size, colour and alignment. Unknown control
// words and destinations are skipped, \bin data is skipped, nesting is
// bounded, and malformed input ends the reading where it breaks. Returns
// false when the data is no RTF.
bool read(const QByteArray& data, QTextDocument& into);

} // namespace platform::rtf
