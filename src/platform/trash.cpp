#include "platform/trash.h"

#include "platform/fileerror.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QScopeGuard>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

void syncFolder(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

// A name not yet taken in the trash: the file's own, then "name.2.ext"...
QByteArray candidateName(const QByteArray& name, int attempt) {
    if (attempt == 1)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray number = '.' + QByteArray::number(attempt);
    return dot > 0 ? name.left(dot) + number + name.mid(dot) : name + number;
}

// The trash at `trash` (its files/ and info/ there) takes a copy of the
// file open as `source`, recorded as found at `place`. 0, or the error.
int copyInto(const QByteArray& trash, int source, const struct stat& old, const QByteArray& name,
             const QByteArray& place, const std::function<bool()>& keepGoing) {
    const QByteArray files = trash + "/files";
    const QByteArray info = trash + "/info";
    if (const int error = makeFolder(files))
        return error;
    if (const int error = makeFolder(info))
        return error;
    // The record is made first, exclusively: it takes the name.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QByteArray entry = candidateName(name, attempt);
        const QByteArray record = info + '/' + entry + ".trashinfo";
        const int recordFd =
            ::open(record.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (recordFd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        const QByteArray copy = files + '/' + entry;
        const int copyFd =
            ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (copyFd < 0) {
            const int error = errno;
            ::close(recordFd);
            ::unlink(record.constData());
            if (error == EEXIST)
                continue; // a copy without its record: not ours to touch
            return error;
        }
        const QByteArray text = "[Trash Info]\nPath=" + place.toPercentEncoding("/") +
                                "\nDeletionDate=" +
                                QDateTime::currentDateTime()
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                    .toLatin1() +
                                '\n';
        int error =
            writeAll(recordFd, text.constData(), text.size()) && ::fsync(recordFd) == 0 ? 0 : errno;
        if (!error && ::lseek(source, 0, SEEK_SET) != 0)
            error = errno;
        if (!error)
            error = copyBytes(source, copyFd, keepGoing);
        // As the file was: its permissions and times come back with it.
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        if (!error && (::fchmod(copyFd, old.st_mode & 0777) != 0 ||
                       ::futimens(copyFd, times) != 0 || ::fsync(copyFd) != 0))
            error = errno;
        ::close(copyFd);
        ::close(recordFd);
        if (error) {
            ::unlink(copy.constData());
            ::unlink(record.constData());
            return error;
        }
        syncFolder(files);
        syncFolder(info);
        return 0;
    }
    return EEXIST;
}

// $topdir/.Trash/$uid, where an administrator made $topdir/.Trash for
// every user: a folder, not a link, with the sticky bit. Empty otherwise.
QByteArray sharedTrash(const QByteArray& top) {
    const QByteArray shared = top + "/.Trash";
    struct stat st {};
    if (::lstat(shared.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISVTX))
        return {};
    return shared + '/' + QByteArray::number(::geteuid());
}

// Whether a trash folder on a disk, if there, is this user's own folder.
bool isOwnFolder(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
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

bool copyToTrash(const QString& path, const std::function<bool()>& keepGoing, QString* reason) {
    const auto fail = [reason](int error) {
        if (reason)
            *reason = systemReason(error);
        return false;
    };
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return fail(errno);
    const QByteArray place(resolved);
    std::free(resolved);
    const int source = ::open(place.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        return fail(errno);
    const auto closeSource = qScopeGuard([source] { ::close(source); });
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

    // Where each trash records the place: the home trash the whole path, a
    // disk's own the path from the disk's top, so the disk may move.
    QList<std::pair<QByteArray, QByteArray>> trashes;
    // The system's own disk is no volume of the user's: nothing is made at
    // its top.
    if (const QByteArray top = topOf(parentOf(place), old.st_dev);
        diskOf(home) != old.st_dev && top != "/") {
        const QByteArray fromTop = place.mid(top.size() + 1);
        if (const QByteArray shared = sharedTrash(top); !shared.isEmpty() && isOwnFolder(shared))
            trashes.append({shared, fromTop});
        const QByteArray own = top + "/.Trash-" + QByteArray::number(::geteuid());
        if (isOwnFolder(own))
            trashes.append({own, fromTop});
    }
    trashes.append({home, place});
    int error = ENOENT;
    for (const auto& [trash, recorded] : std::as_const(trashes)) {
        error = copyInto(trash, source, old, name, recorded, keepGoing);
        if (error == 0)
            return true;
        if (error == ECANCELED)
            break;
    }
    return fail(error);
}

} // namespace platform
