#pragma once

#include <QImage>
#include <QString>

namespace platform {

// The largest picture side, in pixels, that the suite opens or makes.
inline constexpr int MaxPictureSide = 16384;

// The picture in a bitmap file or a file of any format Qt reads, as an
// opaque 32-bit image; pixels a run-length bitmap skips take `background`.
// A null image when the file is missing, is no picture, is damaged, or is
// larger than MaxPictureSide.
QImage LoadPicture(const QString& path, QRgb background);

// Whether JPEG data has more scans than any real picture, which would only
// make the decoder work for minutes: its start-of-scan markers, counted.
bool isJpegScanBomb(const QByteArray& data);

// Writes a 24-bit BMP, replacing the file as replaceFile does, so a failed
// save leaves an existing file whole. On failure returns false and sets the
// system's reason.
bool SavePicture(const QImage& image, const QString& path, QString* reason);

} // namespace platform
