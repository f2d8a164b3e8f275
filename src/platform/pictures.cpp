#include "platform/pictures.h"

#include "platform/bitmapreader.h"
#include "platform/files.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>

namespace platform {

namespace {

// Real JPEG pictures have a few scans, progressive ones about ten; a file
// with hundreds of them only makes the decoder work for minutes.
constexpr int MaxJpegScans = 100;

} // namespace

// Counts the start-of-scan markers, stepping over segments and
// entropy-coded data.
bool isJpegScanBomb(const QByteArray& data) {
    if (!data.startsWith("\xFF\xD8"))
        return false;
    const auto* d = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    int scans = 0;
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xFF) {
            ++pos; // entropy-coded data
            continue;
        }
        const uchar marker = d[pos + 1];
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            ++pos; // a stuffed byte, fill or a restart marker inside the data
            continue;
        }
        if (marker == 0xD9)
            break; // end of picture
        const qsizetype length = (qsizetype(d[pos + 2]) << 8) | d[pos + 3];
        if (marker == 0xDA && ++scans > MaxJpegScans)
            return true;
        pos += 2 + length;
    }
    return false;
}

namespace {

bool isJpegScanBomb(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.peek(2) != "\xFF\xD8")
        return false;
    return platform::isJpegScanBomb(file.readAll());
}

// Decodes an 8-bit picture (greyscale or palette) straight into the last
// quarter of the 32-bit canvas image, then widens it row by row from the
// top: row y's 32-bit pixels end before 8-bit row y + 1 starts, so no row is
// overwritten before it is read, and the picture is never held twice. A
// null image when the reader would decode into an image of its own.
QImage readEightBitInPlace(QImageReader& reader, QSize size, QImage::Format decoded) {
    QImage canvas(size, QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    const qsizetype narrowLine = (qsizetype(size.width()) + 3) & ~qsizetype(3);
    uchar* const tail = canvas.bits() + canvas.sizeInBytes() - narrowLine * size.height();
    QImage narrow(tail, size.width(), size.height(), narrowLine, decoded);
    if (!reader.read(&narrow) || narrow.constBits() != tail || narrow.format() != decoded)
        return {};
    QList<QRgb> colours(256);
    if (decoded == QImage::Format_Grayscale8) {
        for (int g = 0; g < 256; ++g)
            colours[g] = qRgb(g, g, g);
    } else {
        // The canvas is opaque: a palette's transparency is dropped, as
        // QImage::convertTo() drops it.
        const QList<QRgb> palette = narrow.colorTable();
        for (int i = 0; i < 256; ++i)
            colours[i] = (i < palette.size() ? palette[i] : 0) | 0xFF000000;
    }
    QByteArray row(narrowLine, Qt::Uninitialized); // the last row overlaps its own output
    for (int y = 0; y < size.height(); ++y) {
        std::memcpy(row.data(), narrow.constScanLine(y), size_t(narrowLine));
        auto* out = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = colours[uchar(row[x])];
    }
    narrow = QImage(); // a view of the canvas's memory: it goes first
    return canvas;
}

} // namespace

QImage LoadPicture(const QString& path, QRgb background) {
    // A save cut short in place is put back first; where it cannot be, the
    // file is read as it is.
    restoreInterruptedSave(path);
    // Bitmaps are read by our own reader, which decodes every layout exactly
    // and leaves no pixel undefined; Qt's readers take every other format.
    if (looksLikeBitmap(path))
        return readBitmap(path, background, MaxPictureSide);
    // Qt's readers may allocate the largest picture allowed, 4 bytes a
    // pixel, and a little for their own buffers; no more. Set once.
    static const bool limited = [] {
        constexpr qint64 largest = qint64(MaxPictureSide) * MaxPictureSide * 4;
        QImageReader::setAllocationLimit(int(largest >> 20) + 64);
        return true;
    }();
    Q_UNUSED(limited);
    if (isJpegScanBomb(path))
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize claimed = reader.size();
    if (claimed.isValid() &&
        (claimed.width() > MaxPictureSide || claimed.height() > MaxPictureSide))
        return {};
    // An 8-bit picture as 32 bits would otherwise need both at once.
    if (const QImage::Format decoded = reader.imageFormat();
        claimed.isValid() &&
        (decoded == QImage::Format_Grayscale8 || decoded == QImage::Format_Indexed8)) {
        if (QImage canvas = readEightBitInPlace(reader, claimed, decoded); !canvas.isNull())
            return canvas;
        reader.setFileName(path); // decode again, the usual way
    }
    QImage picture = reader.read();
    if (picture.isNull() || picture.width() > MaxPictureSide || picture.height() > MaxPictureSide)
        return {};
    // In place where the depth allows, so that a large picture is not held twice.
    picture.convertTo(QImage::Format_RGB32);
    return picture;
}

bool SavePicture(const QImage& image, const QString& path, QString* reason) {
    QString writerError;
    const bool saved = replaceFile(
        path,
        [&](QIODevice& device) {
            QImageWriter writer(&device, "bmp");
            if (writer.write(image.convertToFormat(QImage::Format_RGB32)))
                return true;
            writerError = writer.errorString();
            return false;
        },
        reason);
    if (!saved && reason->isEmpty())
        *reason = writerError;
    return saved;
}

} // namespace platform
