#pragma once

#include <QString>

namespace platform {

// Why a file could not be written or put back, and what became of it: a
// value the savers pass up, put in words by text() alone.
struct FileError {
    enum class Cause {
        None,         // no failure
        System,       // the system refused: `code` is its error number
        NotRegular,   // the path holds a FIFO, a socket or a device
        WriterGaveUp, // the writer stopped by itself: Cancel, or a reason of its own
    };
    // What became of the file, where that is not plain from the cause.
    enum class Fate {
        AsBefore,              // nothing more to say
        UnreadSoUnchanged,     // its old bytes could not be read first
        KeepsEarlier,          // the old bytes were written back
        Incomplete,            // part written, the old bytes not back
        IncompleteEarlierKept, // the same; the old bytes wait in `keptIn`
        NewUnconfirmed,        // replaced, but the disk did not confirm it
        EntryUnconfirmed,      // appended, but the disk did not confirm it
        PartEntryUntilNext,    // part of an entry stays until the next append
        PartEntryMaybe,        // part of an entry may have stayed
    };

    Cause cause = Cause::None;
    int code = 0; // the error number, for Cause::System
    Fate fate = Fate::AsBefore;
    QString keptIn = {};       // where the earlier content waits
    QString writerReason = {}; // what a writer that gave up said, if anything

    bool failed() const { return cause != Cause::None; }
    // A writer stopped by itself (Cancel) and the file is as it was: there
    // is nothing to report but that.
    bool stoppedQuietly() const {
        return cause == Cause::WriterGaveUp && writerReason.isEmpty() && fate == Fate::AsBefore;
    }
    // The reason for a message box: the system's (or the writer's) words,
    // then what became of the file in brackets; empty for a quiet stop.
    QString text() const;
};

// The system's words for an error number.
QString systemReason(int code);

// A failure worded for a message box: `what` names the operation, as in
// "The picture could not be saved as", then the path and the reason.
QString fileFailure(const QString& what, const QString& path, const QString& reason);

} // namespace platform
