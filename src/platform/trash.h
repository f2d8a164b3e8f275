#pragma once

#include "platform/descriptor.h"

#include <QByteArray>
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

// A copy of an old file in the trash, held by the folders it went to, so
// that a save that ends up not replacing the file can take it out again.
class TrashCopy {
public:
    TrashCopy() = default;
    TrashCopy(Descriptor files, Descriptor info, QByteArray entry)
        : m_files(std::move(files))
        , m_info(std::move(info))
        , m_entry(std::move(entry)) {}

    explicit operator bool() const { return !m_entry.isEmpty(); }
    // Its name in `files/` (its record is that name and ".trashinfo").
    QByteArray entry() const { return m_entry; }
    // Takes the copy and its record out of the trash; false where they
    // could not go.
    bool remove();

private:
    Descriptor m_files;
    Descriptor m_info;
    QByteArray m_entry;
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
// A disk's trash is reached from the disk's top one folder at a time,
// following no link, and only folders of this user's that no one else may
// write are used: on a disk everyone may write, no one else can take the
// copy. The copy is written unnamed (or under a passing name) and takes
// its name once whole, so a kill never leaves part of a file as an old
// version; a name too long to have a record beside it is shortened (the
// record keeps the whole path).
//
// The file itself is left alone. `keepGoing` is asked between parts of the
// copy; a copy given up is taken out of the trash again. An empty copy,
// with the reason, when no trash took it.
TrashCopy copyToTrash(const QString& path, const std::function<bool()>& keepGoing = {},
                      QString* reason = nullptr);

} // namespace platform
