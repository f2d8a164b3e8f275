#include "formats/pictures.h"

#include "formats/bitmapreader.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>
#include <functional>

namespace platform {

namespace {

// The quality of a JPEG picture saved: little to see lost, a tenth of the
// bitmap's size for a photo.
constexpr int SavedJpegQuality = 90;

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

// A device that passes what is written on to another, counting it and
// asking before each write whether to go on.
class CountingDevice final : public QIODevice {
public:
    CountingDevice(QIODevice& target, qint64 total, std::function<bool(qint64, qint64)> keepGoing)
        : m_target(target)
        , m_total(total)
        , m_keepGoing(std::move(keepGoing)) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (m_keepGoing && !m_keepGoing(m_done, m_total))
            return -1;
        const qint64 written = m_target.write(data, size);
        if (written > 0)
            m_done += written;
        return written;
    }

private:
    QIODevice& m_target;
    qint64 m_done = 0;
    qint64 m_total;
    std::function<bool(qint64, qint64)> m_keepGoing;
};

// A 24-bit bitmap: the headers, then rows of three bytes a pixel, each row
// padded to four bytes.
qint64 bitmapBytes(QSize size) {
    return 54 + qint64(size.height()) * ((qint64(size.width()) * 3 + 3) & ~qint64(3));
}

// Why a picture was refused, for a reason of our own.
enum class Refusal { Malformed, TooLarge, NoMemory, TooManyScans };

QString refusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::Malformed:
        return QCoreApplication::translate("platform::pictures", "Damaged or unsupported bitmap");
    case Refusal::TooLarge:
        return QCoreApplication::translate("platform::pictures",
                                           "Picture larger than %1 pixels on a side")
            .arg(MaxPictureSide);
    case Refusal::NoMemory:
        return QCoreApplication::translate("platform::pictures",
                                           "Not enough memory for the picture");
    case Refusal::TooManyScans:
        return QCoreApplication::translate("platform::pictures",
                                           "More scans than a real JPEG picture has");
    }
    return {};
}

// Why the file cannot be opened for reading, in the system's words; empty
// when it can.
QString whyUnreadable(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}

// What Qt's readers make of the reader's data, within MaxPictureSide;
// `again` sets the reader back to the start, to decode a second time. A
// null image with the reason where it is refused.
QImage readWithQt(QImageReader& reader, const std::function<void()>& again, QString* reason) {
    // Qt's readers may allocate the largest picture allowed, 4 bytes a
    // pixel, and a little for their own buffers; no more. Set once.
    static const bool limited = [] {
        constexpr qint64 largest = qint64(MaxPictureSide) * MaxPictureSide * 4;
        QImageReader::setAllocationLimit(int(largest >> 20) + 64);
        return true;
    }();
    Q_UNUSED(limited);
    reader.setDecideFormatFromContent(true);
    const QSize claimed = reader.size();
    if (claimed.isValid() &&
        (claimed.width() > MaxPictureSide || claimed.height() > MaxPictureSide)) {
        *reason = refusalText(Refusal::TooLarge);
        return {};
    }
    // An 8-bit picture as 32 bits would otherwise need both at once.
    if (const QImage::Format decoded = reader.imageFormat();
        claimed.isValid() &&
        (decoded == QImage::Format_Grayscale8 || decoded == QImage::Format_Indexed8)) {
        if (QImage canvas = readEightBitInPlace(reader, claimed, decoded); !canvas.isNull())
            return canvas;
        again(); // decode again, the usual way
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        *reason = reader.errorString();
        return {};
    }
    if (picture.width() > MaxPictureSide || picture.height() > MaxPictureSide) {
        *reason = refusalText(Refusal::TooLarge);
        return {};
    }
    // In place where the depth allows, so that a large picture is not held twice.
    picture.convertTo(QImage::Format_RGB32);
    return picture;
}

} // namespace

PictureFormat pictureFormatFor(const QString& path) {
    // By the ending of the name whatever its case; everything else stays
    // the 24-bit bitmap the editor has always written.
    const QString name = path.section(u'/', -1).toLower();
    if (name.endsWith(QLatin1String(".png")))
        return {.writerFormat = "png", .pixels = QImage::Format_RGB32};
    if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")))
        return {.writerFormat = "jpeg", .pixels = QImage::Format_RGB32};
    return {.writerFormat = "bmp", .pixels = QImage::Format_RGB32, .fileBytes = bitmapBytes};
}

QImage LoadPicture(const QString& path, QRgb background, QString* reason) {
    QString unused;
    QString& why = reason ? *reason : unused;
    // A save cut short in place is put back first; where it cannot be, the
    // file is read as it is.
    restoreInterruptedSave(path);
    why = whyUnreadable(path);
    if (!why.isEmpty())
        return {};
    // Bitmaps are read by our own reader, which decodes every layout exactly
    // and leaves no pixel undefined; Qt's readers take every other format.
    if (looksLikeBitmap(path)) {
        BitmapFault fault = BitmapFault::None;
        QImage picture = readBitmap(path, background, MaxPictureSide, &fault);
        switch (fault) {
        case BitmapFault::None:
            break;
        case BitmapFault::Unreadable: // since the look above
            why = whyUnreadable(path);
            break;
        case BitmapFault::Malformed:
            why = refusalText(Refusal::Malformed);
            break;
        case BitmapFault::TooLarge:
            why = refusalText(Refusal::TooLarge);
            break;
        case BitmapFault::NoMemory:
            why = refusalText(Refusal::NoMemory);
            break;
        }
        return picture;
    }
    if (isJpegScanBomb(path)) {
        why = refusalText(Refusal::TooManyScans);
        return {};
    }
    QImageReader reader(path);
    return readWithQt(
        reader, [&] { reader.setFileName(path); }, &why);
}

QImage LoadPicture(QIODevice& device, QString* reason) {
    QImageReader reader(&device);
    return readWithQt(
        reader,
        [&] {
            device.seek(0);
            reader.setDevice(&device);
        },
        reason);
}

QString readablePicturePatterns() {
    // Bitmaps are read by our own reader whatever Qt's plugins are.
    QStringList patterns = {QStringLiteral("*.bmp")};
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern))
            patterns << pattern;
    }
    patterns.sort();
    return patterns.join(u' ');
}

FileError SavePicture(const QImage& image, const QString& path,
                      const std::function<bool(qint64, qint64)>& keepGoing) {
    const PictureFormat format = pictureFormatFor(path);
    const qint64 total = format.fileBytes ? format.fileBytes(image.size()) : 0;
    QString writerError;
    bool stopped = false;
    FileError error = replaceFile(path, [&](QIODevice& device) {
        CountingDevice counting(device, total, [&](qint64 done, qint64 all) {
            stopped = keepGoing && !keepGoing(done, all);
            return !stopped;
        });
        QImageWriter writer(&counting, format.writerFormat);
        if (format.writerFormat == "jpeg")
            writer.setQuality(SavedJpegQuality);
        if (writer.write(image.convertToFormat(format.pixels)))
            return true;
        writerError = writer.errorString();
        return false;
    });
    // The encoder's own words, unless it stopped for Cancel.
    if (error.cause == FileError::Cause::WriterGaveUp && !stopped)
        error.writerReason = writerError;
    return error;
}

} // namespace platform
