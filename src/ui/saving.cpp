#include "ui/saving.h"

#include "kept/recovery.h"
#include "ui/toolwindow.h"

#include "platform/files.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>

namespace platform {

void saveOnWorker(const QString& path, const FileStamp& own, WindowTask::Progress& progress,
                  const std::function<FileError()>& write, SaveOutcome* outcome) {
    const FileStamp there = FileStamp::of(path);
    TrashCopy copy;
    if (there.exists && there != own)
        copy = copyToTrash(path, [&progress] { return !progress.cancelled; });
    const auto asItWas = [outcome] {
        using Fate = FileError::Fate;
        const Fate fate = outcome->error.fate;
        return fate == Fate::AsBefore || fate == Fate::UnreadSoUnchanged ||
               fate == Fate::KeepsEarlier;
    };
    // Cancel before the write stops it as a writer stopped by Cancel does.
    outcome->error =
        progress.cancelled ? FileError{.cause = FileError::Cause::WriterGaveUp} : write();
    // The copy never costs the save: where the disk is full, it makes room.
    const FileError& error = outcome->error;
    if (copy && error.cause == FileError::Cause::System &&
        (error.code == ENOSPC || error.code == EDQUOT) && asItWas() && !progress.cancelled &&
        copy.remove())
        outcome->error = write();
    outcome->saved = !outcome->error.failed();
    // Only where the file is as it was is the save said to be cancelled.
    outcome->stopped = progress.cancelled && outcome->error.stoppedQuietly();
    // A file that keeps its old bytes needs no old version in the trash.
    if (!outcome->saved && copy && asItWas())
        copy.remove();
    if (outcome->saved)
        outcome->stamp = FileStamp::of(path);
}

QString saveCancelled(const QString& path) {
    return QCoreApplication::translate("platform::Saving",
                                       "Saving was cancelled: \"%1\" is as it was before.")
        .arg(QDir::toNativeSeparators(path));
}

void sayNotSaved(Dialogs& dialogs, const QString& title, const QString& what, const QString& path,
                 const SaveOutcome& outcome) {
    dialogs.error(title, outcome.stopped ? saveCancelled(path)
                                         : fileFailure(what, path, outcome.error.text()));
}

bool keptBeforeClosing(QWidget* form, const KeptWork& kept, const QString& what) {
    if (kept.keepUnlessDone())
        return true;
    // Waited for as a save is: a large picture's copy takes seconds.
    Recovery* store = kept.store();
    const bool started = WindowTask::startSave(
        form, what, {}, [store](WindowTask::Progress&) { store->waitForWrites(-1); },
        [form] { ToolWindow::closeWindowOf(form); }, {});
    return !started; // another task holds the window: the close waits as before
}

} // namespace platform
