#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QTextImageFormat>

class QTextDocument;

namespace platform::rtf {

// The most bytes one picture of a document may hold: a longer one is not
// kept, and its data is not read into memory.
inline constexpr qsizetype MostPictureBytes = qsizetype(64) << 20;

// A \pict group as the reader meets it: its words, then its data, in hex
// digits or as \bin bytes, gathered once.
class PictureReading {
public:
    // A word of the group: the kind of picture, its sizes and scales.
    void word(QByteArrayView word, bool hasParam, qint64 param);
    // Hex digits, and the space between them, from `at` up to `end`;
    // returns where they stop.
    qsizetype hex(const char* data, qsizetype at, qsizetype end);
    // The bytes of a \bin word; `cutShort` when the file holds fewer than it said.
    void binary(QByteArrayView bytes, bool cutShort);
    // Something in the group that is neither: the picture is damaged.
    void damage() { m_refused = true; }

    // The picture as the document shows it: a format naming an image that
    // goes into `document` as a resource, or a null format when the picture
    // is refused (damaged, of no kind we know, or larger than `budget`, the
    // memory the document's pictures may still take, decoded, or than
    // anything a document holds). `budget` loses what this one took.
    QTextImageFormat finish(QTextDocument& document, qint64& budget);

private:
    void take(const char* data, qsizetype size);
    void checkHeader();

    QByteArray m_kind;                     // the control word naming the kind, with its number
    int m_width = 0, m_height = 0;         // \picw, \pich
    int m_goalWidth = 0, m_goalHeight = 0; // \picwgoal, \pichgoal, in twips
    int m_scaleX = 100, m_scaleY = 100;
    int m_bitsPerPixel = 1, m_widthBytes = 0; // of a \wbitmap
    QByteArray m_bytes;
    int m_half = -1; // a hex digit waiting for its pair
    bool m_refused = false;
    bool m_headerChecked = false;
};

// The image a picture format shows, made again from the bytes it keeps:
// for a document that took the format from another one without its image.
QImage imageOf(const QTextImageFormat& format);

// A picture as RTF: a \pict group of its own bytes where it keeps them,
// else of its image as PNG; empty when it has neither.
QByteArray pictureRtf(const QTextImageFormat& format, const QTextDocument& document);

} // namespace platform::rtf
