// The desktop's trash: a copy of a replaced file, put where a file manager finds it.
#include "platform/trash.h"

#include "platform/fileerror.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Parts of a copy between two questions whether to go on.
constexpr qint64 CopyPart = qint64(8) << 20;

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The disk of `path`, or of the nearest folder above it that exists.
dev_t diskOf(QByteArray path) {
    struct stat st {};
    while (::stat(path.constData(), &st) != 0) {
        if (path == "/")
            return 0;
        path = parentOf(path);
    }
    return st.st_dev;
}

// The top of the disk that holds `folder`: its highest folder on that disk.
QByteArray topOf(QByteArray folder, dev_t disk) {
    while (folder != "/") {
        const QByteArray parent = parentOf(folder);
        struct stat st {};
        if (::stat(parent.constData(), &st) != 0 || st.st_dev != disk)
            break;
        folder = parent;
    }
    return folder;
}

// A folder there already, or made (with the folders above it) for this
// user alone; 0, or the error.
int makeFolder(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (path != "/")
        if (const int error = makeFolder(parentOf(path)))
            return error;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// The folder `name` in the folder open as `at`, opened without following a
// link, and made for this user alone where it is missing. It must be this
// user's and closed to everyone else's writes: one that another user may
// change could be swapped for theirs. The descriptor, or -1 with errno set.
int ownFolderAt(int at, const QByteArray& name) {
    int fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST)
            return -1;
        fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
        return -1;
    Descriptor folder(fd);
    struct stat st {};
    if (::fstat(folder, &st) != 0)
        return -1;
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        errno = EACCES;
        return -1;
    }
    return folder.release();
}

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Copies all of `from` into `to`, a part at a time; 0, ECANCELED when
// `keepGoing` said stop, or the error.
int copyBytes(int from, int to, const std::function<bool()>& keepGoing) {
    bool inKernel = true;
    QByteArray buffer;
    for (;;) {
        if (keepGoing && !keepGoing())
            return ECANCELED;
        ssize_t n = -1;
        if (inKernel) {
            n = ::copy_file_range(from, nullptr, to, nullptr, size_t(CopyPart), 0);
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                inKernel = false; // file systems that cannot: by hand
                continue;
            }
        } else {
            buffer.resize(qsizetype(1) << 20);
            n = ::read(from, buffer.data(), size_t(buffer.size()));
            if (n > 0 && !writeAll(to, buffer.constData(), n))
                return errno;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
    }
}

// The longest entry name: its record adds ".trashinfo", a second copy of
// the same name ".999", and a name has NAME_MAX bytes at most.
constexpr qsizetype LongestEntry = NAME_MAX - qsizetype(sizeof ".trashinfo" - 1) - 4;

// The file's name, cut to fit where its record could not have one; the
// ending stays, so that the copy still shows its kind. Cuts fall between
// characters of UTF-8, so that the name still reads.
QByteArray entryName(const QByteArray& name) {
    if (name.size() <= LongestEntry)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray ending = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QByteArray();
    qsizetype cut = LongestEntry - ending.size();
    while (cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.left(cut) + ending;
}

// A name not yet taken in the trash: the file's own, then "name.2.ext"...
QByteArray candidateName(const QByteArray& name, int attempt) {
    if (attempt == 1)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray number = '.' + QByteArray::number(attempt);
    return dot > 0 ? name.left(dot) + number + name.mid(dot) : name + number;
}

// A file being written in `files`: unnamed where the disk allows, so that a
// kill leaves nothing, else under a passing hidden name.
struct PartCopy {
    Descriptor fd;
    QByteArray passing; // empty for an unnamed one

    // Gives it `entry` as its name, never over another file; 0, or the error.
    int name(int files, const QByteArray& entry) {
        if (passing.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(int(fd));
            return ::linkat(AT_FDCWD, self.constData(), files, entry.constData(),
                            AT_SYMLINK_FOLLOW) == 0
                       ? 0
                       : errno;
        }
        if (::renameat2(files, passing.constData(), files, entry.constData(), RENAME_NOREPLACE) ==
            0) {
            passing.clear();
            return 0;
        }
        return errno;
    }
    void drop(int files) {
        if (!passing.isEmpty())
            ::unlinkat(files, passing.constData(), 0);
        passing.clear();
    }
};

// The passing names of copies begin so, then the number of the process
// that writes them.
constexpr char PartPrefix[] = ".tavrin-part-";

// Takes out the passing copies that processes of this machine killed on
// the way left in `files`. (A process of another machine that shares the
// disk may lose its copy so: its save goes on without one.)
void removeLeftParts(int files) {
    Descriptor fd(::openat(files, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(fd), ::closedir);
    if (!folder)
        return;
    fd.release(); // the folder's now
    while (const dirent* entry = ::readdir(folder.get())) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(PartPrefix))
            continue;
        const QByteArray rest = name.mid(qsizetype(sizeof PartPrefix - 1));
        bool isNumber = false;
        const pid_t writer = pid_t(rest.left(rest.indexOf('-')).toLong(&isNumber));
        if (isNumber && writer > 0 && ::kill(writer, 0) != 0 && errno == ESRCH)
            ::unlinkat(files, entry->d_name, 0);
    }
}

int startCopy(int files, PartCopy* part) {
    part->fd = Descriptor(::openat(files, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (part->fd >= 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    removeLeftParts(files);
    for (int attempt = 0; attempt < 100; ++attempt) {
        part->passing = PartPrefix + QByteArray::number(::getpid()) + '-' +
                        QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        part->fd = Descriptor(::openat(files, part->passing.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (part->fd >= 0)
            return 0;
        if (errno != EEXIST)
            break;
    }
    part->passing.clear();
    return errno;
}

// The trash open as `trash` (its files/ and info/ there) takes a copy of
// the file open as `source`, recorded as found at `place`. 0, or the error.
int copyInto(int trash, int source, const struct stat& old, const QByteArray& name,
             const QByteArray& place, const std::function<bool()>& keepGoing, TrashCopy* made) {
    Descriptor files(ownFolderAt(trash, "files"));
    if (files < 0)
        return errno;
    Descriptor info(ownFolderAt(trash, "info"));
    if (info < 0)
        return errno;
    // The copy is written whole first, then named.
    PartCopy part;
    if (const int error = startCopy(files, &part))
        return error;
    int error = ::lseek(source, 0, SEEK_SET) == 0 ? 0 : errno;
    if (!error)
        error = copyBytes(source, part.fd, keepGoing);
    // As the file was: its permissions and times come back with it.
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    if (!error && (::fchmod(part.fd, old.st_mode & 0777) != 0 || ::futimens(part.fd, times) != 0 ||
                   ::fsync(part.fd) != 0))
        error = errno;
    if (error) {
        part.drop(files);
        return error;
    }
    const QByteArray text =
        "[Trash Info]\nPath=" + place.toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
        '\n';
    const QByteArray shortened = entryName(name);
    // The record is made first, exclusively: it takes the name.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QByteArray entry = candidateName(shortened, attempt);
        const QByteArray record = entry + ".trashinfo";
        Descriptor recordFd(::openat(info, record.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (recordFd < 0) {
            if (errno == EEXIST)
                continue;
            error = errno;
            break;
        }
        error =
            writeAll(recordFd, text.constData(), text.size()) && ::fsync(recordFd) == 0 ? 0 : errno;
        if (!error)
            error = part.name(files, entry);
        if (error) {
            ::unlinkat(info, record.constData(), 0);
            if (error == EEXIST)
                continue; // a copy without its record: not ours to touch
            break;
        }
        ::fsync(files);
        ::fsync(info);
        *made = TrashCopy(std::move(files), std::move(info), entry);
        return 0;
    }
    part.drop(files);
    return error ? error : EEXIST;
}

} // namespace

FileStamp FileStamp::of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {.exists = true,
            .device = st.st_dev,
            .inode = st.st_ino,
            .size = st.st_size,
            .changedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

bool TrashCopy::remove() {
    if (m_entry.isEmpty())
        return true;
    const QByteArray record = m_entry + ".trashinfo";
    // The record first: a copy without one is no old version to restore.
    const bool gone = (::unlinkat(m_info, record.constData(), 0) == 0 || errno == ENOENT) &&
                      (::unlinkat(m_files, m_entry.constData(), 0) == 0 || errno == ENOENT);
    if (gone) {
        ::fsync(m_info);
        ::fsync(m_files);
        m_entry.clear();
    }
    return gone;
}

TrashCopy copyToTrash(const QString& path, const std::function<bool()>& keepGoing,
                      QString* reason) {
    const auto fail = [reason](int error) {
        if (reason)
            *reason = systemReason(error);
        return TrashCopy();
    };
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return fail(errno);
    const QByteArray place(resolved);
    std::free(resolved);
    const Descriptor source(::open(place.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (source < 0)
        return fail(errno);
    struct stat old {};
    if (::fstat(source, &old) != 0)
        return fail(errno);
    if (!S_ISREG(old.st_mode))
        return fail(EINVAL);

    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    const QByteArray home = QFile::encodeName(data) + "/Trash";
    const QByteArray name = place.mid(place.lastIndexOf('/') + 1);

    int error = ENOENT;
    TrashCopy made;
    // Tries the trash open as `trash` (-1 when it could not be opened, with
    // errno set), where the place is recorded as `recorded`.
    const auto tryTrash = [&](int trash, const QByteArray& recorded) {
        error = trash < 0 ? errno : copyInto(trash, source, old, name, recorded, keepGoing, &made);
        return error == 0 || error == ECANCELED;
    };
    // The system's own disk is no volume of the user's: nothing is made at
    // its top.
    if (const QByteArray top = topOf(parentOf(place), old.st_dev);
        diskOf(home) != old.st_dev && top != "/") {
        // A disk's own trash records the path from the disk's top, so the
        // disk may move. It is reached from the top a folder at a time.
        const QByteArray fromTop = place.mid(top.size() + 1);
        const QByteArray uid = QByteArray::number(::geteuid());
        const Descriptor topFd(
            ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        // Still the top of that disk, not a folder put in its place since.
        if (topFd >= 0 && ::fstat(topFd, &st) == 0 && st.st_dev == old.st_dev) {
            // $topdir/.Trash/$uid, where an administrator made $topdir/.Trash
            // for every user: a folder, not a link, with the sticky bit.
            const Descriptor shared(
                ::openat(topFd, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (shared >= 0 && ::fstat(shared, &st) == 0 && (st.st_mode & S_ISVTX) &&
                tryTrash(Descriptor(ownFolderAt(shared, uid)), fromTop))
                return error ? fail(error) : std::move(made);
            // Else $topdir/.Trash-$uid.
            if (tryTrash(Descriptor(ownFolderAt(topFd, ".Trash-" + uid)), fromTop))
                return error ? fail(error) : std::move(made);
        }
    }
    // The home trash, which records the whole path, is the user's own
    // place, reached as the user set it.
    if ((error = makeFolder(home)))
        return fail(error);
    tryTrash(Descriptor(::open(home.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), place);
    return error ? fail(error) : std::move(made);
}

} // namespace platform
