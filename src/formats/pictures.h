#pragma once

#include "platform/fileerror.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

class QIODevice;

namespace platform {

// The largest picture side, in pixels, that the suite opens or makes.
inline constexpr int MaxPictureSide = 16384;

// The picture in a bitmap file or a file of any format Qt reads, as an
// opaque 32-bit image; pixels a run-length bitmap skips take `background`.
// A null image when the file is missing, is no picture, is damaged, or is
// larger than MaxPictureSide, with the reason in `reason` where given.
QImage LoadPicture(const QString& path, QRgb background, QString* reason = nullptr);
// The same for a picture of a format Qt reads, from a device open for
// reading; with the reader's reason when it gives a null image.
QImage LoadPicture(QIODevice& device, QString* reason);

// Whether JPEG data has more scans than any real picture, which would only
// make the decoder work for minutes: its start-of-scan markers, counted.
bool isJpegScanBomb(const QByteArray& data);

// Name patterns of every picture format LoadPicture reads: "*.bmp *.gif ...".
QString readablePicturePatterns();

// How a picture is written under a name.
struct PictureFormat {
    QByteArray writerFormat; // as QImageWriter names it
    QImage::Format pixels;   // what the writer is given
    // The file's length for a picture of `size`, where it is known before
    // writing (the end of the progress bar); null otherwise.
    qint64 (*fileBytes)(QSize size) = nullptr;
};
// The one place that chooses the format a save writes for a file name, by
// its ending whatever its case: PNG for .png, JPEG at quality 90 for .jpg
// and .jpeg, and the 24-bit BMP for .bmp, any other ending and none.
PictureFormat pictureFormatFor(const QString& path);

// Writes the picture in the format its name asks for, replacing the file
// as replaceFile does, so a failed save leaves an existing file whole. On
// failure returns the error, with the encoder's reason where it gave up by
// itself. `keepGoing`, asked as the bytes go out with how many have and how
// many will (0 when not known), stops the save when it says no: a quiet
// stop, where the file is as it was.
[[nodiscard]] FileError
SavePicture(const QImage& image, const QString& path,
            const std::function<bool(qint64 done, qint64 total)>& keepGoing = {});

} // namespace platform
