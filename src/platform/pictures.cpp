#include "platform/pictures.h"

#include "platform/files.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <cstdlib>

namespace platform {

namespace {

// Walks run-length data; false when a run, a jump or a line leaves the
// picture, or the data ends without its end mark.
bool isSoundRunLength(const QByteArray& data, qint64 pos, qint64 width, qint64 height,
                      bool fourBit) {
    qint64 x = 0;
    qint64 y = 0;
    const qint64 size = data.size();
    const auto* d = reinterpret_cast<const uchar*>(data.constData());
    while (pos + 2 <= size) {
        const int count = d[pos];
        const int code = d[pos + 1];
        pos += 2;
        if (count > 0) {
            x += count;
            if (x > width || y >= height)
                return false;
            continue;
        }
        switch (code) {
        case 0: // end of line
            x = 0;
            if (++y > height)
                return false;
            break;
        case 1: // end of picture
            return true;
        case 2: // jump
            if (pos + 2 > size)
                return false;
            x += d[pos];
            y += d[pos + 1];
            pos += 2;
            if (x > width || y > height)
                return false;
            break;
        default: { // literal pixels, padded to a whole word
            const qint64 bytes = fourBit ? (code + 1) / 2 : code;
            pos += bytes + (bytes & 1);
            x += code;
            if (x > width || y >= height || pos > size)
                return false;
        }
        }
    }
    return false;
}

// A bitmap whose pixels would start inside its own headers, or an
// uncompressed one whose file is shorter than the pixels it claims, is
// refused before anything is allocated for it.
bool isMalformedBitmap(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(54);
    if (head.size() < 54 || !head.startsWith("BM"))
        return false;
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    const qint64 infoSize = u32(14);
    if (infoSize < 40)
        return false; // an old core header: left to the reader
    const qint64 offset = u32(10);
    const qint64 bits = u16(28);
    qint64 paletteEntries = u32(46);
    if (paletteEntries == 0 && bits <= 8)
        paletteEntries = qint64(1) << bits;
    if (bits <= 8 && offset < 14 + infoSize + paletteEntries * 4)
        return true;
    const quint32 compression = u32(30);
    // With a 40-byte header the three colour masks follow it.
    const qint64 masks = (compression == 3 && infoSize == 40) ? 12 : 0;
    if (offset < 14 + infoSize + masks)
        return true;
    const qint64 width = qint32(u32(18));
    const qint64 height = std::abs(qint64(qint32(u32(22))));
    if (compression == 1 || compression == 2) {
        file.seek(0);
        return !isSoundRunLength(file.readAll(), offset, width, height, compression == 2);
    }
    if (compression != 0 && compression != 3)
        return false;
    const qint64 stride = ((width * bits + 31) / 32) * 4;
    return width > 0 && file.size() < offset + stride * height;
}

} // namespace

QImage LoadPicture(const QString& path) {
    if (isMalformedBitmap(path))
        return {};
    // Qt's readers may allocate the largest picture allowed, 4 bytes a
    // pixel, and a little for their own buffers; no more. Set once.
    static const bool limited = [] {
        constexpr qint64 largest = qint64(MaxPictureSide) * MaxPictureSide * 4;
        QImageReader::setAllocationLimit(int(largest >> 20) + 64);
        return true;
    }();
    Q_UNUSED(limited);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize claimed = reader.size();
    if (claimed.isValid() &&
        (claimed.width() > MaxPictureSide || claimed.height() > MaxPictureSide))
        return {};
    QImage picture = reader.read();
    if (picture.isNull() || picture.width() > MaxPictureSide || picture.height() > MaxPictureSide)
        return {};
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
