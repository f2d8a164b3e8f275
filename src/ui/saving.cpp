#include "ui/saving.h"

#include "platform/files.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

void saveOnWorker(const QString& path, const FileStamp& own, BackgroundLoad::Progress& progress,
                  const std::function<bool(QString* reason)>& write, SaveOutcome* outcome) {
    const FileStamp there = FileStamp::of(path);
    if (there.exists && there != own)
        copyToTrash(path, [&progress] { return !progress.cancelled; });
    if (!progress.cancelled)
        outcome->saved = write(&outcome->reason);
    // A writer that stopped for Cancel gives no reason: the file is whole.
    outcome->stopped = !outcome->saved && progress.cancelled && outcome->reason.isEmpty();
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
    dialogs.error(title,
                  outcome.stopped ? saveCancelled(path) : fileFailure(what, path, outcome.reason));
}

} // namespace platform
