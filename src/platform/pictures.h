#pragma once

#include <QImage>
#include <QString>

namespace platform {

// The largest picture side, in pixels, that the suite opens or makes.
inline constexpr int MaxPictureSide = 16384;

// The picture in a file of any format Qt reads; a null image when the file
// is missing, is no picture, is damaged, or is larger than MaxPictureSide.
QImage LoadPicture(const QString& path);

// Writes a 24-bit BMP through a temporary file renamed over the target, so
// a failed save leaves an existing file whole. On failure returns false and
// sets the system's reason.
bool SavePicture(const QImage& image, const QString& path, QString* reason);

} // namespace platform
