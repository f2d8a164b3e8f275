#include "platform/files.h"

#include "platform/descriptor.h"

#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// The writer gave up without a system error; it says why itself.
constexpr int WriterFailed = -1;
// There is something at the path, but not a file: a FIFO, a socket or a
// device, which a save must neither open nor replace.
constexpr int NotRegular = -2;

using Fate = FileError::Fate;

// The error for `error`, one of the system's or ours above, with what
// `note` says became of the file; none for 0.
FileError failure(int error, FileError note = {}) {
    if (error == 0)
        return {};
    note.cause = error == WriterFailed ? FileError::Cause::WriterGaveUp
                 : error == NotRegular ? FileError::Cause::NotRegular
                                       : FileError::Cause::System;
    note.code = note.cause == FileError::Cause::System ? error : 0;
    return note;
}

// The file mode creation mask, read once before any thread could change it;
// only a fallback for systems without /proc.
const mode_t startupUmask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// The current mask, read without changing it: setting it to read it would
// give files that other threads create meanwhile the wrong mode.
mode_t currentUmask() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return startupUmask;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return startupUmask;
    buffer[n] = '\0';
    const char* line = std::strstr(buffer, "\nUmask:");
    unsigned mask = 0;
    if (!line || std::sscanf(line + 7, "%o", &mask) != 1)
        return startupUmask;
    return mode_t(mask & 0777);
}

// How long a save or an append waits for another suite to finish with the
// same file before it gives up, rather than stop the window for good.
constexpr auto LockPatience = std::chrono::seconds(3);

// Takes an exclusive lock, waiting a while for another holder; 0, or the
// reason it could not. Where the file system keeps no locks, goes on
// without one: nothing else could lock it either.
int lockExclusive(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + LockPatience;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return 0;
        if (std::chrono::steady_clock::now() >= deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Locks an open file that must be a regular one, and says what it is; 0,
// or why not.
int lockRegular(int fd, struct stat* st) {
    if (::fstat(fd, st) != 0)
        return errno;
    if (!S_ISREG(st->st_mode))
        return NotRegular;
    return lockExclusive(fd);
}

// Writes all of `data` to `fd`; false with errno set on failure.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Reads the whole file from its start; false with errno set on failure.
bool readAll(int fd, QByteArray* out) {
    out->clear();
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out->append(buffer, n);
        at += n;
    }
}

// Puts `bytes` in the file from its start, cuts it there and syncs it.
bool rewrite(int fd, const QByteArray& bytes) {
    return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes.constData(), bytes.size()) &&
           ::ftruncate(fd, bytes.size()) == 0 && ::fsync(fd) == 0;
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// A hidden name beside `path`: `.name` and `suffix`.
QByteArray beside(const QByteArray& path, const char* suffix) {
    return folderOf(path) + "/." + nameOf(path) + suffix;
}

// Makes renames and removals in the folder of `path` last through a power
// cut. A folder that cannot be opened or synced leaves only the rename's
// own guarantee; only a failing disk is worth reporting.
int syncFolder(const QByteArray& path) {
    const int fd = ::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error == EIO ? EIO : 0;
}

// Whether an error creating a file beside the target means the folder
// takes no new files (rather than a full disk, which would fail the save
// in place as well).
bool folderRefuses(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
}

// The file `path` names, through any chain of symbolic links; a link to
// nothing names the file a save creates. 0, or the error.
int resolve(const QByteArray& path, QByteArray* target) {
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(current.constData(), link, sizeof link);
        if (n < 0)
            return errno;
        if (n == sizeof link)
            return ENAMETOOLONG;
        const QByteArray next(link, n);
        current = next.startsWith('/') ? next : folderOf(current) + '/' + next;
    }
    return ELOOP;
}

// What is at `target` may be written: a file, or nothing yet. 0, or why not.
int checkKind(const QByteArray& target, struct stat* st, bool* exists) {
    *exists = ::lstat(target.constData(), st) == 0;
    if (!*exists)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st->st_mode))
        return EISDIR;
    return S_ISREG(st->st_mode) ? 0 : NotRegular;
}

bool isTemporaryLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Creates `.name.XXXXXX` beside `target`, mode 0600, and locks it for as
// long as it is open, so that another save's clean-up leaves it alone.
// The descriptor, or -1 with errno set.
int createTemporary(const QByteArray& target, QByteArray* name) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray prefix = beside(target, ".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = prefix;
        for (int i = 0; i < 6; ++i)
            candidate += letters[QRandomGenerator::global()->bounded(62)];
        const int fd =
            ::open(candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Only a clean-up that found it a moment ago can hold this new
        // file's lock, and not for long.
        lockExclusive(fd);
        // A clean-up that opened it before the lock may have removed it.
        struct stat mine {};
        struct stat named {};
        if (::fstat(fd, &mine) == 0 && ::lstat(candidate.constData(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            *name = candidate;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporaries of `target` that a killed save left: exactly
// `.name.` and six letters or digits, a file of ours that no running save
// holds locked.
void removeStaleTemporaries(const QByteArray& target) {
    DIR* folder = ::opendir(folderOf(target).constData());
    if (!folder)
        return;
    const QByteArray prefix = "." + nameOf(target) + ".";
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix) ||
            !std::all_of(name.cbegin() + prefix.size(), name.cend(), isTemporaryLetter))
            continue;
        int fd = ::openat(::dirfd(folder), entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EACCES)
            fd = ::openat(::dirfd(folder), entry->d_name,
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(::dirfd(folder), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// A device over a file descriptor that remembers the first failing errno.
class FdDevice final : public QIODevice {
public:
    explicit FdDevice(int fd)
        : m_fd(fd) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    int error() const { return m_error; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (m_error)
            return -1;
        if (!writeAll(m_fd, data, size)) {
            m_error = errno;
            setErrorString(systemReason(m_error));
            return -1;
        }
        return size;
    }

private:
    int m_fd;
    int m_error = 0;
};

// Writes through `write` to `fd` from where it stands; the error, or 0.
int writeThrough(int fd, const std::function<bool(QIODevice&)>& write) {
    FdDevice device(fd);
    const bool written = write(device);
    int error = device.error();
    if (!written && !error)
        error = WriterFailed;
    return error;
}

// The copy of a file's old bytes kept while it is written in place ends
// with a record of which file it belongs to and how long it was; a copy
// without it is not ours, one for another file is stale.
constexpr char CopyMark[8] = {'t', 'a', 'v', 'r', 'i', 'n', 'o', '1'};
constexpr qsizetype CopyRecord = 24;

QByteArray copyRecord(ino_t inode, qint64 size) {
    QByteArray record(CopyMark, sizeof CopyMark);
    record.resize(CopyRecord);
    qToLittleEndian<quint64>(quint64(inode), record.data() + 8);
    qToLittleEndian<quint64>(quint64(size), record.data() + 16);
    return record;
}

// Whether `record` (the last bytes of a copy or a journal) is ours, and for
// which file and length.
bool readRecord(const QByteArray& record, ino_t* inode, qint64* size) {
    if (record.size() != CopyRecord || !record.startsWith(QByteArray(CopyMark, sizeof CopyMark)))
        return false;
    *inode = ino_t(qFromLittleEndian<quint64>(record.constData() + 8));
    *size = qint64(qFromLittleEndian<quint64>(record.constData() + 16));
    return true;
}

// A file kept beside `target` (open and locked as `fd`) with `suffix`: read
// whole, without following a link or blocking, when it is a regular file
// (of this user's, where `ownOnly`).
struct SideFile {
    QByteArray path;
    int openError = 0; // why it could not be opened; 0 when it was
    bool read = false;
    QByteArray bytes;
    struct stat file {}; // of the file open as `fd`
};

SideFile readSideFile(int fd, const QByteArray& target, const char* suffix, bool ownOnly) {
    SideFile side;
    side.path = beside(target, suffix);
    const Descriptor kept(
        ::open(side.path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (kept < 0) {
        side.openError = errno;
        return side;
    }
    struct stat st {};
    side.read = ::fstat(fd, &side.file) == 0 && ::fstat(kept, &st) == 0 && S_ISREG(st.st_mode) &&
                (!ownOnly || st.st_uid == ::geteuid()) && readAll(kept, &side.bytes);
    return side;
}

// Puts back the old bytes kept beside the file open (and locked) as `fd`
// at `target`, if an in-place save was cut short; removes a copy left for
// another file that had the name. 0, or the error that kept them out.
int restoreCopy(int fd, const QByteArray& target) {
    // None, or another user's, which is theirs to put back.
    SideFile copy = readSideFile(fd, target, ".tavrin-old", true);
    ino_t inode = 0;
    qint64 size = -1;
    if (copy.openError || !copy.read || !readRecord(copy.bytes.right(CopyRecord), &inode, &size))
        return 0;
    if (inode == copy.file.st_ino && size == copy.bytes.size() - CopyRecord) {
        copy.bytes.chop(CopyRecord);
        if (!rewrite(fd, copy.bytes))
            return errno;
    }
    ::unlink(copy.path.constData());
    return syncFolder(target);
}

// Keeps a synced copy of `old` beside `target`, in place of `.name` and
// `.tavrin-old` only once it is whole. 0, or the error.
int keepCopy(const QByteArray& target, const QByteArray& old, ino_t inode) {
    QByteArray temporaryName;
    const Descriptor temporary(createTemporary(target, &temporaryName));
    if (temporary < 0)
        return errno;
    const QByteArray record = copyRecord(inode, old.size());
    if (!writeAll(temporary, old.constData(), old.size()) ||
        !writeAll(temporary, record.constData(), record.size()) || ::fsync(temporary) != 0 ||
        ::rename(temporaryName.constData(), beside(target, ".tavrin-old").constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        return error;
    }
    // A copy the disk may not keep is none.
    if (const int error = syncFolder(target)) {
        ::unlink(beside(target, ".tavrin-old").constData());
        return error;
    }
    return 0;
}

// Writes the file in place, keeping its inode, owner, group and links.
// Refuses when its old bytes cannot be read first. On failure `note` says
// what became of the file.
int writeInPlace(const QByteArray& target, const std::function<bool(QIODevice&)>& write,
                 FileError* note) {
    const Descriptor fd(::open(target.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES)
            note->fate = Fate::UnreadSoUnchanged;
        return error;
    }
    struct stat st {};
    if (const int error = lockRegular(fd, &st))
        return error;
    if (const int error = restoreCopy(fd, target))
        return error;
    QByteArray old;
    if (!readAll(fd, &old)) {
        note->fate = Fate::UnreadSoUnchanged;
        return errno;
    }
    const int copyError = keepCopy(target, old, st.st_ino);
    if (copyError && !folderRefuses(copyError))
        return copyError; // a disk too full for the copy has no room for the file
    const bool copied = copyError == 0;
    const QByteArray copyPath = beside(target, ".tavrin-old");

    int error = ::lseek(fd, 0, SEEK_SET) == 0 ? writeThrough(fd, write) : errno;
    if (!error) {
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(fd, end) != 0 || ::fsync(fd) != 0)
            error = errno;
    }
    if (error) {
        if (rewrite(fd, old)) {
            if (copied) {
                ::unlink(copyPath.constData());
                syncFolder(target);
            }
            // A writer that gave up by itself says why.
            if (error != WriterFailed)
                note->fate = Fate::KeepsEarlier;
        } else if (copied) {
            note->fate = Fate::IncompleteEarlierKept;
            note->keptIn = QFile::decodeName(copyPath);
        } else {
            note->fate = Fate::Incomplete;
        }
        return error;
    }
    if (copied) {
        ::unlink(copyPath.constData());
        return syncFolder(target);
    }
    return 0;
}

enum class Way { Done, InPlace };

// Writes a temporary beside `target` and renames it over it; `old` is the
// file replaced, if any. Says InPlace, having written nothing, where the
// folder takes no new file or the new one could not have the old group.
int replaceByRename(const QByteArray& target, const struct stat* old,
                    const std::function<bool(QIODevice&)>& write, Way* way, FileError* note) {
    *way = Way::Done;
    QByteArray temporaryName;
    const Descriptor temporary(createTemporary(target, &temporaryName));
    if (temporary < 0) {
        const int error = errno;
        if (old && folderRefuses(error)) {
            *way = Way::InPlace;
            return 0;
        }
        return error;
    }
    const auto discard = [&](int error) {
        ::unlink(temporaryName.constData());
        return error;
    };
    struct stat mine {};
    if (::fstat(temporary, &mine) != 0)
        return discard(errno);
    if (old && mine.st_gid != old->st_gid && ::fchown(temporary, uid_t(-1), old->st_gid) != 0) {
        *way = Way::InPlace;
        return discard(0);
    }
    // After the group, which may clear the set-group-ID bit.
    const mode_t mode = old ? (old->st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(temporary, mode) != 0)
        return discard(errno);
    if (const int error = writeThrough(temporary, write))
        return discard(error);
    if (::fsync(temporary) != 0 || ::rename(temporaryName.constData(), target.constData()) != 0)
        return discard(errno);
    if (const int error = syncFolder(target)) {
        note->fate = Fate::NewUnconfirmed;
        return error;
    }
    return 0;
}

// Opens `target` for writing and locks it, to put back an interrupted
// save's copy; 0 when there is none or it is back.
int restoreAt(const QByteArray& target) {
    if (::access(beside(target, ".tavrin-old").constData(), F_OK) != 0)
        return 0;
    const Descriptor fd(::open(target.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    struct stat st {};
    if (const int error = lockRegular(fd, &st))
        return error;
    return restoreCopy(fd, target);
}

// The journal of an append: the file's length before it, kept while the
// entry is written. A journal left by an append that was killed cuts the
// file back to that length, under the lock, so only that append's bytes go,
// whichever user's suite it was. A journal that stays would cut later
// entries, so one that cannot be removed stops the append.
int cutTornAppend(int fd, const QByteArray& target) {
    const SideFile journal = readSideFile(fd, target, ".tavrin-append", false);
    // One that cannot be read, another user's, would cut this entry later.
    if (journal.openError)
        return journal.openError == ENOENT ? 0 : journal.openError;
    if (!journal.read)
        return 0;
    ino_t inode = 0;
    qint64 size = -1;
    const bool whole = readRecord(journal.bytes, &inode, &size);
    if (!whole && journal.bytes.size() >= CopyRecord)
        return 0; // not a journal of ours
    // A short one was itself cut short, before its entry was begun.
    if (whole && inode == journal.file.st_ino && size < journal.file.st_size &&
        (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0))
        return errno;
    if (::unlink(journal.path.constData()) != 0)
        return errno;
    return syncFolder(target);
}

// Starts the journal of an append; 0, or the error.
int startJournal(const QByteArray& target, ino_t inode, qint64 size) {
    const QByteArray journalPath = beside(target, ".tavrin-append");
    // Readable by others, as far as the mask allows: another user's suite
    // appending to a shared file must be able to cut back what this left.
    const Descriptor journal(::open(journalPath.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (journal < 0)
        return errno;
    const QByteArray record = copyRecord(inode, size);
    if (!writeAll(journal, record.constData(), record.size()) || ::fsync(journal) != 0) {
        const int error = errno;
        ::unlink(journalPath.constData());
        return error;
    }
    return syncFolder(target);
}

int endJournal(const QByteArray& target) {
    ::unlink(beside(target, ".tavrin-append").constData());
    return syncFolder(target);
}

// Where `path` leads, and what is there: 0, or why it cannot be written.
int examine(const QString& path, QByteArray* target, struct stat* st, bool* exists) {
    const int error = resolve(QFile::encodeName(path), target);
    return error ? error : checkKind(*target, st, exists);
}

} // namespace

FileError replaceFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QByteArray target;
    struct stat st {};
    bool exists = false;
    int error = examine(path, &target, &st, &exists);
    // Root may write any file, but not on a read-only disk.
    if (!error && exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        error = errno;
    if (error)
        return failure(error);
    // An earlier save cut short in place leaves the file to be put back
    // first; where that fails, the write in place below says why.
    if (exists && restoreAt(target) == 0)
        ::lstat(target.constData(), &st);
    removeStaleTemporaries(target);

    FileError note;
    Way way = exists && (st.st_nlink > 1 || st.st_uid != ::geteuid()) ? Way::InPlace : Way::Done;
    if (way == Way::Done)
        error = replaceByRename(target, exists ? &st : nullptr, write, &way, &note);
    if (way == Way::InPlace)
        error = writeInPlace(target, write, &note);
    return failure(error, note);
}

FileError replaceFile(const QString& path, const QByteArray& bytes) {
    return replaceFile(path,
                       [&bytes](QIODevice& device) { return device.write(bytes) == bytes.size(); });
}

FileError restoreInterruptedSave(const QString& path) {
    QByteArray target;
    int error = resolve(QFile::encodeName(path), &target);
    if (!error)
        error = restoreAt(target);
    return failure(error);
}

FileError appendFile(const QString& path, const QByteArray& bytes) {
    QByteArray target;
    struct stat st {};
    bool exists = false;
    int error = examine(path, &target, &st, &exists);
    if (error)
        return failure(error);
    // Not blocking: a FIFO put there since the check must not hold the window.
    const Descriptor fd(::open(target.constData(),
                               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                               0666));
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return failure(errno);
    if (!S_ISREG(st.st_mode))
        return failure(NotRegular);
    error = lockExclusive(fd);
    if (!error)
        error = cutTornAppend(fd, target);
    if (!error && ::fstat(fd, &st) != 0)
        error = errno;
    // Where the folder takes no journal (or holds a file of its name that
    // is not one), a failure is still cut back; only a kill in the middle
    // could leave part of the entry.
    int journalError = 0;
    if (!error) {
        journalError = startJournal(target, st.st_ino, st.st_size);
        if (journalError && !folderRefuses(journalError) && journalError != EEXIST)
            error = journalError;
    }
    if (error)
        return failure(error);
    const bool journaled = journalError == 0;

    if (!writeAll(fd, bytes.constData(), bytes.size()) || ::fsync(fd) != 0)
        error = errno;
    // Whatever part of the entry got in is taken out again; the lock kept
    // everyone else's entries from coming after it.
    const bool cutBack = !error || (::ftruncate(fd, st.st_size) == 0 && ::fsync(fd) == 0);
    FileError note;
    if (journaled && cutBack) {
        const int ended = endJournal(target);
        if (!error && ended) {
            error = ended;
            note.fate = Fate::EntryUnconfirmed;
        }
    }
    if (error && !cutBack)
        note.fate = journaled ? Fate::PartEntryUntilNext : Fate::PartEntryMaybe;
    return failure(error, note);
}

} // namespace platform
