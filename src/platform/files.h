#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace platform {

// Writes what `write` puts into the device, replacing the file at `path`.
// Normally through a temporary file beside it that is synced and renamed
// over it, so a failure leaves the old file whole. Where a rename would
// lose the file's identity (the folder refuses new files, the file has
// other hard links or another owner), the file is written in place; if
// that fails, its earlier bytes are written back and the reason says
// whether that worked. On failure returns false with the system's reason,
// left empty when `write` itself gave up without one.
bool replaceFile(const QString& path, const std::function<bool(QIODevice&)>& write,
                 QString* reason);
bool replaceFile(const QString& path, const QByteArray& bytes, QString* reason);

// Appends `bytes` in one write, creating the file if missing. On failure
// the file is cut back to its earlier length and false is returned with
// the system's reason.
bool appendFile(const QString& path, const QByteArray& bytes, QString* reason);

// A failure worded for a message box: `what` names the operation, as in
// "The picture could not be saved as", then the path and the reason.
QString fileFailure(const QString& what, const QString& path, const QString& reason);

} // namespace platform
