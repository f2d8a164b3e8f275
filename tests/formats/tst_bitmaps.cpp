// Bitmaps of every layout, made here byte by byte, decoded by our reader
// and compared pixel for pixel with ImageMagick's decoding of the same file
// (or, where ImageMagick reads no such file or rounds short of the full
// range, with the colours the file's values stand for, written out here).
#include "formats/bitmapreader.h"
#include "formats/pictures.h"
#include "support/require.h"
#include "support/written.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace platform;

namespace {

// The colour the reader is given for pixels a run-length file never writes; 0x123456 differs from
// every colour greys(4) gives, so a skipped pixel cannot pass for a palette entry.
constexpr QRgb background = 0xFF123456; // what run-length skips show

// What file() writes out. The defaults make a 1 × 1, 24-bit, uncoded file with a 40-byte info
// header and no palette; `pixels` is the data exactly as stored, uncoded rows from rows() or
// hand-written run-length bytes.
struct Bitmap {
    // 12 writes the 2-byte fields of an OS/2 1.x header; any other size writes the 4-byte layout,
    // each later field only where the header reaches it.
    int infoSize = 40;
    int width = 1;
    int height = 1; // negative: top-down
    int bits = 24;
    quint32 compression = 0;
    QList<quint32> masks = {}; // after a 40-byte header, or inside a larger one
    QList<QRgb> palette = {};
    // 4 writes each entry as blue, green, red and a zero byte; 3 leaves the zero byte out.
    int paletteEntrySize = 4;
    quint32 colorsUsed = 0;
    QByteArray pixels = {};
};

// Writes the low `size` bytes of `v`, lowest first, at `at`; `b` must already hold at + size
// bytes, as operator[] does not grow the array.
void put(QByteArray& b, int at, quint32 v, int size) {
    for (int i = 0; i < size; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Lays out file header, info header, masks (only after a 40-byte header), palette and pixels, in
// that order. For the 1 × 1 default with 4 pixel bytes the offset is 14 + 40 = 54 and the file
// size field says 58.
QByteArray file(const Bitmap& m) {
    QByteArray info(m.infoSize, '\0');
    put(info, 0, quint32(m.infoSize), 4);
    if (m.infoSize == 12) {
        // 16-bit fields, so a negative height is stored as the low two bytes of its two's
        // complement.
        put(info, 4, quint32(m.width), 2);
        put(info, 6, quint32(m.height), 2);
        put(info, 8, 1, 2);
        put(info, 10, quint32(m.bits), 2);
    } else {
        put(info, 4, quint32(m.width), 4);
        put(info, 8, quint32(m.height), 4);
        put(info, 12, 1, 2);
        put(info, 14, quint32(m.bits), 2);
        // A header too short for a field leaves it out: a 16-byte header holds size, width,
        // height, planes and depth, nothing after.
        if (m.infoSize >= 20)
            put(info, 16, m.compression, 4);
        if (m.infoSize >= 24)
            put(info, 20, quint32(m.pixels.size()), 4);
        if (m.infoSize >= 36)
            put(info, 32, m.colorsUsed, 4);
        // Masks inside the header start at offset 40 (red, green, blue, then alpha at 52), as many
        // as fit: a 108-byte header takes all four, a 64-byte header with no masks takes none.
        if (m.infoSize >= 52)
            for (qsizetype i = 0; i < m.masks.size() && 40 + 4 * i + 4 <= m.infoSize; ++i)
                put(info, int(40 + 4 * i), m.masks[i], 4);
    }
    QByteArray after;
    // Only a header of exactly 40 bytes gets its masks after it, as separate 4-byte words.
    if (m.infoSize == 40)
        for (quint32 mask : m.masks) {
            QByteArray four(4, '\0');
            put(four, 0, mask, 4);
            after += four;
        }
    for (QRgb c : m.palette) {
        // Entries go blue, green, red, the reverse of qRgb's argument order.
        after += char(qBlue(c));
        after += char(qGreen(c));
        after += char(qRed(c));
        if (m.paletteEntrySize == 4)
            after += '\0';
    }
    QByteArray head(14, '\0');
    head[0] = 'B';
    head[1] = 'M';
    // The offset counts everything before the pixels, so it points past the palette whatever its
    // length.
    const int offset = 14 + int(info.size() + after.size());
    put(head, 2, quint32(offset + m.pixels.size()), 4);
    put(head, 10, quint32(offset), 4);
    return head + info + after + m.pixels;
}

// Rows as the file stores them: `value(x, y)` packed at `bits` a pixel,
// each row padded to four bytes, bottom row first unless top-down.
QByteArray rows(int width, int height, int bits, const std::function<quint32(int, int)>& value) {
    // Rows round up to whole 32-bit words: 13 pixels at 1 bit take 4 bytes, 7 pixels at 24 bits
    // take 21 bytes plus 3 of padding.
    const int stride = ((width * bits + 31) / 32) * 4;
    const int h = std::abs(height);
    QByteArray out(stride * h, '\0');
    for (int r = 0; r < h; ++r) {
        // Bottom-up files store picture row h − 1 − r as row r, so `value` always sees y counted
        // from the top.
        const int y = height < 0 ? r : h - 1 - r;
        char* row = out.data() + r * stride;
        for (int x = 0; x < width; ++x) {
            const quint32 v = value(x, y);
            if (bits < 8) {
                const int bit = x * bits;
                // Pixels below 8 bits pack from each byte's high end: at 1 bit, x = 9 lands in
                // byte 1 shifted left by 8 − 1 − 1 = 6. `v` must fit in `bits`, or it spills onto
                // the pixels to its left in that byte.
                row[bit / 8] = char(uchar(row[bit / 8]) | (v << (8 - bits - bit % 8)));
            } else {
                // Wider pixels go lowest byte first, so a 24-bit value 0xRRGGBB is stored blue,
                // green, red.
                for (int i = 0; i < bits / 8; ++i)
                    row[x * bits / 8 + i] = char((v >> (8 * i)) & 0xFF);
            }
        }
    }
    return out;
}

// Colours from multiples of 37, 91 and 53; as 37 is odd, the red values of any 256 or fewer
// differ, so each index gets its own colour: index 1 is (37, 91, 202).
QList<QRgb> greys(int count) {
    QList<QRgb> p;
    for (int i = 0; i < count; ++i)
        p << qRgb((i * 37) % 256, (i * 91) % 256, 255 - (i * 53) % 256);
    return p;
}

// A table, top row first, as a function of (x, y).
template <class T> std::function<T(int, int)> at(const QList<QList<T>>& table) {
    // Tables are written top row first, and rows() calls with y from the top, so a table reads as
    // the picture looks.
    return [table](int x, int y) { return table[y][x]; };
}

// Where two decodings of a picture first differ, top row first; empty
// when every pixel is the same.
QString firstDifference(const QImage& ours, const QList<QRgb>& theirs) {
    // `theirs` is row-major with the width of `ours`, as magick() gives it; callers check that it
    // is not empty first.
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            if (ours.pixel(x, y) != theirs[y * ours.width() + x])
                return QStringLiteral("at %1,%2: ours %3, theirs %4")
                    .arg(x)
                    .arg(y)
                    .arg(ours.pixel(x, y), 8, 16)
                    .arg(theirs[y * ours.width() + x], 8, 16);
    return {};
}

// The colour of a palette index; beyond the palette, its first colour.
QRgb entry(const QList<QRgb>& palette, quint32 index) {
    // `palette` must not be empty. With greys(5), index 7 gives palette[0].
    return index < quint32(palette.size()) ? palette[index] : palette.first();
}

// A picture as a photo gives a writer: flat bands, which code as runs,
// between gradients, which take many colours.
QImage sourcePicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // Rows whose y / 3 is odd (3 to 5, 9 to 11, and so on) take one colour across, set by y alone;
    // the others vary with x and y.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           (y / 3) % 2 ? qRgb(40 * (y % 7), 200, 90)
                                       : qRgb(x * 255 / size.width(), y * 255 / size.height(),
                                              (x * y * 7) % 256));
    return image;
}

// Reads `size` bytes at `at` as a little-endian number, the inverse of put().
quint32 field(const QByteArray& b, int at, int size) {
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | uchar(b[at + i]);
    return v;
}

// ImageMagick's bitmap changed as other writers leave theirs; empty when
// the file is not of the kind the change needs.
QByteArray changed(QByteArray bmp, const QString& change) {
    // All five fields are read where a header of 40 bytes or more keeps them. "no end mark" drops
    // an RLE8 file's closing 00 01 and shortens the image size field to match; "top-down" reverses
    // an uncoded bottom-up file's rows and negates its height; "RLE4" codes an uncoded 4-bit file;
    // an empty change keeps the bytes.
    const int offset = int(field(bmp, 10, 4));
    const int width = int(field(bmp, 18, 4));
    const int height = int(field(bmp, 22, 4));
    const int bits = int(field(bmp, 28, 2));
    const quint32 compression = field(bmp, 30, 4);
    const int stride = ((width * bits + 31) / 32) * 4;
    if (change == "no end mark") {
        if (compression != 1 || !bmp.endsWith(QByteArray("\0\1", 2)))
            return {};
        bmp.chop(2);
        put(bmp, 34, quint32(bmp.size() - offset), 4);
    } else if (change == "top-down") {
        if (compression != 0 || height <= 0)
            return {};
        // Everything before the offset, palette included, stays as it was; only the rows after it
        // move.
        QByteArray turned = bmp.left(offset);
        for (int r = height - 1; r >= 0; --r)
            turned += bmp.mid(offset + r * stride, stride);
        bmp = turned;
        put(bmp, 22, quint32(-height), 4);
    } else if (change == "RLE4") {
        // Coded as ImageMagick codes 8 bits: each row in runs, padding
        // and all, then its end of line, then the end mark.
        if (compression != 0 || bits != 4)
            return {};
        QByteArray coded;
        for (int r = 0; r < height; ++r) {
            const QByteArray row = bmp.mid(offset + r * stride, stride);
            // Nibble i of the row: the high half of its byte for even i, the low half for odd i,
            // as 4-bit pixels are packed.
            const auto nibble = [&](int i) { return (uchar(row[i / 2]) >> (i % 2 ? 0 : 4)) & 15; };
            // Runs cover all 2 × stride nibbles, padding included, and stop at 255, the most a
            // count byte holds: 37 pixels give a 20-byte stride, so 40 nibbles, 3 of them padding.
            for (int i = 0, run = 1; i < 2 * stride; i += run) {
                for (run = 1; i + run < 2 * stride && run < 255; ++run)
                    if (nibble(i + run) != nibble(i))
                        break;
                coded += char(run);
                // nibble × 17 puts the index in both halves, 0xA as 0xAA, so the run repeats one
                // colour rather than alternating two.
                coded += char(nibble(i) * 17);
            }
            coded += QByteArray("\0\0", 2);
        }
        coded += QByteArray("\0\1", 2);
        bmp = bmp.left(offset) + coded;
        // Compression 2 marks RLE4; the image size field now counts the coded bytes.
        put(bmp, 30, 2, 4);
        put(bmp, 34, quint32(coded.size()), 4);
    } else if (!change.isEmpty()) {
        return {};
    }
    // The file size field at offset 2 follows the new length whichever change was made.
    put(bmp, 2, quint32(bmp.size()), 4);
    return bmp;
}

} // namespace

// QTest::addColumn and QFETCH need these types registered with the meta-type system.
Q_DECLARE_METATYPE(Bitmap)
Q_DECLARE_METATYPE(std::function<QRgb(int, int)>)

class TestBitmaps : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Each call overwrites the file of that name in the temporary directory, so the tests reuse
    // one fixture path.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // ImageMagick's decoding, top row first, as opaque colours.
    static QList<QRgb> magick(const QString& path, QSize size) {
        QProcess convert;
        convert.start("convert", {path, "-depth", "8", "rgb:-"});
        // It complains of run-length data that ends before the last row, yet
        // decodes it: the pixels are what counts.
        if (!convert.waitForFinished(30000))
            return {};
        const QByteArray raw = convert.readAllStandardOutput();
        QList<QRgb> out;
        for (qsizetype i = 0; i + 2 < raw.size(); i += 3)
            out << qRgb(uchar(raw[i]), uchar(raw[i + 1]), uchar(raw[i + 2]));
        return out.size() == size.width() * size.height() ? out : QList<QRgb>{};
    }

private slots:
    void initTestCase() {
        // QProcess::execute gives a non-zero result both when convert fails and when it cannot be
        // started at all.
        if (QProcess::execute("convert", {"-version"}) != 0)
            SKIP_UNLESS_REQUIRED("ImageMagick's convert is not installed");
    }

    void sameAsImageMagick_data() {
        QTest::addColumn<Bitmap>("bitmap");
        // index(n) gives (x + 3y) mod n, so each row shifts by three from the last: at n = 2,
        // pixel (1, 1) gives 0.
        const auto index = [](int n) {
            return [n](int x, int y) { return quint32((x + 3 * y) % n); };
        };
        const QList<QRgb> p256 = greys(256);

        QTest::newRow("1 bit, odd width") << Bitmap{.width = 13,
                                                    .height = 3,
                                                    .bits = 1,
                                                    .palette = {qRgb(9, 8, 7), qRgb(250, 1, 2)},
                                                    .pixels = rows(13, 3, 1, index(2))};
        QTest::newRow("8 bits, top-down") << Bitmap{.width = 9,
                                                    .height = -5,
                                                    .bits = 8,
                                                    .palette = p256,
                                                    .pixels = rows(9, -5, 8, index(256))};
        // No compression at 16 bits is the 5-5-5 layout; the values stay below 0x8000, as they
        // fall at most 4 × 1057 + 2 × 3 = 4234.
        QTest::newRow("16 bits, 5-5-5") << Bitmap{
            .width = 5, .height = 3, .bits = 16, .pixels = rows(5, 3, 16, [](int x, int y) {
                                                     return quint32(0x7FFF - x * 1057 - y * 3);
                                                 })};
        // Compression 3 with a 40-byte header: the three masks follow the header, 5 bits red, 6
        // green, 5 blue.
        QTest::newRow("16 bits, 5-6-5 masks") << Bitmap{
            .width = 5,
            .height = 3,
            .bits = 16,
            .compression = 3,
            .masks = {0xF800, 0x07E0, 0x001F},
            .pixels =
                rows(5, 3, 16, [](int x, int y) { return quint32(0xFFFF - x * 2111 - y * 7); })};
        // 7 pixels of 3 bytes leave 3 bytes of padding in each 24-byte row.
        QTest::newRow("24 bits, padded rows")
            << Bitmap{.width = 7, .height = 3, .pixels = rows(7, 3, 24, [](int x, int y) {
                                                   return quint32(x * 0x251 + y * 0x30201);
                                               })};
        // The top byte of each pixel is left 0; magick() drops alpha, so only the colour bytes are
        // compared.
        QTest::newRow("32 bits") << Bitmap{.width = 3,
                                           .height = 2,
                                           .bits = 32,
                                           .pixels = rows(3, 2, 32, [](int x, int y) {
                                               return quint32(0x00FF8040 + x * 7 + y * 0x10000);
                                           })};
        // A 124-byte header with no masks given: the mask loop in file() writes none.
        QTest::newRow("V5 header, 24 bits") << Bitmap{
            .infoSize = 124, .width = 4, .height = 2, .pixels = rows(4, 2, 24, [](int x, int y) {
                                                          return quint32(x * 0x404040 + y * 9);
                                                      })};
        QTest::newRow("OS/2 1.x, 8 bits") << Bitmap{.infoSize = 12,
                                                    .width = 5,
                                                    .height = 2,
                                                    .bits = 8,
                                                    .palette = p256,
                                                    .paletteEntrySize = 3,
                                                    .pixels = rows(5, 2, 8, index(256))};
    }
    void sameAsImageMagick() {
        QFETCH(Bitmap, bitmap);
        const QString path = write("fixture.bmp", file(bitmap));
        // The third argument is the largest side read, as the refusal and mutant tests below
        // check.
        const QImage ours = readBitmap(path, background, 16384);
        QVERIFY(!ours.isNull());
        // A top-down height is negative; the picture's height is its size.
        QCOMPARE(ours.size(), QSize(bitmap.width, std::abs(bitmap.height)));
        const QList<QRgb> theirs = magick(path, ours.size());
        QVERIFY2(!theirs.isEmpty(), "ImageMagick did not read the fixture");
        const QString difference = firstDifference(ours, theirs);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Bitmaps ImageMagick writes from a photo-like picture, each as its
    // options make it, some then changed as other writers leave theirs.
    void writtenByImageMagick_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("compression"); // what the file must be, as the row says
        // 37 × 23 ends rows between bytes at 1 and 4 bits and leaves row padding at every depth
        // but 32.
        const QSize odd(37, 23);
        const QStringList palette200 = {"-colors", "200"};
        const QStringList uncoded200 = {"-colors", "200", "-compress", "None"};
        const QStringList trueColour = {"-type", "truecolor"};
        QTest::newRow("1 bit, odd width") << odd << QStringList{"-colors", "2"} << "BMP"
                                          << "" << 1 << 0;
        QTest::newRow("1 bit, bilevel") << odd << QStringList{"-type", "bilevel"} << "BMP"
                                        << "" << 1 << 0;
        QTest::newRow("4 bits, odd width") << odd << QStringList{"-colors", "16"} << "BMP"
                                           << "" << 4 << 0;
        QTest::newRow("RLE4, runs into the padding") << odd << QStringList{"-colors", "16"} << "BMP"
                                                     << "RLE4" << 4 << 2;
        // Without -compress None, these 200-colour rows expect ImageMagick's RLE8.
        QTest::newRow("RLE8, runs into the padding") << odd << palette200 << "BMP"
                                                     << "" << 8 << 1;
        // 36 pixels of one byte fill whole words, so rows have no padding.
        QTest::newRow("RLE8, width a multiple of four") << QSize(36, 23) << palette200 << "BMP"
                                                        << "" << 8 << 1;
        QTest::newRow("RLE8, three pixels wide") << QSize(3, 40) << palette200 << "BMP"
                                                 << "" << 8 << 1;
        QTest::newRow("RLE8 without its end mark") << odd << palette200 << "BMP"
                                                   << "no end mark" << 8 << 1;
        QTest::newRow("RLE8, 40-byte header") << odd << palette200 << "BMP3"
                                              << "" << 8 << 1;
        QTest::newRow("8 bits, odd width") << odd << uncoded200 << "BMP"
                                           << "" << 8 << 0;
        QTest::newRow("8 bits, top-down") << odd << uncoded200 << "BMP"
                                          << "top-down" << 8 << 0;
        QTest::newRow("16 bits, 5-6-5")
            << odd << QStringList{"-define", "bmp:subtype=RGB565"} << "BMP"
            << "" << 16 << 3;
        QTest::newRow("16 bits, 5-5-5")
            << odd << QStringList{"-define", "bmp:subtype=RGB555"} << "BMP"
            << "" << 16 << 3;
        QTest::newRow("24 bits, odd width") << odd << trueColour << "BMP"
                                            << "" << 24 << 0;
        QTest::newRow("24 bits, top-down") << odd << trueColour << "BMP"
                                           << "top-down" << 24 << 0;
        QTest::newRow("32 bits with alpha")
            << odd
            << QStringList{"-alpha", "on", "-channel", "A", "-evaluate", "set", "50%", "+channel"}
            << "BMP"
            << "" << 32 << 3;
    }
    void writtenByImageMagick() {
        QFETCH(QSize, size);
        QFETCH(QStringList, options);
        QFETCH(QString, format);
        QFETCH(QString, change);
        QFETCH(int, bits);
        QFETCH(int, compression);
        const QString source = dir.filePath("source.png");
        QVERIFY(sourcePicture(size).save(source, "PNG"));
        const QString written = dir.filePath("written.bmp");
        // Removed first, so a failed convert cannot leave an earlier file to be read.
        QFile::remove(written);
        QCOMPARE(QProcess::execute("convert", QStringList{source} + options +
                                                  QStringList{format + ':' + written}),
                 0);
        QFile in(written);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = changed(in.readAll(), change);
        QVERIFY2(!bytes.isEmpty(), "ImageMagick wrote another kind of bitmap");
        // Checked after the change, so the RLE4 row expects compression 2 though ImageMagick wrote
        // 0.
        QCOMPARE(int(field(bytes, 28, 2)), bits);
        QCOMPARE(int(field(bytes, 30, 4)), compression);

        const QString path = write("fixture.bmp", bytes);
        const QImage ours = readBitmap(path, background, 16384);
        QVERIFY(!ours.isNull());
        QCOMPARE(ours.size(), size);
        const QList<QRgb> theirs = magick(path, ours.size());
        QVERIFY2(!theirs.isEmpty(), "ImageMagick did not read the fixture");
        const QString difference = firstDifference(ours, theirs);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Layouts ImageMagick refuses (2 bits, indices beyond the palette, an
    // OS/2 1.x palette shorter than 256), reads short of the full range (254
    // for the largest 10- and 11-bit values) or misreads (the 4-byte palette
    // entries of OS/2 2.x, which Pillow reads as we do): checked against the
    // values the file holds.
    void exactWhereImageMagickIsNot_data() {
        QTest::addColumn<Bitmap>("bitmap");
        QTest::addColumn<std::function<QRgb(int, int)>>("expected");
        const auto index = [](int n) {
            return [n](int x, int y) { return quint32((x + 3 * y) % n); };
        };
        // The expected colour of index (x + 3y) mod n, through entry(), so indices beyond the
        // palette show its first colour.
        const auto lookup = [index](const QList<QRgb>& p, int n) {
            return std::function<QRgb(int, int)>(
                [p, n, index](int x, int y) { return entry(p, index(n)(x, y)); });
        };
        // Indices reach 15 in a five-colour palette: 5 to 15 show greys(5)[0].
        QTest::newRow("4 bits, short palette and indices beyond it")
            << Bitmap{.width = 7,
                      .height = 4,
                      .bits = 4,
                      .palette = greys(5),
                      .colorsUsed = 5,
                      .pixels = rows(7, 4, 4, index(16))}
            << lookup(greys(5), 16);
        QTest::newRow("8 bits, three colours used") << Bitmap{.width = 6,
                                                              .height = 2,
                                                              .bits = 8,
                                                              .palette = greys(3),
                                                              .colorsUsed = 3,
                                                              .pixels = rows(6, 2, 8, index(7))}
                                                    << lookup(greys(3), 7);
        // An OS/2 1.x header has no colour count, so only the pixel offset bounds the palette: 14
        // + 12 + 4 × 3 = 38.
        QTest::newRow("OS/2 1.x, 8 bits, short palette")
            << Bitmap{.infoSize = 12,
                      .width = 5,
                      .height = 2,
                      .bits = 8,
                      .palette = greys(4),
                      .paletteEntrySize = 3,
                      .pixels = rows(5, 2, 8, index(6))}
            << lookup(greys(4), 6);
        QTest::newRow("OS/2 2.x, 4 bits") << Bitmap{.infoSize = 64,
                                                    .width = 5,
                                                    .height = 2,
                                                    .bits = 4,
                                                    .palette = greys(16),
                                                    .pixels = rows(5, 2, 4, index(16))}
                                          << lookup(greys(16), 16);
        const QList<QRgb> four = {qRgb(1, 2, 3), qRgb(40, 50, 60), qRgb(200, 100, 0),
                                  qRgb(255, 255, 255)};
        // 5 pixels of 2 bits take 10 bits, padded to 4 bytes; each row holds indices 0, 1, 2, 3,
        // 0.
        QTest::newRow("2 bits")
            << Bitmap{.width = 5,
                      .height = 2,
                      .bits = 2,
                      .palette = four,
                      .pixels = rows(5, 2, 2, [](int x, int) { return quint32(x % 4); })}
            << std::function<QRgb(int, int)>([four](int x, int) { return four[x % 4]; });
        // Channels wider than 8 bits: the value over the channel's largest,
        // times 255, to the nearest whole number, worked out by hand; the
        // values sit on each side of the halves (11 bits: 4 is 0.498, 5 is
        // 0.623, 2043 is 254.502; 10 bits: 1020 is 254.252, 1021 254.501).
        const auto rgb111110 = [](quint32 r, quint32 g, quint32 b) {
            // Red in bits 21 to 31 and green in 10 to 20 (11 bits each), blue in 0 to 9, as the
            // masks say: 1023 of 2047 is 127.44 and shows as 127, 1024 is 127.56 and shows as 128.
            return r << 21 | g << 10 | b;
        };
        QTest::newRow("32 bits, 11-11-10")
            << Bitmap{.width = 4,
                      .height = 3,
                      .bits = 32,
                      .compression = 3,
                      .masks = {0xFFE00000, 0x001FFC00, 0x000003FF},
                      .pixels = rows(
                          4, 3, 32,
                          at<quint32>({{rgb111110(0, 0, 0), rgb111110(1, 1, 1), rgb111110(4, 4, 2),
                                        rgb111110(5, 5, 3)},
                                       {rgb111110(1023, 1024, 511), rgb111110(1024, 1023, 512),
                                        rgb111110(2042, 2043, 1020), rgb111110(2043, 2042, 1021)},
                                       {rgb111110(2046, 2047, 1022), rgb111110(2047, 2046, 1023),
                                        rgb111110(100, 900, 700), rgb111110(1500, 300, 50)}}))}
            << at<QRgb>({{qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(1, 1, 1)},
                         {qRgb(127, 128, 127), qRgb(128, 127, 128), qRgb(254, 255, 254),
                          qRgb(255, 254, 255)},
                         {qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(12, 112, 174),
                          qRgb(187, 37, 12)}});
        // The two alpha bits vary and change nothing.
        const auto argb2101010 = [](quint32 a, quint32 r, quint32 g, quint32 b) {
            // Alpha in the top two bits, then 10 bits each of red, green and blue: 341 of 1023
            // gives exactly 85, 682 exactly 170.
            return a << 30 | r << 20 | g << 10 | b;
        };
        QTest::newRow("V4 header, 10-10-10 and alpha")
            << Bitmap{.infoSize = 108,
                      .width = 4,
                      .height = 2,
                      .bits = 32,
                      .compression = 3,
                      .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                      .pixels = rows(
                          4, 2, 32,
                          at<quint32>(
                              {{argb2101010(0, 0, 1, 2), argb2101010(1, 3, 510, 511),
                                argb2101010(2, 512, 513, 1020), argb2101010(3, 1021, 1022, 1023)},
                               {argb2101010(0, 1023, 0, 341), argb2101010(3, 682, 100, 200),
                                argb2101010(1, 300, 400, 600), argb2101010(2, 700, 800, 900)}}))}
            << at<QRgb>(
                   {{qRgb(0, 0, 0), qRgb(1, 127, 127), qRgb(128, 128, 254), qRgb(255, 255, 255)},
                    {qRgb(255, 0, 85), qRgb(170, 25, 50), qRgb(75, 100, 150),
                     qRgb(174, 199, 224)}});
        // Four bits to eight: n becomes 17 n (0x0 to 0x00, 0xF to 0xFF).
        const auto argb4444 = [](quint32 a, quint32 r, quint32 g, quint32 b) {
            return a << 12 | r << 8 | g << 4 | b;
        };
        // Compression 6 with a 40-byte header, so file() puts all four masks after it. (7, 15, 14,
        // 8) gives (255, 238, 136), opaque whatever the alpha nibble.
        QTest::newRow("16 bits, 4-4-4 with alpha after a 40-byte header")
            << Bitmap{.width = 3,
                      .height = 2,
                      .bits = 16,
                      .compression = 6,
                      .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                      .pixels = rows(3, 2, 16,
                                     at<quint32>({{argb4444(0, 0, 0, 0), argb4444(15, 1, 2, 3),
                                                   argb4444(7, 15, 14, 8)},
                                                  {argb4444(1, 9, 10, 11), argb4444(0, 15, 15, 15),
                                                   argb4444(8, 4, 5, 6)}}))}
            << at<QRgb>({{qRgb(0, 0, 0), qRgb(17, 34, 51), qRgb(255, 238, 136)},
                         {qRgb(153, 170, 187), qRgb(255, 255, 255), qRgb(68, 85, 102)}});
    }
    void exactWhereImageMagickIsNot() {
        QFETCH(Bitmap, bitmap);
        QFETCH(std::function<QRgb(int, int)>, expected);
        const QImage ours = readBitmap(write("fixture.bmp", file(bitmap)), background, 16384);
        QVERIFY(!ours.isNull());
        QCOMPARE(ours.size(), QSize(bitmap.width, std::abs(bitmap.height)));
        // QCOMPARE stops the row at the first pixel that differs and prints both values.
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                QCOMPARE(ours.pixel(x, y), expected(x, y));
    }

    // Greyscale and palette pictures are widened to the canvas's 32 bits
    // in place; each must still look as another reader sees it.
    void eightBitPicturesAsImageMagickReadsThem_data() {
        QTest::addColumn<QImage>("picture");
        // One byte a pixel written straight into the scan lines, (7x + 13y) mod `colours`, which
        // suits both Grayscale8 and Indexed8.
        const auto filled = [](QImage image, int colours) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.scanLine(y)[x] = uchar((x * 7 + y * 13) % colours);
            return image;
        };
        const auto paletted = [&](QSize size, QList<QRgb> palette) {
            QImage image(size, QImage::Format_Indexed8);
            image.setColorTable(palette);
            return filled(image, int(palette.size()));
        };
        QTest::newRow("grey, odd width") << filled(QImage(13, 7, QImage::Format_Grayscale8), 256);
        QTest::newRow("grey, width a multiple of 4")
            << filled(QImage(8, 3, QImage::Format_Grayscale8), 256);
        QTest::newRow("palette of 256") << paletted({9, 5}, greys(256));
        QTest::newRow("palette of 16 (4 bits)") << paletted({7, 3}, greys(16));
        QTest::newRow("palette of 2 (1 bit)") << paletted({13, 3}, greys(2));
        // magick() drops alpha, so these entries are compared on colour alone.
        QTest::newRow("palette with transparent colours")
            << paletted({5, 4}, {qRgba(200, 10, 20, 0), qRgba(1, 2, 3, 128), qRgb(40, 50, 60)});
        // x × 9000 + y × 300 reaches 45 300, inside 16 bits.
        QImage deepGrey(6, 2, QImage::Format_Grayscale16);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x)
                reinterpret_cast<quint16*>(deepGrey.scanLine(y))[x] = quint16(x * 9000 + y * 300);
        QTest::newRow("grey, 16 bits") << deepGrey;
    }
    void eightBitPicturesAsImageMagickReadsThem() {
        QFETCH(QImage, picture);
        const QString path = dir.filePath("fixture.png");
        QVERIFY(picture.save(path, "PNG"));
        const QImage ours = LoadPicture(path, background);
        // However the PNG stores its pixels, the loaded picture is 32-bit RGB.
        QCOMPARE(ours.format(), QImage::Format_RGB32);
        QCOMPARE(ours.size(), picture.size());
        const QList<QRgb> theirs = magick(path, ours.size());
        QVERIFY2(!theirs.isEmpty(), "ImageMagick did not read the fixture");
        const QString difference = firstDifference(ours, theirs);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void runLengthSkipsShowTheBackground_data() {
        QTest::addColumn<quint32>("compression");
        // 1 and 2 are the RLE8 and RLE4 compression values.
        QTest::newRow("RLE8") << 1u;
        QTest::newRow("RLE4") << 2u;
    }
    void runLengthSkipsShowTheBackground() {
        QFETCH(quint32, compression);
        const bool four = compression == 2;
        // 6 x 4, bottom row first: a run of 3, end of line; a jump of (2, 1);
        // a literal run of 3; end of picture, skipping the top row.
        QByteArray data;
        // A run of 3: in RLE4 the byte 0x12 alternates indices 1 and 2 (1, 2, 1); in RLE8 0x01
        // repeats index 1.
        data += four ? QByteArray("\x03\x12", 2) : QByteArray("\x03\x01", 2);
        data += QByteArray("\x00\x00", 2);
        // 00 02 is a jump, here 2 right and 1 up, as the file is bottom-up.
        data += QByteArray("\x00\x02\x02\x01", 4);
        // A literal of 3 in RLE4 takes 0x23 0x10 for 2, 3, 1, its last nibble unused; in RLE8 it
        // is 02 03 01 and a 00 pad to an even length.
        data +=
            four ? QByteArray("\x00\x03\x23\x10", 4) : QByteArray("\x00\x03\x02\x03\x01\x00", 6);
        data += QByteArray("\x00\x01", 2);
        const Bitmap bitmap{.width = 6,
                            .height = 4,
                            .bits = four ? 4 : 8,
                            .compression = compression,
                            .palette = greys(4),
                            .colorsUsed = 4,
                            .pixels = data};
        const QString path = write("skips.bmp", file(bitmap));
        const QImage ours = readBitmap(path, background, 16384);
        QVERIFY(!ours.isNull());
        const QList<QRgb> p = greys(4);
        // Rows from the top: 0 skipped, 1 the row the jump reaches, 2 skipped
        // by the jump, 3 the first row.
        const QRgb b = background;
        const QList<QList<QRgb>> expected = {
            {b, b, b, b, b, b},
            {b, b, p[2], p[3], p[1], b},
            {b, b, b, b, b, b},
            four ? QList<QRgb>{p[1], p[2], p[1], b, b, b} : QList<QRgb>{p[1], p[1], p[1], b, b, b},
        };
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                QVERIFY2(ours.pixel(x, y) == expected[y][x],
                         qPrintable(QString("%1,%2").arg(x).arg(y)));

        // Where the file says something, ImageMagick agrees.
        const QList<QRgb> theirs = magick(path, ours.size());
        QVERIFY2(!theirs.isEmpty(), qPrintable(path));
        // Skipped pixels are not compared, as ImageMagick's colour for them need not be the
        // reader's background.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                if (expected[y][x] != b)
                    QCOMPARE(ours.pixel(x, y), theirs[y * 6 + x]);

        // Opening and saving twice gives the same bytes: nothing undefined.
        QString reason;
        // Each save starts from its own LoadPicture of the file.
        QVERIFY(
            wrote(SavePicture(LoadPicture(path, background), dir.filePath("once.bmp")), &reason));
        QVERIFY(
            wrote(SavePicture(LoadPicture(path, background), dir.filePath("twice.bmp")), &reason));
        QFile once(dir.filePath("once.bmp")), twice(dir.filePath("twice.bmp"));
        QVERIFY(once.open(QIODevice::ReadOnly) && twice.open(QIODevice::ReadOnly));
        QCOMPARE(once.readAll(), twice.readAll());
    }

    // Run-length data cut short or running over, read as other readers
    // read it: what reaches past a row's end is cut there, data that ends
    // without its end mark or goes on past the top row ends the picture,
    // and what is never written is the background.
    void runLengthOverAndShort_data() {
        QTest::addColumn<Bitmap>("bitmap");
        QTest::addColumn<std::function<QRgb(int, int)>>("expected");
        const QList<QRgb> p = greys(4);
        const QRgb b = background;
        // A four-colour run-length file; the depth picks the compression, 1 for 8 bits and 2 for
        // 4.
        const auto coded = [&](int bits, int width, int height, const QByteArray& data) {
            return Bitmap{.width = width,
                          .height = height,
                          .bits = bits,
                          .compression = bits == 8 ? 1u : 2u,
                          .palette = p,
                          .colorsUsed = 4,
                          .pixels = data};
        };
        // 09 01 asks for nine of index 1 in a row 4 wide: four land, the rest is cut. Then end of
        // line, two of index 2 on the top row, end of picture.
        QTest::newRow("RLE8, a run past the row's end")
            << coded(8, 4, 2, QByteArray("\x09\x01\x00\x00\x02\x02\x00\x01", 8))
            << at<QRgb>({{p[2], p[2], b, b}, {p[1], p[1], p[1], p[1]}});
        // 00 05 is a literal of five nibbles, 1 2 3 1 2, in bytes 12 31 20 and a pad byte; width 3
        // keeps 1 2 3. Then end of line and three of 0x33 on the top row.
        QTest::newRow("RLE4, a literal past the row's end")
            << coded(4, 3, 2, QByteArray("\x00\x05\x12\x31\x20\x00\x00\x00\x03\x33\x00\x01", 12))
            << at<QRgb>({{p[3], p[3], p[3]}, {p[1], p[2], p[3]}});
        // Two of index 1, then nothing: the rest of the bottom row and all the top row stay the
        // background.
        QTest::newRow("RLE8, no end mark") << coded(8, 4, 2, QByteArray("\x02\x01", 2))
                                           << at<QRgb>({{b, b, b, b}, {p[1], p[1], b, b}});
        // A literal of 4 with only two index bytes after it.
        QTest::newRow("RLE8, a literal the data cuts short")
            << coded(8, 4, 1, QByteArray("\x00\x04\x01\x02", 4)) << at<QRgb>({{p[1], p[2], b, b}});
        // After the only row's end of line, the run 02 03 would go to a row the picture lacks.
        QTest::newRow("RLE8, data past the top row")
            << coded(8, 2, 1, QByteArray("\x02\x01\x00\x00\x02\x03\x00\x01", 8))
            << at<QRgb>({{p[1], p[1]}});
    }
    void runLengthOverAndShort() {
        QFETCH(Bitmap, bitmap);
        QFETCH(std::function<QRgb(int, int)>, expected);
        const QImage ours = readBitmap(write("coded.bmp", file(bitmap)), background, 16384);
        QVERIFY(!ours.isNull());
        QCOMPARE(ours.size(), QSize(bitmap.width, bitmap.height));
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                QVERIFY2(ours.pixel(x, y) == expected(x, y),
                         qPrintable(QString("%1,%2").arg(x).arg(y)));
    }

    void notWellFormedIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        // 4 × 4 at 24 bits: 12-byte rows, 48 bytes of pixels, which "cut short" trims to 43.
        const QByteArray good =
            file({.width = 4, .height = 4, .pixels = rows(4, 4, 24, [](int, int) { return 0u; })});
        QTest::newRow("cut short") << good.left(good.size() - 5);
        // 1 bit allows two colours; the header claims three.
        QTest::newRow("more colours than the depth") << file({.width = 2,
                                                              .height = 1,
                                                              .bits = 1,
                                                              .palette = greys(2),
                                                              .colorsUsed = 3,
                                                              .pixels = QByteArray(4, '\0')});
        // After two pixels, the jump 00 02 03 00 moves 3 right to x = 5 in a row 4 wide.
        QTest::newRow("run-length jump out of the picture")
            << file({.width = 4,
                     .height = 2,
                     .bits = 8,
                     .compression = 1,
                     .palette = greys(2),
                     .pixels = QByteArray("\x02\x01\x00\x02\x03\x00\x00\x01", 8)});
        // The red mask 0xF0F0 holds its bits in two groups.
        QTest::newRow("mask with a gap") << file({.width = 1,
                                                  .height = 1,
                                                  .bits = 16,
                                                  .compression = 3,
                                                  .masks = {0xF0F0, 0x000F, 0x0F00},
                                                  .pixels = QByteArray(4, '\0')});
        // 2052 bytes are one whole row of 16385 pixels at 1 bit ((16385 + 31) / 32 × 4), so the
        // width alone is out of range.
        QTest::newRow("beyond the largest side") << file({.width = 16385,
                                                          .height = 1,
                                                          .bits = 1,
                                                          .palette = greys(2),
                                                          .pixels = QByteArray(2052, '\0')});
        // Compression 4 marks JPEG data inside the bitmap.
        QTest::newRow("JPEG inside")
            << file({.width = 1, .height = 1, .compression = 4, .pixels = QByteArray(4, '\0')});
        // A header of 13 to 15 bytes ends before the depth; the bytes after
        // it (here a depth of 24 and one pixel) are not part of it.
        for (int size : {13, 14, 15}) {
            // Byte 14 is the first byte of the info header's size field, just after the 14-byte
            // file header; with 13 to 15 there, the 2-byte depth at info offset 14 reaches past
            // the header.
            QByteArray b = file({.infoSize = 16, .width = 1, .height = 1, .pixels = {"\1\2\3", 4}});
            b[14] = char(size);
            QTest::addRow("info header of %d bytes", size) << b;
        }
    }
    void notWellFormedIsRefused() {
        QFETCH(QByteArray, bytes);
        QVERIFY(readBitmap(write("bad.bmp", bytes), background, 16384).isNull());
    }

    // A picture the editor cannot open says why, in the system's words, in
    // Qt's reader's, or in the suite's own.
    void loadPictureSaysWhy_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // none: no such file
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.png" << QByteArray() << "No such file or directory";
        QTest::newRow("words") << "words.png" << QByteArray("just some words\n")
                               << "Unsupported image format";
        QTest::newRow("damaged bitmap") << "cut.bmp" << QByteArray("BM and nothing a picture needs")
                                        << "Damaged or unsupported bitmap";
        const QString tooLarge = "Picture larger than 16384 pixels on a side";
        QTest::newRow("bitmap too wide") << "wide.bmp"
                                         << file({.width = 16385,
                                                  .height = 1,
                                                  .bits = 1,
                                                  .palette = greys(2),
                                                  .pixels = QByteArray(2052, '\0')})
                                         << tooLarge;
        // A 16385 × 1 PNG made in memory; the buffer closes at the end of the block, before the
        // bytes are used.
        QByteArray png;
        {
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            QImage wide(16385, 1, QImage::Format_Grayscale8);
            wide.fill(0);
            QVERIFY(wide.save(&b, "PNG"));
        }
        QTest::newRow("PNG too wide") << "wide.png" << png << tooLarge;
        // Scan after scan, more than any real picture has.
        const QByteArray scans =
            "\xFF\xD8" + QByteArray("\xFF\xDA\x00\x02", 4).repeated(101) + "\xFF\xD9";
        // The bytes are a start-of-image marker, 101 scan markers each with a 2-byte length, and
        // an end-of-image marker.
        QTest::newRow("JPEG of many scans")
            << "scans.jpg" << scans << "More scans than a real JPEG picture has";
    }
    void loadPictureSaysWhy() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // A null array, as the "missing" row gives, writes nothing, so the path names no file.
        const QString path = bytes.isNull() ? dir.filePath(name) : write(name, bytes);
        QString said;
        QVERIFY(LoadPicture(path, background, &said).isNull());
        QCOMPARE(said, reason);
    }

    // Starting from a valid 9 × 5 RLE4 file, random bytes anywhere, header included, are
    // overwritten 3000 times; the fixed seed 11 makes each run try the same files. With 512 as the
    // largest side, whatever is read must stay within it.
    void mutantsDecodeOrAreRefused() {
        // Under the sanitizers: no read or write outside the buffers.
        const QByteArray seed = file(
            {.width = 9,
             .height = 5,
             .bits = 4,
             .compression = 2,
             .palette = greys(16),
             .pixels = QByteArray("\x05\x12\x00\x02\x01\x01\x00\x04\x12\x34\x00\x00\x00\x01", 14)});
        QRandomGenerator random(11);
        for (int i = 0; i < 3000; ++i) {
            QByteArray m = seed;
            for (int e = 0; e < 1 + int(random.bounded(6)); ++e)
                m[int(random.bounded(m.size()))] = char(random.bounded(256));
            const QImage image = readBitmap(write("mutant.bmp", m), background, 512);
            QVERIFY(image.isNull() || (image.width() <= 512 && image.height() <= 512));
        }
    }
};

QTEST_MAIN(TestBitmaps)
#include "tst_bitmaps.moc"
