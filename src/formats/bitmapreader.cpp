#include "formats/bitmapreader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace platform {

namespace {

enum Compression : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

constexpr int FileHeaderSize = 14;
constexpr int CoreHeaderSize = 12; // OS/2 1.x
// The shortest header past OS/2 1.x's that holds the depth (bytes 14-15).
constexpr int DepthHeaderSize = 16;
// No header of any version is near this long; a longer one is no bitmap.
constexpr int LongestHeader = 4096;
// The Windows headers: version 3, its two bit-field forms, 4 and 5.
constexpr std::array<qint64, 5> WindowsHeaderSizes = {40, 52, 56, 108, 124};

// One colour channel of a bit-field pixel: where its bits are and how many.
struct Channel {
    int shift = 0;
    quint32 max = 0; // 0: the channel is absent and reads as 0

    explicit Channel(quint32 mask = 0) {
        if (mask == 0)
            return;
        shift = std::countr_zero(mask);
        max = mask >> shift;
    }
    bool contiguous() const { return (quint64(max) & (quint64(max) + 1)) == 0; }
    // Scaled to the full 0-255 range: up to 8 bits by repeating the bits
    // (5-bit 28 is 231, as other readers give), wider ones rounded.
    int value(quint32 pixel) const {
        if (max == 0)
            return 0;
        const quint32 v = (pixel >> shift) & max;
        if (max <= 0xFF) {
            const int bits = std::bit_width(max);
            int out = 0;
            for (int filled = 0; filled < 8; filled += bits)
                out = (out << bits) | int(v);
            return out >> (((8 + bits - 1) / bits) * bits - 8);
        }
        return int((quint64(v) * 255 + max / 2) / max);
    }
};

struct Header {
    qint64 width = 0;
    qint64 height = 0; // negative: rows run top-down
    int bits = 0;
    quint32 compression = Rgb;
    qint64 pixelOffset = 0;
    qint64 paletteOffset = 0;
    int paletteEntrySize = 4;
    qint64 paletteEntries = 0;
    Channel red, green, blue;
};

quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// Reads and checks the headers; false when the file is not a bitmap we
// can read exactly. Any size is read; the caller judges it.
bool readHeader(QFile& file, Header* h) {
    const QByteArray head = file.read(FileHeaderSize + 4);
    if (head.size() < FileHeaderSize + 4 || !head.startsWith("BM"))
        return false;
    h->pixelOffset = u32(head, 10);
    const qint64 infoSize = u32(head, FileHeaderSize);
    // Past the OS/2 1.x header, the depth lies at bytes 14-15: a shorter
    // header does not hold it.
    if (infoSize < CoreHeaderSize || (infoSize > CoreHeaderSize && infoSize < DepthHeaderSize) ||
        infoSize > LongestHeader)
        return false;
    const QByteArray info = head.mid(FileHeaderSize) + file.read(infoSize - 4 + 16);
    if (info.size() < infoSize)
        return false;
    // The Windows headers; the other sizes from 16 to 64 are OS/2 2.x.
    const bool windows = std::find(WindowsHeaderSizes.begin(), WindowsHeaderSizes.end(),
                                   infoSize) != WindowsHeaderSizes.end();
    qint64 colorsUsed = 0;
    qint64 maskBytes = 0;
    if (infoSize == CoreHeaderSize) {
        h->width = u16(info, 4);
        h->height = u16(info, 6);
        h->bits = u16(info, 10);
        h->paletteEntrySize = 3;
    } else {
        h->width = qint32(u32(info, 4));
        h->height = qint32(u32(info, 8));
        h->bits = u16(info, 14);
        h->compression = infoSize >= 20 ? u32(info, 16) : Rgb;
        colorsUsed = infoSize >= 36 ? u32(info, 32) : 0;
    }
    const bool fields = h->compression == BitFields || h->compression == AlphaBitFields;
    if (fields && !windows)
        return false; // OS/2's Huffman and RLE24 codings
    if (h->compression != Rgb && h->compression != Rle8 && h->compression != Rle4 && !fields)
        return false; // JPEG, PNG and the like inside a bitmap
    if (h->compression == Rle8 && h->bits != 8)
        return false;
    if (h->compression == Rle4 && h->bits != 4)
        return false;
    if (fields && h->bits != 16 && h->bits != 32)
        return false;
    if (h->bits != 1 && h->bits != 2 && h->bits != 4 && h->bits != 8 && h->bits != 16 &&
        h->bits != 24 && h->bits != 32)
        return false;
    if (h->width < 1 || h->height == 0)
        return false;
    if (h->height < 0 && (h->compression == Rle8 || h->compression == Rle4))
        return false;

    quint32 masks[3] = {};
    if (fields) {
        if (infoSize >= 52) {
            masks[0] = u32(info, 40);
            masks[1] = u32(info, 44);
            masks[2] = u32(info, 48);
        } else {
            // With the 40-byte header the masks follow it.
            maskBytes = h->compression == AlphaBitFields ? 16 : 12;
            const QByteArray m = info.mid(infoSize, maskBytes);
            if (m.size() < maskBytes)
                return false;
            masks[0] = u32(m, 0);
            masks[1] = u32(m, 4);
            masks[2] = u32(m, 8);
        }
    } else if (h->bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (h->bits == 32) {
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    }
    h->red = Channel(masks[0]);
    h->green = Channel(masks[1]);
    h->blue = Channel(masks[2]);
    if (!h->red.contiguous() || !h->green.contiguous() || !h->blue.contiguous())
        return false;

    h->paletteOffset = FileHeaderSize + infoSize + maskBytes;
    if (h->pixelOffset < h->paletteOffset)
        return false; // the pixels would start inside the headers
    if (h->bits <= 8) {
        const qint64 full = qint64(1) << h->bits;
        if (colorsUsed > full)
            return false; // more colours than the depth can name
        const qint64 wanted = colorsUsed > 0 ? colorsUsed : full;
        // A palette shorter than the depth allows is what fits before the pixels.
        h->paletteEntries =
            std::min(wanted, (h->pixelOffset - h->paletteOffset) / h->paletteEntrySize);
    }
    return true;
}

std::vector<QRgb> readPalette(QFile& file, const Header& h) {
    std::vector<QRgb> palette;
    if (h.paletteEntries == 0 || !file.seek(h.paletteOffset))
        return palette;
    const QByteArray bytes = file.read(h.paletteEntries * h.paletteEntrySize);
    for (qint64 i = 0; i + h.paletteEntrySize <= bytes.size(); i += h.paletteEntrySize)
        palette.push_back(qRgb(uchar(bytes[i + 2]), uchar(bytes[i + 1]), uchar(bytes[i])));
    return palette;
}

// The colour of a palette index; an index beyond the palette takes its
// first colour, or black without one.
QRgb paletteColour(const std::vector<QRgb>& palette, uint index) {
    if (index < palette.size())
        return palette[index];
    return palette.empty() ? qRgb(0, 0, 0) : palette.front();
}

void decodeRow(const Header& h, const std::vector<QRgb>& palette, const uchar* in, QRgb* out) {
    const qint64 width = h.width;
    switch (h.bits) {
    case 1:
    case 2:
    case 4:
    case 8: {
        const int bits = h.bits;
        const int perByte = 8 / bits;
        const uint mask = (1u << bits) - 1;
        for (qint64 x = 0; x < width; ++x) {
            const int shift = 8 - bits * int(x % perByte + 1);
            out[x] = paletteColour(palette, (in[x / perByte] >> shift) & mask);
        }
        break;
    }
    case 24:
        for (qint64 x = 0; x < width; ++x, in += 3)
            out[x] = qRgb(in[2], in[1], in[0]);
        break;
    case 16:
    case 32: {
        const int bytes = h.bits / 8;
        for (qint64 x = 0; x < width; ++x, in += bytes) {
            const quint32 pixel =
                bytes == 2 ? qFromLittleEndian<quint16>(in) : qFromLittleEndian<quint32>(in);
            out[x] = qRgb(h.red.value(pixel), h.green.value(pixel), h.blue.value(pixel));
        }
        break;
    }
    default:
        break;
    }
}

bool readRows(QFile& file, const Header& h, const std::vector<QRgb>& palette, QImage& image) {
    const qint64 stride = ((h.width * h.bits + 31) / 32) * 4;
    const qint64 rows = std::abs(h.height);
    if (file.size() < h.pixelOffset + stride * rows || !file.seek(h.pixelOffset))
        return false; // the file is shorter than the pixels it claims
    QByteArray row(stride, Qt::Uninitialized);
    for (qint64 r = 0; r < rows; ++r) {
        if (file.read(row.data(), stride) != stride)
            return false;
        const qint64 y = h.height < 0 ? r : rows - 1 - r;
        decodeRow(h, palette, reinterpret_cast<const uchar*>(row.constData()),
                  reinterpret_cast<QRgb*>(image.scanLine(int(y))));
    }
    return true;
}

// Run-length data, read as other readers read it: a run or a literal that
// reaches past the row's end (writers pad rows to whole words and code the
// padding too) is cut at the row's end, data that ends before its end mark
// or after the top row ends the picture, and the pixels never written keep
// the image's fill. False only when a jump leaves the picture. Without an
// image, only checks the data, so that a file that jumps out of a huge
// picture is refused before anything is allocated for it.
bool readRunLength(const QByteArray& data, const Header& h, const std::vector<QRgb>& palette,
                   QImage* image) {
    const auto* d = reinterpret_cast<const uchar*>(data.constData());
    const qint64 size = data.size();
    const bool four = h.compression == Rle4;
    qint64 x = 0;
    qint64 y = 0; // from the bottom row up
    qint64 pos = 0;
    // `count` pixels from the row's position on, as far as the row goes.
    const auto put = [&](qint64 count, const auto& index) {
        const qint64 kept = std::min(count, h.width - x);
        if (image) {
            auto* row = reinterpret_cast<QRgb*>(image->scanLine(int(h.height - 1 - y)));
            for (qint64 i = 0; i < kept; ++i)
                row[x + i] = paletteColour(palette, index(i));
        }
        x += kept;
    };
    while (pos + 2 <= size && y < h.height) {
        const int count = d[pos];
        const int code = d[pos + 1];
        pos += 2;
        if (count > 0) {
            put(count, [&](qint64 i) { return four ? ((i % 2) ? code & 0x0F : code >> 4) : code; });
            continue;
        }
        switch (code) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of picture
            return true;
        case 2: // jump
            if (pos + 2 > size)
                return true;
            x += d[pos];
            y += d[pos + 1];
            pos += 2;
            if (x > h.width || y > h.height)
                return false;
            break;
        default: { // literal pixels, padded to a whole word
            const qint64 bytes = four ? (code + 1) / 2 : code;
            // A literal the data cuts short gives what it holds.
            const qint64 held = std::min(qint64(code), four ? (size - pos) * 2 : size - pos);
            put(held, [&](qint64 i) {
                return four ? ((i % 2) ? d[pos + i / 2] & 0x0F : d[pos + i / 2] >> 4) : d[pos + i];
            });
            pos += bytes + (bytes & 1);
        }
        }
    }
    return true;
}

} // namespace

bool looksLikeBitmap(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "BM";
}

QImage readBitmap(const QString& path, QRgb background, int maxSide, BitmapFault* fault) {
    const auto refuse = [fault](BitmapFault why) {
        if (fault)
            *fault = why;
        return QImage();
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(BitmapFault::Unreadable);
    Header h;
    if (!readHeader(file, &h))
        return refuse(BitmapFault::Malformed);
    if (h.width > maxSide || std::abs(h.height) > maxSide)
        return refuse(BitmapFault::TooLarge);
    const std::vector<QRgb> palette = readPalette(file, h);
    const bool runLength = h.compression == Rle8 || h.compression == Rle4;
    QByteArray runs;
    if (runLength) {
        if (!file.seek(h.pixelOffset))
            return refuse(BitmapFault::Malformed);
        runs = file.readAll();
        if (!readRunLength(runs, h, palette, nullptr))
            return refuse(BitmapFault::Malformed);
    } else if (file.size() <
               h.pixelOffset + ((h.width * h.bits + 31) / 32) * 4 * std::abs(h.height)) {
        return refuse(BitmapFault::Malformed); // shorter than the pixels it claims
    }
    QImage image(int(h.width), int(std::abs(h.height)), QImage::Format_RGB32);
    if (image.isNull())
        return refuse(BitmapFault::NoMemory);
    if (runLength)
        image.fill(background);
    const bool read =
        runLength ? readRunLength(runs, h, palette, &image) : readRows(file, h, palette, image);
    if (!read)
        return refuse(BitmapFault::Malformed);
    if (fault)
        *fault = BitmapFault::None;
    return image;
}

} // namespace platform
