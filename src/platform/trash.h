#pragma once

#include <QString>

#include <functional>
#include <sys/types.h>

namespace platform {

// Which file a path names, through links, and how it stood: a window keeps
// the stamp of the file it opened or saved last, to tell its own file from
// one put there by someone else. Equal stamps mean the same file, unchanged.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 changedNs = 0; // the last change of its content
    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const QString& path);
};

// Puts a copy of the file at `path` (through links) in the desktop's trash,
// laid out as desktops share it (freedesktop.org), so that a file
// manager's Restore brings it back: `files/` holds the copy, with the old
// file's mode and times, and `info/` a `.trashinfo` with its place and the
// time. The trash is the home one ($XDG_DATA_HOME/Trash) for a file on the
// home trash's disk; for a file on another disk, that disk's own
// ($topdir/.Trash/$uid where an administrator made $topdir/.Trash, else
// $topdir/.Trash-$uid), or the home one where the disk takes none or is
// the system's own (its top is the root folder).
//
// The file itself is left alone. `keepGoing` is asked between parts of the
// copy; a copy given up is taken out of the trash again. False, with the
// reason, when no trash took the copy.
bool copyToTrash(const QString& path, const std::function<bool()>& keepGoing = {},
                 QString* reason = nullptr);

} // namespace platform
