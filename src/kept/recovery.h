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

class QIODevice;
class QThreadPool;

namespace platform {

// Work that is not saved yet, kept aside so that neither a window closed
// without a question nor a process that dies loses it.
//
// Each running suite keeps its copies in a folder of its own under `root`
// and holds a lock on that folder for its whole life, so another suite
// offers the copies only once this one has ended. A copy is written a
// moment after the last change, on a worker, through replaceFile: a kill
// at any moment leaves the previous copy or the new one, never a broken
// one. A folder that cannot be written never stops the work: the first
// failure is reported once, through cannotKeep(), and nothing more.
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

    // A copy left by a suite that has ended.
    struct Kept {
        QString kind;
        QString path;
        QString fileName;
        QDateTime when;
    };

    explicit Recovery(const QString& root, QObject* parent = nullptr);
    // Writes what is pending, waiting for the worker no longer than
    // ExitWaitMs; this suite's folder goes when it holds nothing.
    ~Recovery() override;

    // $XDG_STATE_HOME/tavrin/recovery, or ~/.local/state/tavrin/recovery.
    static QString defaultRoot();

    // This suite's own folder; empty when it could not be made.
    QString folder() const { return m_folder; }
    // The first failure to keep work; empty while all is well.
    QString failure() const { return m_failure; }

    int watch(Source source);
    // Something changed: the copy is written (or removed, once the work is
    // saved again) DelayMs after the last change, and no later than
    // LongestDelayMs after the first one not kept yet, so that work that
    // never pauses is kept too.
    void changed(int id);
    // The same at once, for a window that closes or work just brought back.
    void keepNow(int id);
    // keepNow, then the source is no longer asked.
    void unwatch(int id);
    // Waits until the worker has written everything queued, at most `ms`.
    bool waitForWrites(int ms);

    // The copies of every suite that has ended, newest first. Their folders
    // stay locked by this suite until it ends, so that no other suite
    // started meanwhile offers them too.
    QList<Kept> claimEnded();
    // Removes copies (and their folders once empty), after everything
    // queued before.
    void discard(const QList<Kept>& kept);

    static constexpr int DelayMs = 2000;
    static constexpr int LongestDelayMs = 10000;
    static constexpr int ExitWaitMs = 15000;

signals:
    // Emitted once, at the first copy that could not be written.
    void cannotKeep(const QString& reason);

private:
    struct Shared;
    struct Watched {
        Source source;
        bool pending = false;
    };
    void keepPending();
    void keep(int id, Watched& watched);
    void report(const QString& reason);
    void run(std::function<void()> job);
    QString copyPath(int id, const Watched& watched) const;

    QString m_root;
    QString m_folder;
    int m_lock = -1;
    QList<int> m_claimed; // the locks of ended suites' folders
    QString m_failure;
    bool m_reported = false;
    QHash<int, Watched> m_watched;
    int m_nextId = 1;
    QTimer m_delay;
    QElapsedTimer m_waiting; // since the first change not kept yet
    QThreadPool* m_pool;     // one writer, so copies and removals keep their order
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

private:
    QPointer<Recovery> m_store;
    int m_id = 0;
};

} // namespace platform
