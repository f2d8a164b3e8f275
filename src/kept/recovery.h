#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QFile;
class QIODevice;
class QThreadPool;

namespace platform {

class Dialogs;

// Work that is not saved yet, kept aside so that neither a window closed
// without a question nor a process that dies loses it.
//
// Each running suite keeps its copies in a folder of its own under `root`
// and holds a lock on that folder for its whole life, so another suite
// offers the copies only once this one has ended. A copy is written a
// moment after the last change, on a worker, to a temporary made 0600 and
// renamed over the last copy: a kill at any moment leaves the previous copy
// or the new one, never a broken one. Folders are made 0700.
//
// The store follows no link and blocks on no file: it works through the
// descriptors of its root and its folder, takes only real folders and
// regular files owned by the user, reads at most NameBytes of a name, and
// removes only regular files whose names it gives its own copies (a folder
// only once that leaves it empty). What else a folder holds stays as it is.
//
// A folder that cannot be written never stops the work: the failure is
// reported through cannotKeep() once, and canKeepAgain() says when copies
// are written again. Meanwhile keptWhole() tells a closing window that its
// work would be lost.
class Recovery : public QObject {
    Q_OBJECT
public:
    // Writes into the device on the worker; false gives up without a reason.
    using Writer = std::function<bool(QIODevice&)>;

    // One piece of work a window holds, asked about on the interface thread.
    struct Source {
        QString kind;   // "text" or "picture": what the copy's name begins with
        QString suffix; // the copy's format: "rtf", "png"
        std::function<bool()> unsaved;
        // Takes what to write, cheaply: the writing itself runs on the worker.
        std::function<Writer()> snapshot;
        std::function<QString()> fileName; // of the last save or open
        // While it holds, a keep on the timer waits (a snapshot part way
        // through long work would stop the window for nothing); the source
        // says changed() when the work ends. Optional.
        std::function<bool()> busy = {};
    };

    // A copy left by a suite that has ended, now held by this one.
    struct Kept {
        QString kind;
        QString path;     // where it is, to be named; read it through openCopy()
        QString fileName; // of the newest copy of each kind only
        QDateTime when;
        QString place; // its ended suite's folder and its name, inside this suite's folder
        // Kept by this suite, when its window closed: `place` is its name alone.
        bool closedHere = false;
    };

    explicit Recovery(const QString& root, QObject* parent = nullptr);
    // Writes what is pending, waiting for the worker no longer than
    // ExitWaitMs; this suite's folder goes when it holds nothing.
    ~Recovery() override;

    // $XDG_STATE_HOME/tavrin/recovery, or ~/.local/state/tavrin/recovery.
    static QString defaultRoot();

    // This suite's own folder; empty while it could not be made.
    QString folder() const;

    int watch(Source source);
    // Something changed: the copy is written (or removed, once the work is
    // saved again) DelayMs after the last change, and no later than
    // LongestDelayMs after the first one not kept yet, so that work that
    // never pauses is kept too.
    void changed(int id);
    // The same at once, for a window that closes or work just brought back.
    void keepNow(int id);
    // True when the work is saved, or a copy of the work as it is has been
    // written (or failed, unless `retryFailed`); otherwise makes sure one
    // copy is on its way and says false.
    bool keepUnlessDone(int id, bool retryFailed);
    // Keeps the work at once and waits for it, at most `ms`: true when it is
    // saved, or its copy is whole on disk (or still being written after
    // `ms`); false with the reason when it could not be kept.
    bool keptWhole(int id, QString* reason, int ms = ExitWaitMs);
    // keepNow, then the source is no longer asked.
    void unwatch(int id);
    // The user threw the work away: it is no longer asked, and its copy and
    // those it replaces go.
    void forget(int id);
    // Copies that `id`'s work replaces (work brought back): they go once
    // that work is kept whole, or saved; never before.
    void replaces(int id, const QList<Kept>& old);
    // The copies that windows of `kind` left as they closed with unsaved
    // work, newest first; from here on they are the caller's to offer, as
    // the copies of a suite that has ended are.
    QList<Kept> takeClosed(const QString& kind);
    // Waits until the worker has written everything queued, at most `ms`.
    bool waitForWrites(int ms);

    // Looks over the folders of suites that have ended, on the worker, and
    // takes what they kept into this suite's folder, so that no other suite
    // offers it too; endedFound() brings the copies, newest first. The
    // look-over holds no descriptor per folder and reads no copy.
    void lookOverEnded();
    // The same, waiting for the answer.
    QList<Kept> claimEnded();
    // Removes copies (and their folders once empty), after everything
    // queued before.
    void discard(const QList<Kept>& kept);
    // Opens a kept copy for reading, from any thread: without following a
    // link, without blocking, a regular file only. Null with the reason.
    std::unique_ptr<QFile> openCopy(const Kept& kept, QString* reason) const;

    // The store's time, in milliseconds. Real unless a test drives it by
    // hand: then only advanceTime() moves it, and keeps what falls due.
    qint64 now() const;
    void driveTimeByHand();
    void advanceTime(qint64 ms);

    static constexpr int DelayMs = 2000;
    static constexpr int LongestDelayMs = 10000;
    static constexpr int ExitWaitMs = 15000;
    // The most of a name file that is read: a longer one is no name.
    static constexpr int NameBytes = 4096;

signals:
    // Emitted at the first copy that could not be written, and again at
    // the first after copies could be written once more.
    void cannotKeep(const QString& reason);
    void canKeepAgain();
    void endedFound(const QList<platform::Recovery::Kept>& kept);

private:
    struct Shared;
    struct Watched {
        Source source;
        bool pending = false;
        int generation = 0; // of the last keep queued
        QList<Kept> replaced = {};
    };
    void keepPending();
    void keep(int id, Watched& watched);
    void written(int id, bool kept, bool wrote, const QString& reason,
                 const QStringList& replacedGone);
    void report(const QString& reason);
    void run(std::function<void()> job);
    void schedule();

    QString m_failure;
    bool m_reported = false;
    QHash<int, Watched> m_watched;
    QList<Kept> m_closed; // left by windows that closed, newest last
    int m_nextId = 1;
    QTimer m_delay;
    qint64 m_due = -1;         // when the pending changes are kept; -1: none pending
    qint64 m_firstUnkept = -1; // the first change not kept yet
    QElapsedTimer m_clock;
    qint64 m_handTime = -1; // the time a test drives; -1: real time
    QThreadPool* m_pool;    // one writer, so copies and removals keep their order
    std::shared_ptr<Shared> m_shared;
};

// A window's hold on its piece of kept work, for as long as the window
// lives: at its end the work is kept at once. A form that outlives the store
// (a test's services may go first) no longer asks it anything.
class KeptWork {
public:
    KeptWork() = default;
    KeptWork(const KeptWork&) = delete;
    KeptWork& operator=(const KeptWork&) = delete;
    ~KeptWork() {
        if (m_store)
            m_store->unwatch(m_id);
    }
    void watch(Recovery& store, Recovery::Source source) {
        m_store = &store;
        m_id = store.watch(std::move(source));
    }
    void changed() const {
        if (m_store)
            m_store->changed(m_id);
    }
    void keepNow() const {
        if (m_store)
            m_store->keepNow(m_id);
    }
    void replaces(const QList<Recovery::Kept>& old) const {
        if (m_store)
            m_store->replaces(m_id, old);
    }
    // True when no copy is still to be written before the window goes;
    // otherwise one is on its way, for the store's waitForWrites().
    bool keepUnlessDone() const { return !m_store || m_store->keepUnlessDone(m_id, false); }
    Recovery* store() const { return m_store; }
    // The user threw the work away: its copy goes at once, and nothing of
    // this window is kept from here on.
    void forget() {
        if (m_store)
            m_store->forget(m_id);
        m_store = nullptr;
    }
    // Whether the window may close: at once while its work is saved or
    // kept whole; otherwise after asking whether to save it (with `save`,
    // which may go on while `saving` holds), throw it away, or stay open.
    bool mayClose(Dialogs& dialogs, const QString& title, const std::function<void()>& save,
                  const std::function<bool()>& saving);

private:
    QPointer<Recovery> m_store;
    int m_id = 0;
};

} // namespace platform
