/*
 * Turns the FileError values that the savers return into translated message text. fateText words
 * what became of the file, text() puts the cause's reason before it, and fileFailure frames the
 * result with the operation and the path for a message box.
 */
#include "platform/fileerror.h"

#include <QCoreApplication>
#include <QDir>

#include <cstring>

namespace platform {

namespace {

// AsBefore gives an empty string, so text() then shows the reason alone. Only
// IncompleteEarlierKept fills in a path, taken from keptIn.
QString fateText(const FileError& error) {
    using Fate = FileError::Fate;
    switch (error.fate) {
    case Fate::AsBefore:
        return {};
    case Fate::UnreadSoUnchanged:
        return QCoreApplication::translate(
            "platform::files", "the file could not be read first, so it was not changed");
    case Fate::KeepsEarlier:
        return QCoreApplication::translate("platform::files", "the file keeps its earlier content");
    case Fate::Incomplete:
        return QCoreApplication::translate("platform::files", "the file is incomplete");
    case Fate::IncompleteEarlierKept:
        return QCoreApplication::translate("platform::files",
                                           "the file is incomplete; its earlier content is kept "
                                           "in \"%1\" and is put back when it is next opened or "
                                           "saved")
            .arg(error.keptIn);
    case Fate::NewUnconfirmed:
        return QCoreApplication::translate(
            "platform::files", "the new content is in place, but the disk did not confirm it");
    case Fate::EntryUnconfirmed:
        return QCoreApplication::translate(
            "platform::files", "the entry is in the file, but the disk did not confirm it");
    case Fate::PartEntryUntilNext:
        return QCoreApplication::translate(
            "platform::files", "part of the entry is in the file until the next entry is added");
    case Fate::PartEntryMaybe:
        return QCoreApplication::translate("platform::files",
                                           "part of the entry may be in the file");
    }
    // Reached only for a value outside the enum; the empty result leaves text() with the reason
    // alone.
    return {};
}

} // namespace

// strerror's words are in the locale's 8-bit encoding, so they are decoded from it rather than as
// UTF-8.
QString systemReason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString FileError::text() const {
    QString reason;
    // None returns at once, before the fate is looked at, so a fate with no cause is never shown.
    switch (cause) {
    case Cause::None:
        return {};
    case Cause::System:
        reason = systemReason(code);
        break;
    case Cause::NotRegular:
        reason = QCoreApplication::translate("platform::files", "Not a regular file");
        break;
    case Cause::WriterGaveUp:
        // Empty after Cancel; with AsBefore, text() then gives an empty string, the quiet stop.
        reason = writerReason;
        break;
    }
    // For example, System with KeepsEarlier gives the system's words, then "(the file keeps its
    // earlier content)".
    const QString fate = fateText(*this);
    if (fate.isEmpty())
        return reason;
    if (reason.isEmpty())
        return fate;
    //: The reason a file could not be written, then what became of the file
    return QCoreApplication::translate("platform::files", "%1 (%2)").arg(reason, fate);
}

// The path is shown with the platform's own separators.
QString fileFailure(const QString& what, const QString& path, const QString& reason) {
    //: The operation ("The picture could not be saved as"), the file's path and the reason
    return QCoreApplication::translate("platform::files", "%1 \"%2\": %3")
        .arg(what, QDir::toNativeSeparators(path), reason);
}

} // namespace platform
