#pragma once

#include <QByteArray>
#include <QFont>

#include <memory>

class QTextDocument;

namespace platform::rtf {

// Writes a document as RTF 1.x: font and colour tables; bold, italic,
// underline, font, size in half-points, colour and paragraph alignment.
// The result is 7-bit ASCII; other characters go out as \uN with an ANSI
// fallback. Linear in the size of the document.
QByteArray write(const QTextDocument& document);

class Writer;

// The same RTF made a part at a time, so that the interface thread answers
// in between. The document must not change until all of it is written.
class PartWriter {
public:
    explicit PartWriter(const QTextDocument& document);
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // Writes paragraphs for about `nanoseconds`; true once all are written.
    bool writeFor(qint64 nanoseconds);
    int paragraphsWritten() const;
    // Once all are written, the RTF is head(), body() and tail() in turn:
    // the head holds the font and colour tables the body drew on.
    QByteArray head() const;
    const QByteArray& body() const;
    static QByteArray tail();

private:
    std::unique_ptr<Writer> m_writer;
};

} // namespace platform::rtf
