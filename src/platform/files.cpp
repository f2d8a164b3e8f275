#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The writer gave up without a system error; it says why itself.
constexpr int WriterFailed = -1;

QString systemReason(int error) {
    return error == WriterFailed ? QString() : QString::fromLocal8Bit(std::strerror(error));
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

// The rename would give the path a new file: other names of the old one
// would keep the old bytes, and its owner would change.
bool mustKeepIdentity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return st.st_nlink > 1 || st.st_uid != ::geteuid();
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

// Writes through `write` to `fd` and syncs it; the error, or 0.
int writeAndSync(int fd, const std::function<bool(QIODevice&)>& write) {
    FdDevice device(fd);
    const bool written = write(device);
    int error = device.error();
    if (!written && !error)
        error = WriterFailed;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    return error;
}

bool writeInPlace(const QString& path, const std::function<bool(QIODevice&)>& write,
                  QString* reason) {
    QFile old(path);
    QByteArray before;
    if (old.open(QIODevice::ReadOnly)) {
        before = old.readAll();
        old.close();
    }
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = systemReason(errno);
        return false;
    }
    const int error = ::ftruncate(fd, 0) != 0 ? errno : writeAndSync(fd, write);
    if (error) {
        *reason = systemReason(error);
        const bool restored = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 &&
                              writeAll(fd, before.constData(), before.size()) && ::fsync(fd) == 0;
        // A writer that gave up by itself says why; the state of the file is
        // worth saying only where it is not what it was.
        if (!restored)
            *reason += QStringLiteral(" (the file is incomplete)");
        else if (error != WriterFailed)
            *reason += QStringLiteral(" (the file keeps its earlier content)");
    }
    if (::close(fd) != 0 && !error) {
        *reason = systemReason(errno);
        return false;
    }
    return !error;
}

} // namespace

bool replaceFile(const QString& path, const std::function<bool(QIODevice&)>& write,
                 QString* reason) {
    if (mustKeepIdentity(path))
        return writeInPlace(path, write, reason);

    const QFileInfo target(path);
    QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".") + target.fileName() +
                                                           QStringLiteral(".XXXXXX")));
    if (!temporary.open()) {
        const int error = errno;
        // A folder that takes no new files can still hold a writable file.
        if (target.exists() && QFileInfo(path).isWritable())
            return writeInPlace(path, write, reason);
        *reason = error ? systemReason(error) : temporary.errorString();
        return false;
    }
    int error = writeAndSync(temporary.handle(), write);
    if (!error) {
        // The new file gets the old one's permissions, or the usual ones.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st {};
        const mode_t mode = ::stat(QFile::encodeName(path).constData(), &st) == 0
                                ? (st.st_mode & 07777)
                                : (0666 & ~mask);
        ::fchmod(temporary.handle(), mode);
        if (::rename(QFile::encodeName(temporary.fileName()).constData(),
                     QFile::encodeName(path).constData()) != 0)
            error = errno;
        else
            temporary.setAutoRemove(false);
    }
    if (error) {
        *reason = systemReason(error);
        return false;
    }
    return true;
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* reason) {
    return replaceFile(
        path, [&bytes](QIODevice& device) { return device.write(bytes) == bytes.size(); }, reason);
}

bool appendFile(const QString& path, const QByteArray& bytes, QString* reason) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = systemReason(errno);
        return false;
    }
    struct stat st {};
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    int error = writeAll(fd, bytes.constData(), bytes.size()) ? 0 : errno;
    // Whatever part of the entry got in is taken out again; a device such
    // as a terminal keeps nothing to cut.
    const bool cutBack =
        !error || !S_ISREG(st.st_mode) || (before >= 0 && ::ftruncate(fd, before) == 0);
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error) {
        *reason = systemReason(error);
        if (!cutBack)
            *reason += QStringLiteral(" (part of the entry may be in the file)");
        return false;
    }
    return true;
}

QString fileFailure(const QString& what, const QString& path, const QString& reason) {
    return QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(path), reason);
}

} // namespace platform
