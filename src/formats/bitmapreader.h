#pragma once

#include <QImage>
#include <QString>

namespace platform {

// Reads a BMP file into an opaque 32-bit image, exactly: every layout of
// the format's headers (OS/2 1.x and 2.x, the Windows headers up to V5),
// 1, 2, 4, 8, 16, 24 and 32 bits a pixel, run-length data (RLE4, RLE8),
// bit-field masks of any width, rows bottom-up or top-down. Channels are
// scaled to the full 0-255 range; a palette index beyond the palette takes
// its first colour (black without one). Run-length data is read as other
// readers read it: a run past the row's end is cut there, data that ends
// without its end mark ends the picture, and the pixels it never writes
// take `background`. Rows are read one at a time, so the only large
// allocation is the image itself.
//
// Why readBitmap gave no picture.
enum class BitmapFault {
    None,
    Unreadable, // the file could not be opened
    Malformed,  // no bitmap, or one not well formed: uncoded rows cut short, a
                // run-length jump leaving the picture, a coding it does not know
    TooLarge,   // a side beyond `maxSide`
    NoMemory,   // no memory for the picture
};

// Returns a null image for a file that is no bitmap or is not well formed,
// or is larger than `maxSide`, and says which in `fault`.
QImage readBitmap(const QString& path, QRgb background, int maxSide, BitmapFault* fault = nullptr);

// Whether the file begins as a bitmap does; such files are ours to read.
bool looksLikeBitmap(const QString& path);

} // namespace platform
