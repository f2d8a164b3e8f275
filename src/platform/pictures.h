#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

namespace platform {

// The largest picture side, in pixels, that the suite opens or makes.
inline constexpr int MaxPictureSide = 16384;

// The picture in a bitmap file or a file of any format Qt reads, as an
// opaque 32-bit image; pixels a run-length bitmap skips take `background`.
// A null image when the file is missing, is no picture, is damaged, or is
// larger than MaxPictureSide.
QImage LoadPicture(const QString& path, QRgb background);

// Name patterns of every picture format LoadPicture reads: "*.bmp *.gif ...".
QString readablePicturePatterns();

// The format a picture is saved in, by the ending of its name whatever its
// case: "png" for .png, "jpeg" for .jpg and .jpeg, and "bmp", the 24-bit
// bitmap, for .bmp, for any other ending and for none.
QByteArray savedPictureFormat(const QString& path);

// Writes `image` to `device` in `format` as savedPictureFormat names it,
// 24-bit colour, JPEG at quality 90. On failure returns false and sets the
// writer's reason.
bool encodePicture(QIODevice& device, const QImage& image, const QByteArray& format,
                   QString* reason);

// Writes the picture in the format its name asks for (savedPictureFormat),
// replacing the file as replaceFile does, so a failed save leaves an
// existing file whole. On failure returns false and sets the system's
// reason.
bool SavePicture(const QImage& image, const QString& path, QString* reason);

} // namespace platform
