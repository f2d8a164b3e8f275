#pragma once

#include "platform/fileerror.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace platform {

// Writes what `write` puts into the device, replacing the file at `path`.
// A symbolic link (or a chain of them) is followed, and the file it names
// is replaced, or created when missing; the link stays as it was. Anything
// there that is not a file (a folder, a FIFO, a device) and a file the user
// may not write are refused before anything is written.
//
// Normally the new content goes to a temporary file beside the target
// (`.name.XXXXXX`), which is synced, given the old file's mode and group
// and renamed over it; the folder is then synced. A save that is killed
// leaves the old file whole, and its temporary is removed by the next save
// of that file. Where a rename would lose the file's identity (the folder
// refuses new files, the file has other hard links, another owner, or a
// group the user cannot give a new file), the file is written in place,
// but only once its old bytes are read: a synced copy of them is kept
// beside it (`.name.tavrin-old`) until the new content is synced, and a
// failure writes them back. A save killed in place leaves that copy, which
// restoreInterruptedSave() puts back. Where the folder takes no new file,
// no such copy exists: a failure still writes the old bytes back, but a
// kill in the middle can leave the file incomplete.
//
// On failure returns the error: the system's, a path that holds no
// regular file, or `write` giving up by itself; and what became of the file.
[[nodiscard]] FileError replaceFile(const QString& path,
                                    const std::function<bool(QIODevice&)>& write);
[[nodiscard]] FileError replaceFile(const QString& path, const QByteArray& bytes);

// Puts back the earlier content of a file whose in-place save was cut
// short, from the copy kept beside it, if there is one. The loaders call it
// before reading, so that an incomplete file is never opened as the user's
// work; replaceFile calls it too. Returns the error when a copy is there
// and could not be put back; a loader then reads the file as it is.
FileError restoreInterruptedSave(const QString& path);

// Appends `bytes` in one write, creating the file if missing (through
// symbolic links, as replaceFile does; anything that is not a file is
// refused). Appends hold an exclusive lock on the file, so two running
// suites never mix their entries, and are synced before returning. The
// length before the append is kept in a synced journal beside the file
// (`.name.tavrin-append`) while the entry is written: an append that fails
// is cut back to that length, taking out no one else's entries, and one
// that was killed is cut back by the next append. On failure returns the
// error and what became of the entry.
[[nodiscard]] FileError appendFile(const QString& path, const QByteArray& bytes);

} // namespace platform
