#pragma once

// The kept-work folder on disk, as the store's worker sees it: every
// entry reached through descriptors, never through a link, and only the
// store's own files ever removed. The store (recovery.cpp) decides when.

#include "kept/recovery.h"

#include <QHash>
#include <QMutex>

namespace platform {

// What the worker works on: the descriptors of the root and of this
// suite's folder, and what each keep came to.
struct Recovery::Shared {
    QMutex mutex;
    Recovery* owner = nullptr; // cleared when the store goes before its worker
    // Under the mutex: openCopy reads them from any thread.
    int ownFd = -1;
    QString folder;
    struct Outcome {
        int generation = 0;
        bool kept = false;
        QString reason;
    };
    QHash<int, Outcome> outcomes;

    // On the worker only (and in the store before and after it runs).
    QByteArray root;
    int rootFd = -1;
    int lockFd = -1;
    QByteArray name;

    bool make(QString* reason);
    bool write(const QByteArray& file, const Writer& writer, QString* reason);
    void removeCopy(const QString& place);
    bool removeOwnCopy(const QByteArray& copy);
    QList<Kept> lookOver();
    void claim(const QByteArray& ended, QList<Kept>* found);
    void collect(const QByteArray& sub, QList<Kept>* found);
    // Writes the copy `copy` of the work `writer` writes, from the file
    // `name`, in this suite's folder.
    bool keep(const QByteArray& copy, const QByteArray& name, const Writer& writer,
              QString* reason);
    // Opens the copy at `place` (a folder of this suite's and a copy's
    // name in it, or the name alone of a copy in this suite's own folder)
    // to read; -1 and the error where it cannot.
    int openCopy(const QByteArray& place, int* error);
    // What a keep came to: `kept` whole (or removed, the work being
    // saved); `wrote`, whether a copy was written.
    void finished(int id, int generation, bool kept, bool wrote, const QString& reason,
                  const QStringList& replacedGone);
    void end();
};

} // namespace platform
