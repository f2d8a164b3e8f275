#pragma once

#include <QByteArray>

#include <functional>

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
//
// `keepGoing`, when given, hears how many bytes have been read every 64 KiB
// and stops the reading when it answers false.
bool read(const QByteArray& data, QTextDocument& into,
          const std::function<bool(qint64 bytesRead)>& keepGoing = {});

} // namespace platform::rtf
