#pragma once

#include "platform/fileerror.h"
#include "platform/trash.h"
#include "ui/windowtask.h"

#include <QString>

#include <functional>

namespace platform {

class Dialogs;

// What a save on a worker did.
struct SaveOutcome {
    bool saved = false;
    bool stopped = false; // by Cancel, the file as it was
    FileError error;      // why it failed otherwise
    FileStamp stamp;      // the file as saved: the window's own from now on
};

// A save's part on its worker. A file at `path` that is not `own` (the file
// the window opened or saved last, as it stood then) first has a copy put
// in the desktop's trash; where no trash takes it, the save goes on all the
// same. Then `write` replaces the file and says why where it could not. The
// copy never makes the save fail: where the disk fills up, the copy goes
// and `write` is tried again. A save that leaves the file as it was
// (Cancel, a failure) takes its copy out of the trash again.
void saveOnWorker(const QString& path, const FileStamp& own, WindowTask::Progress& progress,
                  const std::function<FileError()>& write, SaveOutcome* outcome);

// What the user is told when Cancel stopped a save.
QString saveCancelled(const QString& path);
// Tells the user why a save did not write the file: Cancel, or a failure
// (`what` names the operation, as fileFailure() has it).
void sayNotSaved(Dialogs& dialogs, const QString& title, const QString& what, const QString& path,
                 const SaveOutcome& outcome);

class KeptWork;

// Before a window with unsaved work closes, its copy is made whole: where
// it is not yet, it is written on the store's worker while the window
// shows `what` in its progress panel and goes on answering, and the window
// closes again once the copy is whole. True when the window may close now.
bool keptBeforeClosing(QWidget* form, const KeptWork& kept, const QString& what);

} // namespace platform
