#include "kept/recovery.h"

#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

const QString LockName = QStringLiteral("lock");
const QString NameSuffix = QStringLiteral(".name"); // beside a copy: the file it came from

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An exclusive lock on a folder's lock file, without waiting; -1 when
// another suite holds it or it cannot be opened.
int lockFolder(const QString& folder, bool create) {
    const QByteArray path = QFile::encodeName(folder + u'/' + LockName);
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removeFolderIfBare(const QString& folder) {
    // Only the lock left (or nothing): the folder goes with it.
    QDir dir(folder);
    const QStringList left = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (left.isEmpty() || left == QStringList{LockName}) {
        dir.remove(LockName);
        dir.rmdir(folder);
    }
}

QString readName(const QString& copy) {
    QFile f(copy + NameSuffix);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

struct Recovery::Shared {
    QMutex mutex;
    Recovery* owner = nullptr; // cleared when the store goes before its worker
};

Recovery::Recovery(const QString& root, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_pool(new QThreadPool)
    , m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
    m_pool->setMaxThreadCount(1);
    m_delay.setSingleShot(true);
    m_delay.setInterval(DelayMs);
    connect(&m_delay, &QTimer::timeout, this, &Recovery::keepPending);

    // A name unique among processes, and among the stores of one process.
    static std::atomic<int> made{0};
    const QString name = QStringLiteral("%1-%2-%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(made++);
    // The folder is made under a hidden name and locked before it takes
    // its own, so that no other suite ever sees it unlocked.
    const QString hidden = root + QStringLiteral("/.") + name;
    if (!QDir().mkpath(hidden)) {
        m_failure = tr("The folder %1 could not be made.").arg(QDir::toNativeSeparators(root));
        return;
    }
    m_lock = lockFolder(hidden, true);
    const QString visible = root + u'/' + name;
    if (m_lock < 0 || !QDir().rename(hidden, visible)) {
        m_failure = tr("The folder %1 could not be written: %2")
                        .arg(QDir::toNativeSeparators(root), systemReason());
        QDir(hidden).removeRecursively();
        return;
    }
    m_folder = visible;
}

Recovery::~Recovery() {
    m_delay.stop();
    for (auto it = m_watched.begin(); it != m_watched.end(); ++it)
        if (it->pending)
            keep(it.key(), *it);
    const bool done = waitForWrites(ExitWaitMs);
    {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->owner = nullptr;
    }
    if (done) {
        delete m_pool;
        if (!m_folder.isEmpty())
            removeFolderIfBare(m_folder);
    }
    // Otherwise the worker is left to the end of the process: a copy cut
    // short by it leaves the previous one whole, and the folder stays
    // locked until the process is gone.
    if (m_lock >= 0 && done)
        ::close(m_lock);
    for (const int fd : m_claimed)
        ::close(fd);
}

QString Recovery::defaultRoot() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/tavrin/recovery");
}

int Recovery::watch(Source source) {
    const int id = m_nextId++;
    m_watched.insert(id, Watched{std::move(source)});
    return id;
}

void Recovery::changed(int id) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end())
        return;
    it->pending = true;
    if (!m_delay.isActive())
        m_waiting.start();
    // Again from now, a moment after the last change, while that keeps
    // within the longest wait.
    if (!m_delay.isActive() || m_waiting.elapsed() + DelayMs <= LongestDelayMs)
        m_delay.start();
}

void Recovery::keepNow(int id) {
    const auto it = m_watched.find(id);
    if (it != m_watched.end())
        keep(id, *it);
}

void Recovery::unwatch(int id) {
    keepNow(id);
    m_watched.remove(id);
}

void Recovery::keepPending() {
    for (auto it = m_watched.begin(); it != m_watched.end(); ++it)
        if (it->pending && !(it->source.busy && it->source.busy()))
            keep(it.key(), *it);
}

QString Recovery::copyPath(int id, const Watched& watched) const {
    return QStringLiteral("%1/%2-%3.%4")
        .arg(m_folder, watched.source.kind)
        .arg(id)
        .arg(watched.source.suffix);
}

void Recovery::keep(int id, Watched& watched) {
    watched.pending = false;
    const bool unsaved = watched.source.unsaved();
    if (m_folder.isEmpty()) {
        if (unsaved)
            report(m_failure);
        return;
    }
    const QString path = copyPath(id, watched);
    if (!unsaved) {
        // Saved, replaced or undone back to what was saved: nothing to keep.
        run([path] {
            QFile::remove(path);
            QFile::remove(path + NameSuffix);
        });
        return;
    }
    Writer write = watched.source.snapshot();
    const QByteArray name = watched.source.fileName().toUtf8();
    const std::shared_ptr<Shared> shared = m_shared;
    run([path, name, write = std::move(write), shared] {
        QString reason;
        // The name first: a kill between the two leaves the older copy with
        // a newer name, never a copy without its work.
        const bool kept =
            replaceFile(path + NameSuffix, name, &reason) && replaceFile(path, write, &reason);
        if (kept)
            return;
        const QMutexLocker lock(&shared->mutex);
        if (Recovery* owner = shared->owner)
            QMetaObject::invokeMethod(
                owner, [owner, reason] { owner->report(reason); }, Qt::QueuedConnection);
    });
}

void Recovery::report(const QString& reason) {
    if (m_reported)
        return;
    m_reported = true;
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

QList<Recovery::Kept> Recovery::claimEnded() {
    QList<Kept> found;
    const QDir root(m_root);
    // A suite that died while making its folder left it hidden and empty;
    // one still being made is young, and locked as soon as it has a lock.
    for (const QFileInfo& entry : root.entryInfoList(
             {QStringLiteral(".*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue;
        const int fd = lockFolder(entry.absoluteFilePath(), false);
        if (fd >= 0 || !QFile::exists(entry.absoluteFilePath() + u'/' + LockName))
            QDir(entry.absoluteFilePath()).removeRecursively();
        if (fd >= 0)
            ::close(fd);
    }
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = entry.absoluteFilePath();
        if (folder == QFileInfo(m_folder).absoluteFilePath())
            continue;
        const int fd = lockFolder(folder, false);
        if (fd < 0)
            continue; // its suite still runs
        QDir dir(folder);
        const QFileInfoList copies =
            dir.entryInfoList({QStringLiteral("*.rtf"), QStringLiteral("*.png")}, QDir::Files);
        if (copies.isEmpty()) {
            removeFolderIfBare(folder);
            ::close(fd);
            continue;
        }
        m_claimed.append(fd);
        for (const QFileInfo& copy : copies) {
            const QString kind = copy.fileName().section(u'-', 0, 0);
            found.append({kind, copy.absoluteFilePath(), readName(copy.absoluteFilePath()),
                          copy.lastModified()});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Kept& a, const Kept& b) { return a.when > b.when; });
    return found;
}

void Recovery::discard(const QList<Kept>& kept) {
    QStringList paths;
    for (const Kept& k : kept)
        paths << k.path;
    run([paths] {
        for (const QString& path : paths) {
            QFile::remove(path);
            QFile::remove(path + NameSuffix);
            removeFolderIfBare(QFileInfo(path).absolutePath());
        }
    });
}

} // namespace platform
