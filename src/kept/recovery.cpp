/*
 * Keeps unsaved work aside for the windows that watch it. Changes are debounced on the interface
 * thread by a timer, or by a clock a test drives by hand, and each keep or removal becomes a job
 * on a one-thread pool that works through the jointly owned Shared state. Each keep carries a
 * rising generation, and the worker records each outcome under Shared's mutex. keepUnlessDone(),
 * keptWhole() and unwatch() compare those outcomes with the newest generation. written() and
 * report() turn results into a single cannotKeep() and a single canKeepAgain().
 */
#include "kept/recovery.h"

#include "kept/keptfolder.h"

#include "platform/fileerror.h"
#include "platform/modal.h"
#include "platform/services.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The name of the copy of `source`'s work, in this suite's folder.
QString copyName(const Recovery::Source& source, int id) {
    // For kind "text", id 3 and suffix "rtf" this gives "text-3.rtf". The id keeps two windows of
    // one kind apart.
    return QStringLiteral("%1-%2.%3").arg(source.kind).arg(id).arg(source.suffix);
}

} // namespace

// make() runs at once on this thread. On failure its reason stays in m_failure and folder() stays
// empty until the worker manages it later.
Recovery::Recovery(const QString& root, QObject* parent)
    : QObject(parent)
    , m_pool(new QThreadPool)
    , m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
    m_shared->root = QFile::encodeName(QDir::cleanPath(root));
    // With a single thread the jobs run in the order they were queued, so a removal never
    // overtakes an earlier write of the same copy.
    m_pool->setMaxThreadCount(1);
    m_clock.start();
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &Recovery::keepPending);
    m_shared->make(&m_failure);
}

// Keeps still waiting on the timer are queued first, so the bounded wait below covers them too.
Recovery::~Recovery() {
    m_delay.stop();
    for (auto it = m_watched.begin(); it != m_watched.end(); ++it)
        if (it->pending)
            keep(it.key(), *it);
    const bool done = waitForWrites(ExitWaitMs);
    {
        const QMutexLocker lock(&m_shared->mutex);
        // Cleared under the same mutex the look-over job holds while it posts, so no result is
        // posted to a store that is going.
        m_shared->owner = nullptr;
    }
    // Otherwise the worker is left to the end of the process: a copy cut
    // short by it leaves the previous one whole, and the folder stays
    // locked until the process is gone.
    if (done) {
        // Only once every queued job has finished, so end() never runs while a job can still use
        // the shared state.
        delete m_pool;
        m_shared->end();
    }
}

QString Recovery::defaultRoot() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored as well as an empty one.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/tavrin/recovery");
}

QString Recovery::folder() const {
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->folder;
}

qint64 Recovery::now() const {
    return m_handTime >= 0 ? m_handTime : m_clock.elapsed();
}

// Freezes the clock at its current reading. From here on schedule() returns early, and only
// advanceTime() makes anything fall due.
void Recovery::driveTimeByHand() {
    m_handTime = m_clock.elapsed();
    m_delay.stop();
}

void Recovery::advanceTime(qint64 ms) {
    m_handTime += ms;
    // With m_due at 2000 and the hand clock at 1500, advanceTime(500) keeps what is pending at
    // once.
    if (m_due >= 0 && m_handTime >= m_due)
        keepPending();
}

void Recovery::schedule() {
    if (m_handTime >= 0)
        return;
    // A deadline already past clamps to 0, so the timer fires at the next turn of the event loop.
    m_delay.start(int(std::max<qint64>(0, m_due - now())));
}

int Recovery::watch(Source source) {
    // Ids start at 1 and are never reused, so a late outcome cannot be mistaken for another
    // window's.
    const int id = m_nextId++;
    m_watched.insert(id, Watched{std::move(source)});
    return id;
}

void Recovery::changed(int id) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end())
        return;
    it->pending = true;
    // A moment after the last change, but no later than the longest wait
    // after the first one not kept yet.
    const qint64 t = now();
    // Changes at 0, 1500 and 9000 ms give deadlines of 2000, 3500 and min(11000, 10000) = 10000.
    // keepPending() sets m_due back to -1, and the next change starts a new window.
    if (m_due < 0)
        m_firstUnkept = t;
    m_due = std::min(t + DelayMs, m_firstUnkept + LongestDelayMs);
    schedule();
}

void Recovery::keepNow(int id) {
    const auto it = m_watched.find(id);
    if (it != m_watched.end())
        keep(id, *it);
}

bool Recovery::keepUnlessDone(int id, bool retryFailed) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end() || !it->source.unsaved())
        return true;
    Shared::Outcome outcome;
    {
        const QMutexLocker lock(&m_shared->mutex);
        outcome = m_shared->outcomes.value(id);
    }
    // Generation 0 means no keep was ever queued. A pending change makes every earlier outcome
    // stale.
    if (!it->pending && it->generation > 0) {
        if (outcome.generation == it->generation && (outcome.kept || !retryFailed))
            return true; // written (or failed) for the work as it is
        // An outcome older than the last keep queued means that keep has not finished yet.
        if (outcome.generation < it->generation)
            return false; // on its way: written once is enough
    }
    // Also reached when the newest keep failed and retryFailed asks for another try.
    keep(id, *it);
    return false;
}

bool Recovery::keptWhole(int id, QString* reason, int ms) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end() || !it->source.unsaved())
        return true;
    // A copy that failed is tried again: the disk may take it now.
    if (!keepUnlessDone(id, true) && !waitForWrites(ms))
        return true; // as at the end: this copy comes, or the last one stays
    // The generation read after the wait is the one just queued, so an outcome of an older keep
    // does not count as whole.
    const int generation = it->generation;
    const QMutexLocker lock(&m_shared->mutex);
    const Shared::Outcome outcome = m_shared->outcomes.value(id);
    if (outcome.generation == generation && outcome.kept)
        return true;
    *reason = outcome.reason.isEmpty() ? m_failure : outcome.reason;
    return false;
}

void Recovery::unwatch(int id) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end())
        return;
    // A keep is queued again unless the newest one succeeded and nothing changed since. For saved
    // work that keep removes the copy.
    bool kept = false;
    {
        const QMutexLocker lock(&m_shared->mutex);
        const Shared::Outcome outcome = m_shared->outcomes.value(id);
        kept = outcome.generation == it->generation && outcome.kept;
    }
    if (!kept || it->pending)
        keep(id, *it);
    // Offered again when a window of its kind is made again.
    if (it->source.unsaved())
        m_closed.append({.kind = it->source.kind,
                         .path = QDir(folder()).filePath(copyName(it->source, id)),
                         .fileName = it->source.fileName(),
                         .when = QDateTime::currentDateTime(),
                         .place = copyName(it->source, id),
                         .closedHere = true});
    m_watched.erase(it);
}

QList<Recovery::Kept> Recovery::takeClosed(const QString& kind) {
    QList<Kept> taken;
    // m_closed holds the newest last, so prepending hands them back newest first.
    for (auto it = m_closed.begin(); it != m_closed.end();) {
        if (it->kind == kind) {
            taken.prepend(*it);
            it = m_closed.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void Recovery::forget(int id) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end())
        return;
    // Queued behind any keep already queued for this id. No outcome is recorded, because the entry
    // is gone.
    const QByteArray copy = QFile::encodeName(copyName(it->source, id));
    QStringList replaced;
    for (const Kept& kept : std::as_const(it->replaced))
        replaced << kept.place;
    m_watched.erase(it);
    // The job holds its own reference, so Shared outlives the store if the job runs after it.
    const std::shared_ptr<Shared> shared = m_shared;
    run([shared, copy, replaced] {
        shared->removeOwnCopy(copy);
        for (const QString& place : replaced)
            shared->removeCopy(place);
    });
}

void Recovery::replaces(int id, const QList<Kept>& old) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end())
        return;
    it->replaced += old;
    keep(id, *it);
}

// Busy sources stay pending with no new deadline. They are kept when their source says changed()
// again.
void Recovery::keepPending() {
    m_due = -1;
    m_firstUnkept = -1;
    m_delay.stop();
    for (auto it = m_watched.begin(); it != m_watched.end(); ++it)
        if (it->pending && !(it->source.busy && it->source.busy()))
            keep(it.key(), *it);
}

void Recovery::keep(int id, Watched& watched) {
    watched.pending = false;
    // Raised before the job is queued, so the outcome of any earlier job is older than this one.
    const int generation = ++watched.generation;
    const bool unsaved = watched.source.unsaved();
    const QByteArray copy = QFile::encodeName(copyName(watched.source, id));
    QStringList replaced;
    for (const Kept& kept : std::as_const(watched.replaced))
        replaced << kept.place;
    const std::shared_ptr<Shared> shared = m_shared;
    // Reported as kept but not written, so written() neither reports a failure nor lifts one.
    if (!unsaved) {
        // Saved, replaced or undone back to what was saved: nothing to keep,
        // and what it replaced is in the saved file.
        run([shared, id, generation, copy, replaced] {
            shared->removeOwnCopy(copy);
            for (const QString& place : replaced)
                shared->removeCopy(place);
            shared->finished(id, generation, true, false, {}, replaced);
        });
        return;
    }
    // A folder known to be missing is reported at once, but the job still runs, so the worker can
    // retry.
    if (folder().isEmpty() && !m_failure.isEmpty())
        report(m_failure); // known at once; the worker tries the folder again
    // The snapshot is taken here on the interface thread, and only the writing runs on the worker.
    Writer write = watched.source.snapshot();
    const QByteArray name = watched.source.fileName().toUtf8();
    run([shared, id, generation, copy, name, write = std::move(write), replaced] {
        QString reason;
        const bool kept = shared->keep(copy, name, write, &reason);
        // The copies this work replaces go only now that it is whole.
        if (kept)
            for (const QString& place : replaced)
                shared->removeCopy(place);
        // The replaced copies are reported gone only when they were removed.
        shared->finished(id, generation, kept, kept, reason, kept ? replaced : QStringList());
    });
}

void Recovery::written(int id, bool kept, bool wrote, const QString& reason,
                       const QStringList& replacedGone) {
    // Copies confirmed gone are dropped, so later keeps do not ask for them again.
    if (const auto it = m_watched.find(id); it != m_watched.end())
        it->replaced.removeIf([&](const Kept& k) { return replacedGone.contains(k.place); });
    if (!kept) {
        report(reason);
        return;
    }
    if (!wrote)
        return; // a copy removed says nothing of whether one can be written
    m_failure.clear();
    // Emitted once per failure reported, and only after a copy was actually written.
    if (m_reported) {
        m_reported = false;
        emit canKeepAgain();
    }
}

void Recovery::report(const QString& reason) {
    if (m_reported)
        return;
    m_reported = true;
    // An earlier reason, such as the constructor's make() failure, wins over the newer one.
    if (m_failure.isEmpty())
        m_failure = reason;
    emit cannotKeep(m_failure);
}

void Recovery::run(std::function<void()> job) {
    m_pool->start(std::move(job));
}

bool Recovery::waitForWrites(int ms) {
    return m_pool->waitForDone(ms);
}

void Recovery::lookOverEnded() {
    const std::shared_ptr<Shared> shared = m_shared;
    run([shared] {
        const QList<Kept> found = shared->lookOver();
        const QMutexLocker lock(&shared->mutex);
        // The store is the context object, so Qt drops the queued call if the store is deleted
        // before it runs.
        if (Recovery* store = shared->owner)
            QMetaObject::invokeMethod(
                store, [store, found] { emit store->endedFound(found); }, Qt::QueuedConnection);
    });
}

QList<Recovery::Kept> Recovery::claimEnded() {
    // Heap-held, so the job and this method share one list.
    auto found = std::make_shared<QList<Kept>>();
    const std::shared_ptr<Shared> shared = m_shared;
    run([shared, found] { *found = shared->lookOver(); });
    // Waits without limit, so every job queued before it also finishes first.
    waitForWrites(-1);
    return *found;
}

void Recovery::discard(const QList<Kept>& kept) {
    QStringList places;
    for (const Kept& k : kept)
        places << k.place;
    const std::shared_ptr<Shared> shared = m_shared;
    run([shared, places] {
        for (const QString& place : places)
            shared->removeCopy(place);
    });
}

std::unique_ptr<QFile> Recovery::openCopy(const Kept& kept, QString* reason) const {
    int error = 0;
    const int fd = m_shared->openCopy(QFile::encodeName(kept.place), &error);
    if (fd < 0) {
        *reason = error == ELOOP ? tr("it is a link, not a copy") : systemReason(error);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *reason = tr("it is not a regular file");
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle hands the descriptor to the QFile, which closes it when it goes.
    file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return file;
}

bool KeptWork::mayClose(Dialogs& dialogs, const QString& title, const std::function<void()>& save,
                        const std::function<bool()>& saving) {
    QString reason;
    // With no store, or a store already gone, nothing is asked.
    if (!m_store || m_store->keptWhole(m_id, &reason))
        return true;
    const QString question =
        Recovery::tr("The changes are not saved, and they cannot be kept aside: %1\n\n"
                     "Save them before the window closes?")
            .arg(reason);
    switch (dialogs.askAboutUnsaved(title, question)) {
    case Dialogs::Unsaved::Save: {
        // The save may run on a worker; the window waits for it here, as
        // for a dialog, and closes only once the work is in its file.
        const ModalScope waiting;
        save();
        QEventLoop loop;
        QTimer poll;
        // Polled every 20 ms, so a save running on a worker can finish while this loop waits.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!saving())
                loop.quit();
        });
        poll.start(20);
        // A save that finished inside save() skips the loop entirely.
        if (saving())
            loop.exec();
        // A successful save leaves unsaved() false, so keptWhole() says true. Otherwise the copy
        // is tried once more.
        return !m_store || m_store->keptWhole(m_id, &reason);
    }
    case Dialogs::Unsaved::Discard:
        // Clears m_store, so the destructor no longer unwatches and keeps this work.
        forget();
        return true;
    case Dialogs::Unsaved::Cancel:
        break;
    }
    return false;
}

} // namespace platform
