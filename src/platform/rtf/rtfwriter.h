#pragma once

#include <QByteArray>
#include <QFont>

class QTextDocument;

namespace platform::rtf {

// Writes a document as RTF 1.x: font and colour tables; bold, italic,
// underline, font, size in half-points, colour and paragraph alignment.
// The result is 7-bit ASCII; other characters go out as \uN with an ANSI
// fallback. Linear in the size of the document.
QByteArray write(const QTextDocument& document);

} // namespace platform::rtf
