#include "formats/rtfpicture.h"

#include "formats/pictures.h"
#include "formats/rtfkept.h"

#include <QAtomicInteger>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace platform::rtf {

namespace {

constexpr int TwipsPerPixel = 15;
// A picture decoded to more than this, from data more than this many times
// smaller, is a decompression bomb: no picture of a document is either.
constexpr qint64 BombSize = qint64(64) << 20;
constexpr qint64 BombRatio = 1024;
// A placeholder is drawn no larger than this; it is shown at its size.
constexpr int LargestPlaceholder = 2048;

// The kinds by the words that name them.
enum class Kind { None, Png, Jpeg, Dib, Wbitmap, Metafile };

Kind kindOf(QByteArrayView word) {
    if (word == QByteArrayView("pngblip"))
        return Kind::Png;
    if (word == QByteArrayView("jpegblip"))
        return Kind::Jpeg;
    if (word.startsWith("dibitmap"))
        return Kind::Dib;
    if (word.startsWith("wbitmap"))
        return Kind::Wbitmap;
    if (word == QByteArrayView("emfblip") || word.startsWith("wmetafile") ||
        word.startsWith("pmmetafile") || word == QByteArrayView("macpict"))
        return Kind::Metafile;
    return Kind::None;
}

int hexValue(uchar c) {
    static const auto table = [] {
        std::array<qint8, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 10; ++i)
            t['0' + i] = qint8(i);
        for (int i = 0; i < 6; ++i)
            t['a' + i] = t['A' + i] = qint8(10 + i);
        // Space between digits is no digit and no harm: -2.
        for (uchar s : {' ', '\r', '\n', '\t'})
            t[s] = -2;
        return t;
    }();
    return table[c];
}

// A name no other picture of any document in this process has, so that
// pictures brought together never take one another's image.
QString newPictureName() {
    static QAtomicInteger<quint64> next = 0;
    return QStringLiteral("rtf-picture:%1").arg(++next);
}

// A box of the picture's size, for a picture no one here can draw.
QImage placeholder(QSizeF shown) {
    const QSize size(std::clamp(int(std::lround(shown.width())), 8, LargestPlaceholder),
                     std::clamp(int(std::lround(shown.height())), 8, LargestPlaceholder));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(QColor(0xf2, 0xf2, 0xf2));
    QPainter p(&image);
    p.setPen(QColor(0x9a, 0x9a, 0x9a));
    p.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
    p.drawLine(0, 0, size.width() - 1, size.height() - 1);
    p.drawLine(0, size.height() - 1, size.width() - 1, 0);
    return image;
}

// A device-independent bitmap as a BMP file: the file header it lacks.
QByteArray bitmapFile(const QByteArray& dib) {
    if (dib.size() < 16)
        return {};
    const auto* d = reinterpret_cast<const uchar*>(dib.constData());
    const quint32 header = qFromLittleEndian<quint32>(d);
    if (header != 12 && (header < 40 || header > 124 || qsizetype(header) > dib.size()))
        return {};
    int bits = 0;
    quint32 colours = 0;
    int entry = 4;
    quint32 masks = 0;
    if (header == 12) {
        bits = qFromLittleEndian<quint16>(d + 10);
        entry = 3;
    } else {
        bits = qFromLittleEndian<quint16>(d + 14);
        const quint32 compression = qFromLittleEndian<quint32>(d + 16);
        colours = dib.size() >= 36 ? qFromLittleEndian<quint32>(d + 32) : 0;
        if (header == 40 && (compression == 3 || compression == 6))
            masks = compression == 3 ? 12 : 16;
    }
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    const qint64 offset =
        14 + qint64(header) + masks + qint64(std::min<quint32>(colours, 256)) * entry;
    QByteArray file("BM");
    char word[4];
    qToLittleEndian<quint32>(quint32(14 + dib.size()), word);
    file.append(word, 4);
    file.append(4, '\0');
    qToLittleEndian<quint32>(quint32(offset), word);
    file.append(word, 4);
    return file + dib;
}

// An old device-dependent bitmap: rows of 1, 24 or 32 bits a pixel, top down.
QImage deviceBitmap(const QByteArray& bits, int width, int height, int bitsPerPixel,
                    int widthBytes) {
    if (width <= 0 || height <= 0 || width > MaxPictureSide || height > MaxPictureSide)
        return {};
    if (widthBytes <= 0)
        widthBytes = ((width * bitsPerPixel + 15) / 16) * 2;
    if (qint64(widthBytes) * height > bits.size() ||
        (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32) ||
        qint64(widthBytes) * 8 < qint64(width) * bitsPerPixel)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(bits.constData()) + qint64(y) * widthBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bitsPerPixel == 1) {
                out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            } else {
                const uchar* p = row + x * (bitsPerPixel / 8);
                out[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return image;
}

// Decodes PNG or JPEG data, or a BMP file, unless it would take more than
// `room` or is a bomb.
QImage decode(const QByteArray& data, const char* format, qint64 room) {
    if (qstrcmp(format, "jpeg") == 0 && isJpegScanBomb(data))
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty() || claimed.width() > MaxPictureSide ||
        claimed.height() > MaxPictureSide)
        return {};
    const qint64 decoded = qint64(claimed.width()) * claimed.height() * 4;
    if (decoded > room ||
        (decoded > BombSize && decoded / std::max<qint64>(1, data.size()) > BombRatio))
        return {};
    QImage image = reader.read();
    if (image.isNull() || image.size() != claimed)
        return {};
    return image;
}

// The kind's format name for Qt's readers.
const char* formatOf(Kind kind) {
    return kind == Kind::Png ? "png" : kind == Kind::Jpeg ? "jpeg" : "bmp";
}

QByteArray hexLines(const QByteArray& bytes) {
    static const char digits[] = "0123456789abcdef";
    constexpr qsizetype PerLine = 64;
    QByteArray out;
    out.resize(bytes.size() * 2 + bytes.size() / PerLine + 1);
    char* o = out.data();
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i % PerLine == 0)
            *o++ = '\n';
        *o++ = digits[b[i] >> 4];
        *o++ = digits[b[i] & 15];
    }
    out.truncate(o - out.constData());
    return out;
}

} // namespace

void PictureReading::word(QByteArrayView w, bool hasParam, qint64 param) {
    const auto number = [&](int low, int high) {
        return int(std::clamp<qint64>(param, low, high));
    };
    if (kindOf(w) != Kind::None) {
        m_kind = w.toByteArray();
        if (hasParam)
            m_kind += QByteArray::number(number(0, 999));
    } else if (!hasParam) {
        return;
    } else if (w == QByteArrayView("picw")) {
        m_width = number(0, 1 << 20);
    } else if (w == QByteArrayView("pich")) {
        m_height = number(0, 1 << 20);
    } else if (w == QByteArrayView("picwgoal")) {
        m_goalWidth = number(0, 1 << 22);
    } else if (w == QByteArrayView("pichgoal")) {
        m_goalHeight = number(0, 1 << 22);
    } else if (w == QByteArrayView("picscalex")) {
        m_scaleX = number(1, 10000);
    } else if (w == QByteArrayView("picscaley")) {
        m_scaleY = number(1, 10000);
    } else if (w == QByteArrayView("wbmbitspixel")) {
        m_bitsPerPixel = number(1, 32);
    } else if (w == QByteArrayView("wbmwidthbytes")) {
        m_widthBytes = number(0, 1 << 20);
    }
}

qsizetype PictureReading::hex(const char* data, qsizetype at, qsizetype end) {
    // Gathered in slices, so that a picture's bytes are written once.
    char slice[4096];
    int filled = 0;
    for (; at < end; ++at) {
        const int v = hexValue(uchar(data[at]));
        if (v == -1)
            break;
        if (v == -2)
            continue;
        if (m_half < 0) {
            m_half = v;
            continue;
        }
        slice[filled++] = char((m_half << 4) | v);
        m_half = -1;
        if (filled == int(sizeof slice)) {
            take(slice, filled);
            filled = 0;
        }
    }
    take(slice, filled);
    return at;
}

void PictureReading::binary(QByteArrayView bytes, bool cutShort) {
    if (cutShort)
        m_refused = true;
    take(bytes.data(), bytes.size());
}

void PictureReading::take(const char* data, qsizetype size) {
    if (m_refused || size == 0)
        return;
    if (m_bytes.size() + size > MostPictureBytes) {
        // Too long to keep: the rest is passed over, and none of it kept.
        m_refused = true;
        m_bytes = QByteArray();
        return;
    }
    if (m_bytes.size() + size > m_bytes.capacity() && m_bytes.size() >= (qsizetype(1) << 20)) {
        // A long picture grows in place to the most it may hold, its pages
        // taken only as it is read, rather than copied at each step.
        m_bytes.reserve(MostPictureBytes);
    }
    m_bytes.append(data, size);
    if (!m_headerChecked && m_bytes.size() >= 24)
        checkHeader();
}

void PictureReading::checkHeader() {
    // A PNG says its size first: a picture that cannot be kept is known
    // before its data is read.
    m_headerChecked = true;
    if (kindOf(m_kind) != Kind::Png)
        return;
    const auto* d = reinterpret_cast<const uchar*>(m_bytes.constData());
    if (!m_bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        m_refused = true;
        m_bytes = QByteArray();
        return;
    }
    const quint32 width = qFromBigEndian<quint32>(d + 16);
    const quint32 height = qFromBigEndian<quint32>(d + 20);
    if (width == 0 || height == 0 || width > quint32(MaxPictureSide) ||
        height > quint32(MaxPictureSide)) {
        m_refused = true;
        m_bytes = QByteArray();
    }
}

QTextImageFormat PictureReading::finish(QTextDocument& document, qint64& budget) {
    const Kind kind = kindOf(m_kind);
    if (m_refused || m_bytes.isEmpty() || kind == Kind::None)
        return {};
    m_bytes.squeeze();
    // What it takes: its bytes, kept for the save, and its image.
    const qint64 room = budget - m_bytes.size();
    QImage image;
    QByteArray kept = m_bytes;
    QByteArray keptKind = m_kind;
    QSize sourceSize(m_width, m_height);
    switch (kind) {
    case Kind::Png:
    case Kind::Jpeg:
        image = decode(m_bytes, formatOf(kind), room);
        sourceSize = image.size();
        break;
    case Kind::Dib:
    case Kind::Wbitmap: {
        image = kind == Kind::Dib
                    ? decode(bitmapFile(m_bytes), "bmp", room)
                    : deviceBitmap(m_bytes, m_width, m_height, m_bitsPerPixel, m_widthBytes);
        if (image.isNull())
            return {};
        // Kept as PNG, which word processors read, once here on the worker.
        QBuffer out(&kept);
        kept.clear();
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            return {};
        keptKind = "pngblip";
        sourceSize = image.size();
        break;
    }
    case Kind::Metafile:
    case Kind::None:
        break;
    }
    if (kind != Kind::Metafile && image.isNull())
        return {};
    // Its size on the page, in twips: as the file asks, else its own; a
    // metafile's own size is in hundredths of a millimetre.
    const auto twips = [&](int goal, int own, int pixels) -> double {
        if (goal > 0)
            return goal;
        if (kind == Kind::Metafile)
            return own * 1440.0 / 2540.0;
        return double(pixels > 0 ? pixels : own) * TwipsPerPixel;
    };
    QSizeF shown(twips(m_goalWidth, m_width, image.width()) * m_scaleX / 100.0 / TwipsPerPixel,
                 twips(m_goalHeight, m_height, image.height()) * m_scaleY / 100.0 / TwipsPerPixel);
    if (shown.width() < 1 || shown.height() < 1)
        shown = QSizeF(std::max(1.0, shown.width()), std::max(1.0, shown.height()));
    shown = shown.boundedTo(QSizeF(1 << 16, 1 << 16));
    if (kind == Kind::Metafile)
        image = placeholder(shown);
    const qint64 cost = kept.size() + image.sizeInBytes();
    if (image.isNull() || cost > budget)
        return {};
    budget -= cost;

    QTextImageFormat format;
    const QString name = newPictureName();
    format.setName(name);
    format.setWidth(shown.width());
    format.setHeight(shown.height());
    format.setProperty(PictureBytesProperty, kept);
    format.setProperty(PictureKindProperty, QString::fromLatin1(keptKind));
    format.setProperty(PictureSourceSizeProperty, sourceSize);
    document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    return format;
}

QImage imageOf(const QTextImageFormat& format) {
    const QByteArray bytes = format.property(PictureBytesProperty).toByteArray();
    const Kind kind = kindOf(format.property(PictureKindProperty).toString().toLatin1());
    if (kind == Kind::Png || kind == Kind::Jpeg)
        return decode(bytes, formatOf(kind), std::numeric_limits<qint64>::max());
    if (kind == Kind::Metafile)
        return placeholder(QSizeF(format.width(), format.height()));
    return {};
}

QByteArray pictureRtf(const QTextImageFormat& format, const QTextDocument& document) {
    QByteArray bytes = format.property(PictureBytesProperty).toByteArray();
    QByteArray kind = format.property(PictureKindProperty).toString().toLatin1();
    QSize source = format.property(PictureSourceSizeProperty).toSize();
    if (bytes.isEmpty() || kindOf(kind) == Kind::None) {
        // A picture with no bytes of its own: its image, as PNG.
        const QVariant resource =
            document.resource(QTextDocument::ImageResource, QUrl(format.name()));
        QImage image = resource.typeId() == QMetaType::QImage ? resource.value<QImage>()
                       : resource.typeId() == QMetaType::QPixmap
                           ? resource.value<QPixmap>().toImage()
                           : QImage();
        if (image.isNull())
            return {};
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            return {};
        kind = "pngblip";
        source = image.size();
    }
    const double width = format.width() > 0 ? format.width() : source.width();
    const double height = format.height() > 0 ? format.height() : source.height();
    const auto number = [](double v) { return QByteArray::number(qint64(std::llround(v))); };
    QByteArray out = "{\\pict\\picscalex100\\picscaley100";
    out += "\\picw" + number(source.width()) + "\\pich" + number(source.height());
    out += "\\picwgoal" + number(width * TwipsPerPixel) + "\\pichgoal" +
           number(height * TwipsPerPixel);
    out += '\\' + kind;
    out += hexLines(bytes);
    out += "\n}";
    return out;
}

} // namespace platform::rtf
