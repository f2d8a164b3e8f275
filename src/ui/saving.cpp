#include "ui/saving.h"

#include "kept/recovery.h"
#include "ui/toolwindow.h"

#include "platform/files.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

void saveOnWorker(const QString& path, const FileStamp& own, WindowTask::Progress& progress,
                  const std::function<FileError()>& write, SaveOutcome* outcome) {
    const FileStamp there = FileStamp::of(path);
    if (there.exists && there != own)
        copyToTrash(path, [&progress] { return !progress.cancelled; });
    // Cancel before the write stops it as a writer stopped by Cancel does.
    outcome->error =
        progress.cancelled ? FileError{.cause = FileError::Cause::WriterGaveUp} : write();
    outcome->saved = !outcome->error.failed();
    // Only where the file is as it was is the save said to be cancelled.
    outcome->stopped = progress.cancelled && outcome->error.stoppedQuietly();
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
