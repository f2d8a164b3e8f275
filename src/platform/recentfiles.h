#pragma once

#include "platform/fileerror.h"

#include <QDateTime>
#include <QString>

namespace platform {

// The desktop's list of recently used files: the XBEL file that file
// dialogs and file managers of every desktop show under "Recent".

// At most this many files are kept in the list; past it the ones used
// longest ago go.
inline constexpr int MaxRecentFiles = 500;

struct RecentOutcome {
    enum class Kind {
        Recorded,    // the list now names the file
        LeftDamaged, // the list could not be read, so it was left as it is
        NotWritten,  // the list could not be written: `error` says why
    };
    Kind kind = Kind::Recorded;
    FileError error = {};
};

// Where the list is: $XDG_DATA_HOME/recently-used.xbel, by default under
// ~/.local/share.
QString recentFilesPath();

// Records that the suite opened or saved `path` (absolute) at `when`: a new
// entry, or the file's own entry with its time and count brought up to
// date. Every other entry stays as it was written. The list is replaced
// whole, as every file is, so a reader never sees half of it.
RecentOutcome rememberRecentFile(const QString& path,
                                 const QDateTime& when = QDateTime::currentDateTimeUtc());

} // namespace platform
