#include "kept/keptfolder.h"

#include "platform/descriptor.h"
#include "platform/fileerror.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char LockName[] = "lock";
const QByteArray NameSuffix = QByteArrayLiteral(".name"); // beside a copy: the file it came from
const QByteArray NewSuffix = QByteArrayLiteral(".new");   // a copy being written, hidden
// A folder still hidden this long after it was made was left by a suite
// that died making it.
constexpr time_t UnfinishedSeconds = 60;

// The file a copy is written to. A writer never sees a write fail: an
// encoder that meets a failure may give up without freeing what it holds
// (Qt's PNG writer does, once a row), so the first failure is kept, the
// rest of the copy goes nowhere, and the store says it once the writer is
// done. A copy that fails costs what a whole one costs, never more.
class CopyFile final : public QIODevice {
public:
    explicit CopyFile(int fd)
        : m_fd(fd) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        m_pending.reserve(Chunk);
    }
    // Writes what is still held; the first failure, or 0.
    int finish() {
        put(m_pending.constData(), m_pending.size());
        m_pending.clear();
        return m_failure;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        // Encoders write a few bytes at a time: gathered into larger writes.
        if (m_pending.size() + size > Chunk) {
            put(m_pending.constData(), m_pending.size());
            m_pending.clear();
        }
        if (size >= Chunk)
            put(data, size);
        else
            m_pending.append(data, size);
        return size;
    }

private:
    static constexpr qsizetype Chunk = 1 << 16;
    void put(const char* data, qint64 size) {
        for (qint64 done = 0; done < size && !m_failure;) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n > 0)
                done += n;
            else if (n == 0 || errno != EINTR)
                m_failure = n == 0 ? EIO : errno;
        }
    }

    int m_fd;
    int m_failure = 0;
    QByteArray m_pending;
};

// The names the store gives: its suites' folders ("pid-ms-n"), copies
// ("kind-id.suffix") and the files beside them. Nothing else is ever
// removed, moved or read.
bool isFolderName(const QByteArray& name) {
    int groups = 1, digits = 0;
    for (const char c : name) {
        if (c == '-' && digits > 0 && groups < 3) {
            ++groups;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 20) {
            ++digits;
        } else {
            return false;
        }
    }
    return groups == 3 && digits > 0;
}

bool isCopyName(const QByteArray& name) {
    // A kind of 1 to 16 small letters, an id of 1 to 10 digits, a suffix of
    // 1 to 8 small letters or digits.
    const qsizetype dash = name.indexOf('-');
    const qsizetype dot = name.indexOf('.');
    const auto made = [&](qsizetype from, qsizetype to, qsizetype most, bool letters, bool digits) {
        if (to - from < 1 || to - from > most)
            return false;
        return std::all_of(name.begin() + from, name.begin() + to, [&](char c) {
            return (letters && c >= 'a' && c <= 'z') || (digits && c >= '0' && c <= '9');
        });
    };
    return dash > 0 && dot > dash && made(0, dash, 16, true, false) &&
           made(dash + 1, dot, 10, false, true) && made(dot + 1, name.size(), 8, true, true);
}

// A file of the store's own that is no copy: the lock, a name beside a
// copy, or a copy or name cut short while it was written.
bool isAsideName(const QByteArray& name) {
    if (name == LockName)
        return true;
    QByteArray bare = name;
    if (bare.startsWith('.') && bare.endsWith(NewSuffix))
        bare = bare.mid(1, bare.size() - 1 - NewSuffix.size());
    if (bare.endsWith(NameSuffix))
        bare.chop(NameSuffix.size());
    return bare != name && isCopyName(bare);
}

// What `dirfd` names, without following a link; true for a regular file
// (or a real folder) owned by the user.
bool ownEntry(int dirfd, const QByteArray& name, bool folder, struct stat* st = nullptr) {
    struct stat s {};
    if (::fstatat(dirfd, name.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0 || s.st_uid != ::geteuid())
        return false;
    if (st)
        *st = s;
    return folder ? S_ISDIR(s.st_mode) : S_ISREG(s.st_mode);
}

// A folder of the store, opened without following a link: a real folder
// owned by the user, else -1.
int openFolder(int dirfd, const QByteArray& name) {
    Descriptor fd(::openat(dirfd, name.constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return -1;
    return fd.release();
}

// The names in a folder, "." and ".." left out.
QList<QByteArray> entriesOf(int dirfd) {
    QList<QByteArray> names;
    const int own = ::dup(dirfd);
    if (own < 0)
        return names;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

// Removes a file of the store's own: a regular file of the user's, never
// what a link names (unlinkat takes the name itself). A file already gone
// counts as removed.
bool removeOwn(int dirfd, const QByteArray& name) {
    struct stat st {};
    if (::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return ::unlinkat(dirfd, name.constData(), 0) == 0 || errno == ENOENT;
}

// Removes a folder of the store's that holds nothing but its lock and the
// store's files beside copies: no copy, and nothing the store did not make.
void removeIfBare(int parentFd, const QByteArray& name) {
    const Descriptor fd(openFolder(parentFd, name));
    if (fd < 0)
        return;
    const QList<QByteArray> names = entriesOf(fd);
    for (const QByteArray& entry : names)
        if (!isAsideName(entry) || !ownEntry(fd, entry, false))
            return;
    for (const QByteArray& entry : names)
        ::unlinkat(fd, entry.constData(), 0);
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

// An exclusive lock on a suite folder's lock, without waiting and without
// following a link: the descriptor; NoLock when there is none; -1 when it
// is held or is no regular file (then the folder is not one to touch).
constexpr int NoLock = -2;
int lockOf(int folderFd) {
    const int fd = ::openat(folderFd, LockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? NoLock : -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The file a copy came from, as its name file says: at most NameBytes of
// a regular file, opened without following a link or blocking.
QString readName(int folderFd, const QByteArray& copy) {
    const Descriptor fd(::openat(folderFd, (copy + NameSuffix).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > Recovery::NameBytes)
        return {};
    QByteArray name(Recovery::NameBytes, Qt::Uninitialized);
    const ssize_t n = ::read(fd, name.data(), name.size());
    return n > 0 ? QString::fromUtf8(name.constData(), n) : QString();
}

// Makes the folders of `path` that are missing, 0700 from the start, as
// a state folder should be.
bool makePath(const QByteArray& path) {
    QList<QByteArray> missing;
    for (QByteArray p = path; p.size() > 1;
         p.truncate(std::max<qsizetype>(p.lastIndexOf('/'), 1))) {
        struct stat st {};
        if (::stat(p.constData(), &st) == 0 || errno != ENOENT)
            break;
        missing.prepend(p);
    }
    for (const QByteArray& p : std::as_const(missing))
        if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return true;
}

} // namespace

bool Recovery::Shared::make(QString* reason) {
    if (ownFd >= 0)
        return true;
    const QString shown = QDir::toNativeSeparators(QFile::decodeName(root));
    if (!makePath(root)) {
        *reason =
            Recovery::tr("The folder %1 could not be made: %2").arg(shown, systemReason(errno));
        return false;
    }
    if (rootFd < 0) {
        Descriptor fd(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            *reason = Recovery::tr("The folder %1 could not be opened: %2")
                          .arg(shown, systemReason(errno));
            return false;
        }
        if (st.st_uid != ::geteuid()) {
            *reason = Recovery::tr("The folder %1 belongs to another user.").arg(shown);
            return false;
        }
        if (st.st_mode & 077)
            ::fchmod(fd, 0700); // kept work is the user's alone
        rootFd = fd.release();
    }
    // A name unique among processes, and among the stores of one process.
    static std::atomic<int> made{0};
    const QByteArray own = QByteArray::number(QCoreApplication::applicationPid()) + '-' +
                           QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-' +
                           QByteArray::number(made++);
    // The folder is made under a hidden name and locked before it takes
    // its own, so that no other suite ever sees it unlocked.
    const QByteArray hidden = '.' + own;
    const auto fail = [&] {
        *reason =
            Recovery::tr("The folder %1 could not be written: %2").arg(shown, systemReason(errno));
        return false;
    };
    if (::mkdirat(rootFd, hidden.constData(), 0700) != 0)
        return fail();
    Descriptor fd(openFolder(rootFd, hidden));
    Descriptor lock(
        fd < 0 ? -1
               : ::openat(fd, LockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 ||
        ::renameat(rootFd, hidden.constData(), rootFd, own.constData()) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::unlinkat(fd, LockName, 0);
        ::unlinkat(rootFd, hidden.constData(), AT_REMOVEDIR);
        errno = error;
        return fail();
    }
    name = own;
    lockFd = lock.release();
    const QMutexLocker locked(&mutex);
    ownFd = fd.release();
    folder = QFile::decodeName(root + '/' + own);
    return true;
}

bool Recovery::Shared::write(const QByteArray& file, const Writer& writer, QString* reason) {
    // Written whole under a hidden name, then renamed over the last copy:
    // the copy on disk is always one whole version.
    const QByteArray temporary = '.' + file + NewSuffix;
    removeOwn(ownFd, temporary); // cut short by a kill
    Descriptor fd(::openat(ownFd, temporary.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd < 0) {
        *reason = systemReason(errno);
        return false;
    }
    CopyFile device(fd);
    bool written = writer(device);
    if (const int failure = device.finish()) {
        *reason = systemReason(failure);
        written = false;
    }
    if (written && (::fsync(fd) != 0 ||
                    ::renameat(ownFd, temporary.constData(), ownFd, file.constData()) != 0)) {
        *reason = systemReason(errno);
        written = false;
    }
    if (!written) {
        ::unlinkat(ownFd, temporary.constData(), 0);
        if (reason->isEmpty())
            *reason = Recovery::tr("The copy could not be written.");
        return false;
    }
    ::fsync(ownFd);
    return true;
}

bool Recovery::Shared::removeOwnCopy(const QByteArray& copy) {
    return ownFd < 0 || (removeOwn(ownFd, copy) && removeOwn(ownFd, copy + NameSuffix));
}

void Recovery::Shared::removeCopy(const QString& place) {
    // "folder/copy", both names the store gives, inside this suite's folder;
    // or a copy's name alone, of a window of this suite's that has closed.
    const QByteArray path = QFile::encodeName(place);
    const qsizetype slash = path.indexOf('/');
    const QByteArray sub = path.left(slash);
    const QByteArray copy = path.mid(slash + 1);
    if (ownFd >= 0 && slash < 0 && isCopyName(copy)) {
        removeOwnCopy(copy);
        return;
    }
    if (ownFd < 0 || slash < 0 || !isFolderName(sub) || !isCopyName(copy))
        return;
    {
        const Descriptor fd(openFolder(ownFd, sub));
        if (fd < 0)
            return;
        removeOwn(fd, copy);
        removeOwn(fd, copy + NameSuffix);
    }
    removeIfBare(ownFd, sub);
}

void Recovery::Shared::collect(const QByteArray& sub, QList<Kept>* found) {
    const Descriptor fd(openFolder(ownFd, sub));
    if (fd < 0)
        return;
    for (const QByteArray& entry : entriesOf(fd)) {
        struct stat st {};
        if (!isCopyName(entry) || !ownEntry(fd, entry, false, &st))
            continue;
        if (st.st_mode & 077)
            ::fchmodat(fd, entry.constData(), 0600, AT_SYMLINK_NOFOLLOW);
        const QString copy = QFile::decodeName(entry);
        found->append({.kind = copy.section(u'-', 0, 0),
                       .path = folder + u'/' + QFile::decodeName(sub) + u'/' + copy,
                       .fileName = {},
                       .when = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec)
                                   .addMSecs(st.st_mtim.tv_nsec / 1000000),
                       .place = QFile::decodeName(sub) + u'/' + copy});
    }
}

void Recovery::Shared::claim(const QByteArray& ended, QList<Kept>* found) {
    const Descriptor fd(openFolder(rootFd, ended));
    if (fd < 0)
        return;
    const Descriptor lock(lockOf(fd));
    if (lock == -1)
        return; // its suite still runs, or it is no folder of the store's
    // Copies, here or in the folders of suites it had claimed in turn.
    const QList<QByteArray> names = entriesOf(fd);
    QList<QByteArray> claimed;
    bool copies = false;
    for (const QByteArray& entry : names) {
        if (isCopyName(entry) && ownEntry(fd, entry, false))
            copies = true;
        else if (isFolderName(entry) && ownEntry(fd, entry, true))
            claimed.append(entry);
    }
    for (const QByteArray& sub : std::as_const(claimed)) {
        const Descriptor subFd(openFolder(fd, sub));
        const QList<QByteArray> inner = subFd < 0 ? QList<QByteArray>() : entriesOf(subFd);
        copies = copies || std::any_of(inner.begin(), inner.end(), [&](const QByteArray& e) {
                     return isCopyName(e) && ownEntry(subFd, e, false);
                 });
    }
    if (!copies) {
        for (const QByteArray& sub : std::as_const(claimed))
            removeIfBare(fd, sub);
        removeIfBare(rootFd, ended);
        return;
    }
    // A copy is only removed once the user says so or its work is kept
    // again; a folder it cannot remove is not offered.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077))
        ::fchmod(fd, 0700);
    if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return;
    // Moved into this suite's folder, which stays locked while it runs; the
    // folders it had claimed come up beside it, so none lies deeper.
    if (::renameat(rootFd, ended.constData(), ownFd, ended.constData()) != 0)
        return;
    collect(ended, found);
    for (const QByteArray& sub : std::as_const(claimed)) {
        if (::renameat(fd, sub.constData(), ownFd, sub.constData()) == 0)
            collect(sub, found);
    }
}

QList<Recovery::Kept> Recovery::Shared::lookOver() {
    QList<Kept> found;
    QString reason;
    if (!make(&reason))
        return found; // nowhere to hold them
    const time_t now = std::time(nullptr);
    for (const QByteArray& entry : entriesOf(rootFd)) {
        if (entry == name)
            continue;
        const bool hidden = entry.startsWith('.');
        if (!isFolderName(hidden ? entry.mid(1) : entry))
            continue;
        struct stat st {};
        if (!ownEntry(rootFd, entry, true, &st))
            continue; // a link, a file, another user's: not the store's to touch
        if (!hidden) {
            claim(entry, &found);
            continue;
        }
        // A suite that died while making its folder left it hidden and
        // bare; one still being made is young, and locked once it has a lock.
        if (now - st.st_mtime < UnfinishedSeconds)
            continue;
        const Descriptor fd(openFolder(rootFd, entry));
        const Descriptor lock(fd < 0 ? -1 : lockOf(fd));
        if (lock != -1)
            removeIfBare(rootFd, entry);
    }
    std::sort(found.begin(), found.end(),
              [](const Kept& a, const Kept& b) { return a.when > b.when; });
    // The name of the newest of each kind, the one a bar offers.
    QStringList named;
    for (Kept& kept : found) {
        if (named.contains(kept.kind))
            continue;
        named << kept.kind;
        const QByteArray place = QFile::encodeName(kept.place);
        const Descriptor fd(openFolder(ownFd, place.left(place.indexOf('/'))));
        if (fd >= 0)
            kept.fileName = readName(fd, place.mid(place.indexOf('/') + 1));
    }
    return found;
}

void Recovery::Shared::finished(int id, int generation, bool kept, bool wrote,
                                const QString& reason, const QStringList& replacedGone) {
    const QMutexLocker lock(&mutex);
    outcomes.insert(id, {generation, kept, reason});
    if (Recovery* store = owner)
        QMetaObject::invokeMethod(
            store,
            [store, id, kept, wrote, reason, replacedGone] {
                store->written(id, kept, wrote, reason, replacedGone);
            },
            Qt::QueuedConnection);
}

void Recovery::Shared::end() {
    // This suite's folder goes when it holds nothing; its lock goes last.
    if (ownFd >= 0) {
        for (const QByteArray& entry : entriesOf(ownFd))
            if (isFolderName(entry))
                removeIfBare(ownFd, entry);
        removeIfBare(rootFd, name);
    }
    const QMutexLocker locked(&mutex);
    for (int* fd : {&ownFd, &rootFd, &lockFd})
        if (*fd >= 0)
            ::close(std::exchange(*fd, -1));
}

bool Recovery::Shared::keep(const QByteArray& copy, const QByteArray& name, const Writer& writer,
                            QString* reason) {
    // The name first: a kill between the two leaves the older copy with a
    // newer name, never a copy without its work.
    const Writer nameWriter = [&name](QIODevice& d) { return d.write(name) == name.size(); };
    return make(reason) && write(copy + NameSuffix, nameWriter, reason) &&
           write(copy, writer, reason);
}

int Recovery::Shared::openCopy(const QByteArray& place, int* error) {
    const qsizetype slash = place.indexOf('/');
    const QByteArray sub = place.left(slash);
    const QByteArray copy = place.mid(slash + 1);
    *error = ENOENT;
    const QMutexLocker lock(&mutex);
    if (ownFd >= 0 && slash < 0 && isCopyName(copy)) {
        const int fd =
            ::openat(ownFd, copy.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        *error = errno;
        return fd;
    }
    if (ownFd < 0 || slash <= 0 || !isFolderName(sub) || !isCopyName(copy))
        return -1;
    const Descriptor folderFd(openFolder(ownFd, sub));
    if (folderFd < 0) {
        *error = errno;
        return -1;
    }
    const int fd =
        ::openat(folderFd, copy.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    *error = errno;
    return fd;
}

} // namespace platform
