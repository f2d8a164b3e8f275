#include "platform/pictures.h"

#include "platform/bitmapreader.h"
#include "platform/files.h"

#include <QImageReader>
#include <QImageWriter>

namespace platform {

QImage LoadPicture(const QString& path, QRgb background) {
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
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize claimed = reader.size();
    if (claimed.isValid() &&
        (claimed.width() > MaxPictureSide || claimed.height() > MaxPictureSide))
        return {};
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
