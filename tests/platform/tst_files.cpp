// Nothing lost: the RTF save, the bitmap save and the notes append, each
// against every kind of thing a path can name (links, hard links, files of
// other users and groups, FIFOs, folders, devices) and against real
// failures (a full disk, a read-only disk, a folder that refuses new
// files); then what a save leaves behind, what it syncs, and two suites
// appending to one file at once.
#include "formats/pictures.h"
#include "platform/files.h"
#include "platform/trash.h"
#include "support/noteentries.h"
#include "support/require.h"
#include "support/written.h"
#include "ui/richtextbox.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t users = 100;
const QByteArray oldBytes("the earlier content, which must survive\n");

// Every file and folder synced in this process, in order: whether a save
// is on the disk before it says so can only be seen by what it asks.
std::mutex syncedLock;
QList<std::pair<dev_t, ino_t>> synced;

} // namespace

extern "C" int fsync(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        const std::lock_guard lock(syncedLock);
        synced.append({st.st_dev, st.st_ino});
    }
    return int(::syscall(SYS_fsync, fd));
}

namespace {

struct stat statOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

QString linkTarget(const QString& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

QStringList listing(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void set(const QString& path, mode_t mode, uid_t owner, gid_t group) {
    const QByteArray p = QFile::encodeName(path);
    QCOMPARE(::chown(p.constData(), owner, group), 0);
    QCOMPARE(::chmod(p.constData(), mode), 0);
}

// Who runs a write: the test's own user, or another with these groups.
struct User {
    std::optional<uid_t> uid;
    QList<gid_t> groups = {};
};

struct Outcome {
    bool finished = false; // not killed for hanging, as a frozen window would
    bool written = false;
    QString reason;
};

// Runs `write` in a child process as `user` (the tests run as root in CI,
// and root writes anywhere). A child still busy after 30 s is killed.
Outcome runAs(const User& user, const std::function<bool(QString*)>& write) {
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        ::alarm(30);
        if (user.uid) {
            const gid_t gid = *user.uid;
            if (::setgroups(size_t(user.groups.size()), user.groups.constData()) != 0 ||
                ::setgid(gid) != 0 || ::setuid(*user.uid) != 0)
                ::_exit(2);
        }
        QString reason;
        const bool written = write(&reason);
        const QByteArray message = (written ? "1" : "0") + reason.toUtf8();
        ::_exit(::write(pipe[1], message.constData(), size_t(message.size())) < 0 ? 3 : 0);
    }
    ::close(pipe[1]);
    QByteArray message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            message.append(buffer, n);
        else if (errno != EINTR)
            break;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome outcome;
    outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.written = message.startsWith('1');
    outcome.reason = QString::fromUtf8(message.mid(1));
    return outcome;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QStringList mounted;
    mode_t savedMask = 0;

    static RichTextBox& box() {
        static RichTextBox b;
        if (b.document()->isEmpty())
            b.setPlainText(QString(300'000, u'x'));
        return b;
    }
    static QImage picture() {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }
    static QByteArray appended() { return QByteArray(300'000, 'n'); }

    // The three ways the suite writes a file, each with content large
    // enough to overflow a small disk.
    static bool write(const QString& operation, const QString& path, QString* reason) {
        if (operation == "rtf")
            return wrote(replaceFile(path, box().toRtf()), reason);
        if (operation == "bmp")
            return wrote(SavePicture(picture(), path), reason);
        return wrote(appendFile(path, appended()), reason);
    }
    // What each leaves in a file that held `before`: the box's RTF, the
    // picture as a bitmap, or the earlier content and the entry.
    static QByteArray written(const QString& operation, const QByteArray& before) {
        if (operation == "rtf")
            return box().toRtf();
        if (operation == "bmp") {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QImageWriter(&buffer, "bmp").write(picture());
            return buffer.data();
        }
        return before + appended();
    }

    bool mount(const QString& folder, const QByteArray& options) {
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData()) != 0)
            return false;
        mounted.prepend(folder);
        return true;
    }

private slots:
    void initTestCase() {
        std::signal(SIGXFSZ, SIG_IGN);
        box();
    }
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        // Other users must reach the folders inside.
        QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
        savedMask = ::umask(027);
    }
    void cleanup() {
        ::umask(savedMask);
        for (const QString& folder : std::as_const(mounted))
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        mounted.clear();
        dir.reset();
    }

    void nothingLost_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replaced"); // false: refused, the old content whole
        QTest::addColumn<QString>("reason");
        const QString denied = "Permission denied";
        const QString notAFile = "Not a regular file";
        const QString full = "No space left on device";
        for (const char* operation : {"rtf", "bmp", "append"}) {
            const bool append = QByteArray(operation) == "append";
            const auto row = [&](const char* kind, bool replaced, const QString& reason) {
                QTest::addRow("%s, %s", operation, kind) << operation << kind << replaced << reason;
            };
            row("regular file", true, {});
            row("missing file", true, {});
            row("symlink to a file", true, {});
            row("symlink to a hard-linked file", true, {}); // written in place, through the link
            row("chain of symlinks", true, {});
            row("dangling symlink", true, {});
            row("second hard link", true, {});
            row("read-only file", false, denied);
            // Appending needs no read; a rewrite in place must read first.
            row("unreadable but writable", append, append ? QString() : denied);
            row("other owner", true, {});
            row("other group, ours too", true, {});
            row("other group, not ours", true, {});
            row("FIFO", false, notAFile);
            row("folder", false, "Is a directory");
            row("symlink to /dev/full", false, notAFile);
            row("read-only mount", false, "Read-only file system");
            row("full disk", false, full);
            row("second hard link on a full disk", false, full);
            row("folder refuses new files", true, {});
        }
    }

    void nothingLost() {
        QFETCH(QString, operation);
        QFETCH(QString, kind);
        QFETCH(bool, replaced);
        QFETCH(QString, reason);
        const bool root = ::geteuid() == 0;
        const QStringList needRoot = {"unreadable but writable",
                                      "other owner",
                                      "other group, ours too",
                                      "other group, not ours",
                                      "read-only mount",
                                      "full disk",
                                      "second hard link on a full disk",
                                      "folder refuses new files"};
        if (needRoot.contains(kind) && !root)
            SKIP_UNLESS_REQUIRED("other users, groups and mounts need root");

        const QString folder = dir->filePath("work");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        if (kind.contains("full disk"))
            QVERIFY2(mount(folder, "size=128k,mode=0755"), "no tmpfs here");
        if (kind == "read-only mount")
            QVERIFY2(mount(folder, "size=1m,mode=0755"), "no tmpfs here");
        const QString path = folder + "/target";
        QString real = path; // the file the path names, through links
        User user;           // this process's own
        const bool hardLinked =
            kind.startsWith("second hard link") || kind == "symlink to a hard-linked file";
        if (kind == "symlink to a file" || kind == "symlink to a hard-linked file" ||
            kind == "dangling symlink") {
            real = folder + "/real";
            QVERIFY(QFile::link("real", path));
        } else if (kind == "chain of symlinks") {
            real = folder + "/real";
            QVERIFY(QFile::link("middle", path));
            QVERIFY(QFile::link(real, folder + "/middle"));
        } else if (kind == "FIFO") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "symlink to /dev/full") {
            if (!QFile::exists("/dev/full"))
                SKIP_UNLESS_REQUIRED("no /dev/full here");
            QVERIFY(QFile::link("/dev/full", path));
            real = "/dev/full";
        }
        const bool startsAsFile = kind != "missing file" && kind != "dangling symlink" &&
                                  kind != "FIFO" && kind != "folder" &&
                                  kind != "symlink to /dev/full";
        if (startsAsFile) {
            writeWhole(real, oldBytes);
            QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0604), 0);
        }
        if (hardLinked)
            QCOMPARE(::link(QFile::encodeName(real).constData(),
                            QFile::encodeName(folder + "/other name").constData()),
                     0);
        if (kind == "read-only file") {
            // Root writes any file; as root the test writes as nobody.
            if (root) {
                set(folder, 0755, nobody, nobody);
                set(path, 0444, nobody, nobody);
                user.uid = nobody;
            } else {
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
            }
        } else if (kind == "unreadable but writable") {
            set(path, 0602, 0, 0);
            user.uid = nobody;
        } else if (kind == "other owner") {
            set(path, 0644, nobody, nobody);
        } else if (kind.startsWith("other group")) {
            set(folder, 0755, nobody, nobody);
            set(path, 0664, nobody, users);
            user.uid = nobody;
            if (kind == "other group, ours too")
                user.groups = {users};
        } else if (kind == "folder refuses new files") {
            set(folder, 0755, 0, 0);
            set(path, 0644, nobody, nobody);
            user.uid = nobody;
        } else if (kind == "read-only mount") {
            QCOMPARE(::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                             MS_REMOUNT | MS_RDONLY, nullptr),
                     0);
        }

        const struct stat before = statOf(real);
        const QString linkBefore = linkTarget(path);
        const QString middleBefore = linkTarget(folder + "/middle");
        const QStringList namesBefore = listing(folder);

        const Outcome outcome = runAs(user, [&](QString* r) { return write(operation, path, r); });

        QVERIFY2(outcome.finished, "the write hung or could not run");
        QCOMPARE(outcome.written, replaced);
        QVERIFY2(replaced ? outcome.reason.isEmpty() : outcome.reason.contains(reason),
                 qPrintable(outcome.reason));
        // The links point where they did.
        QCOMPARE(linkTarget(path), linkBefore);
        QCOMPARE(linkTarget(folder + "/middle"), middleBefore);
        const struct stat after = statOf(real);
        if (!startsAsFile) {
            if (replaced) { // created through the link or at the path
                QCOMPARE(contents(real), written(operation, {}));
                QCOMPARE(after.st_mode, mode_t(S_IFREG | 0640)); // as the umask says
                QCOMPARE(after.st_uid, ::geteuid());
                QCOMPARE(after.st_gid, ::getegid());
                QCOMPARE(after.st_nlink, nlink_t(1));
                QStringList names = namesBefore + QStringList{QFileInfo(real).fileName()};
                names.removeDuplicates();
                names.sort();
                QCOMPARE(listing(folder), names);
            } else { // still what it was
                QCOMPARE(after.st_mode, before.st_mode);
                QCOMPARE(after.st_rdev, before.st_rdev);
                QCOMPARE(after.st_ino, before.st_ino);
                QCOMPARE(listing(folder), namesBefore);
            }
            return;
        }
        QCOMPARE(contents(real), replaced ? written(operation, oldBytes) : oldBytes);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_nlink, before.st_nlink);
        // No temporary, copy or journal left beside it.
        QCOMPARE(listing(folder), namesBefore);
        // Other names see the new content: it is the same file.
        const bool mustKeepFile = !replaced || operation == "append" || hardLinked ||
                                  kind == "other owner" || kind == "other group, not ours" ||
                                  kind == "folder refuses new files";
        if (mustKeepFile)
            QCOMPARE(after.st_ino, before.st_ino);
        if (hardLinked)
            QCOMPARE(contents(folder + "/other name"), contents(real));
    }

    void replacedFileKeepsItsPermissions() {
        const QString path = dir->filePath("private.rtf");
        QString reason;
        QVERIFY2(wrote(replaceFile(path, QByteArray("first")), &reason), qPrintable(reason));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY2(wrote(replaceFile(path, QByteArray("second")), &reason), qPrintable(reason));
        QCOMPARE(contents(path), QByteArray("second"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    // Only a temporary of this very file that a killed save left goes: not
    // one a running save holds, another user's, another file's, nor any
    // name that merely looks like one.
    void staleTemporariesAreCleared_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left by a killed save") << ".doc.rtf.Ab3dE9"
                                               << "file" << true;
        QTest::newRow("held by a running save") << ".doc.rtf.Zz9Zz9"
                                                << "locked" << false;
        QTest::newRow("another user's") << ".doc.rtf.Qq1Qq1"
                                        << "nobody's" << false;
        QTest::newRow("a symbolic link") << ".doc.rtf.Ab3dE9"
                                         << "link" << false;
        QTest::newRow("a folder") << ".doc.rtf.Ab3dE9"
                                  << "folder" << false;
        QTest::newRow("five letters") << ".doc.rtf.Ab3dE"
                                      << "file" << false;
        QTest::newRow("seven letters") << ".doc.rtf.Ab3dE9x"
                                       << "file" << false;
        QTest::newRow("not a letter") << ".doc.rtf.Ab-dE9"
                                      << "file" << false;
        QTest::newRow("not hidden") << "doc.rtf.Ab3dE9"
                                    << "file" << false;
        QTest::newRow("another file's") << ".do.rtf.Ab3dE9"
                                        << "file" << false;
    }
    void staleTemporariesAreCleared() {
        QFETCH(QString, name);
        QFETCH(QString, what);
        QFETCH(bool, removed);
        if (what == "nobody's" && ::geteuid() != 0)
            SKIP_UNLESS_REQUIRED("another user's file needs root");
        const QString path = dir->filePath("doc.rtf");
        const QString other = dir->filePath(name);
        writeWhole(path, oldBytes);
        int held = -1;
        if (what == "link") {
            writeWhole(dir->filePath("kept"), oldBytes);
            QVERIFY(QFile::link("kept", other));
        } else if (what == "folder") {
            QVERIFY(QDir().mkdir(other));
        } else {
            writeWhole(other, oldBytes);
        }
        if (what == "locked") {
            held = ::open(QFile::encodeName(other).constData(), O_RDONLY);
            QCOMPARE(::flock(held, LOCK_EX), 0);
        }
        if (what == "nobody's")
            set(other, 0600, nobody, nobody);

        QString reason;
        QVERIFY2(wrote(replaceFile(path, QByteArray("new")), &reason), qPrintable(reason));
        if (held >= 0)
            ::close(held);
        QCOMPARE(contents(path), QByteArray("new"));
        QCOMPARE(statOf(other).st_mode == 0, removed);
        if (what == "link")
            QCOMPARE(contents(dir->filePath("kept")), oldBytes);
    }

    // A save says it is done only once the disk has it: the new file, and
    // for a rename the folder after it; an append, the notes file.
    void syncedBeforeDone_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("rename") << "rename";
        QTest::newRow("in place") << "in place";
        QTest::newRow("append") << "append";
    }
    void syncedBeforeDone() {
        QFETCH(QString, way);
        const QString path = dir->filePath("doc");
        writeWhole(path, oldBytes);
        if (way == "in place")
            QCOMPARE(::link(QFile::encodeName(path).constData(),
                            QFile::encodeName(dir->filePath("other name")).constData()),
                     0);
        {
            const std::lock_guard lock(syncedLock);
            synced.clear();
        }
        QString reason;
        const bool done = wrote(way == "append" ? appendFile(path, "entry\r\n")
                                                : replaceFile(path, QByteArray("new")),
                                &reason);
        QVERIFY2(done, qPrintable(reason));
        const struct stat file = statOf(path);
        const struct stat folder = statOf(dir->path());
        const std::lock_guard lock(syncedLock);
        const qsizetype fileSynced = synced.indexOf({file.st_dev, file.st_ino});
        QVERIFY(fileSynced >= 0);
        if (way == "rename")
            QVERIFY(synced.indexOf({folder.st_dev, folder.st_ino}, fileSynced) > fileSynced);
    }

    // Reading the mask by setting it changes it for every thread for a
    // moment: a file created then by another thread would get 0666. In
    // memory where there is such a disk, for the more saves the better.
    void otherThreadsKeepTheirMask() {
        ::umask(022);
        QTemporaryDir memory(QStringLiteral("/dev/shm/tst_files-XXXXXX"));
        const QTemporaryDir& folder = memory.isValid() ? memory : *dir;
        std::atomic<bool> done = false;
        std::atomic<int> wrong = 0;
        std::atomic<int> created = 0;
        const QByteArray probe = QFile::encodeName(folder.filePath("probe"));
        std::thread creator([&] {
            while (!done) {
                const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                struct stat st {};
                if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0644)
                    ++wrong;
                ::close(fd);
                ::unlink(probe.constData());
                ++created;
            }
        });
        QElapsedTimer timer;
        timer.start();
        QString reason;
        int saves = 0;
        for (; timer.elapsed() < 3000 && wrong == 0; ++saves) {
            const QString path = folder.filePath(QString("new %1").arg(saves % 50));
            QFile::remove(path);
            QVERIFY2(wrote(replaceFile(path, QByteArray("x")), &reason), qPrintable(reason));
            QCOMPARE(statOf(path).st_mode & 0777, mode_t(0644));
        }
        done = true;
        creator.join();
        QVERIFY2(wrong == 0, qPrintable(QString("%1 of %2 files created during %3 saves had mode "
                                                "0666")
                                            .arg(wrong)
                                            .arg(created)
                                            .arg(saves)));
    }

    // Suite A's append fails half-way (its file-size limit) and waits
    // before cutting it back; suite B appends meanwhile. B's entry stays.
    void failedAppendKeepsAnotherSuitesEntry() {
        const QString path = dir->filePath("Orq Notes.txt");
        const QByteArray first = noteEntry(1, 100);
        writeWhole(path, first);
        int pause[2], go[2];
        QCOMPARE(::pipe(pause), 0);
        QCOMPARE(::pipe(go), 0);
        static int pauseFd, goFd; // for the signal handler
        pauseFd = pause[1];
        goFd = go[0];
        const pid_t a = ::fork();
        if (a == 0) {
            // SIGXFSZ comes with the write that fails, before the cut.
            struct sigaction waitForGo {};
            waitForGo.sa_handler = [](int) {
                char c = 0;
                if (::write(pauseFd, &c, 1) == 1)
                    while (::read(goFd, &c, 1) < 0 && errno == EINTR) {
                    }
            };
            ::sigaction(SIGXFSZ, &waitForGo, nullptr);
            const rlimit limit{rlim_t(first.size() + 50'000), RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            QString reason;
            ::_exit(wrote(appendFile(path, noteEntry(2, 100'000)), &reason) ? 1 : 0);
        }
        char c = 0;
        QCOMPARE(::read(pause[0], &c, 1), ssize_t(1));
        const pid_t b = ::fork();
        if (b == 0) {
            QString reason;
            ::_exit(wrote(appendFile(path, noteEntry(3, 100)), &reason) ? 0 : 1);
        }
        QTest::qWait(300); // B appends now, or waits for A
        QCOMPARE(::write(go[1], "g", 1), ssize_t(1));
        int status = 0;
        QCOMPARE(::waitpid(a, &status, 0), a);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "A's append did not fail");
        QCOMPARE(::waitpid(b, &status, 0), b);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "B's append failed");
        for (int fd : {pause[0], pause[1], go[0], go[1]})
            ::close(fd);
        QCOMPARE(contents(path), first + noteEntry(3, 100));
    }

    // Two suites appending at once: every entry reported as added is in
    // the file once and whole, and the failed ones are not, also where the
    // disk fills up on the way.
    // Another suite that holds the notes file and never lets go (stopped in
    // a debugger, say) costs an append a few seconds and a message, not
    // the window.
    void appendWaitsForAStuckHolderOnlyAWhile() {
        const QString path = dir->filePath("Orq Notes.txt");
        QString reason;
        QVERIFY(wrote(appendFile(path, "first\r\n"), &reason));
        const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!wrote(appendFile(path, "second\r\n"), &reason));
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(EWOULDBLOCK)));
        ::close(holder);
        QVERIFY(wrote(appendFile(path, "third\r\n"), &reason));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("first\r\nthird\r\n"));
    }

    void twoSuitesAppendAtOnce_data() {
        QTest::addColumn<bool>("nearlyFull");
        QTest::newRow("roomy disk") << false;
        QTest::newRow("nearly full disk") << true;
    }
    void twoSuitesAppendAtOnce() {
        QFETCH(bool, nearlyFull);
        QString folder = dir->path();
        if (nearlyFull) {
            if (::geteuid() != 0)
                SKIP_UNLESS_REQUIRED("mounting a small disk needs root");
            folder = dir->filePath("disk");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY2(mount(folder, "size=1m,mode=0755"), "no tmpfs here");
            writeWhole(folder + "/filler", QByteArray(700'000, 'f'));
        }
        const QString path = folder + "/Orq Notes.txt";
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QList<int> added;
        int failed = 0;
        QList<int> pipes;
        QList<pid_t> children;
        for (int suite = 0; suite < 2; ++suite) {
            int p[2];
            QCOMPARE(::pipe(p), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(p[0]);
                QRandomGenerator random(seed + suite);
                for (int i = 0; i < 60; ++i) {
                    const int id = suite * 1000 + i;
                    // 100 bytes to 64 KiB, most of them small.
                    const int size = 100 << random.bounded(10);
                    QString reason;
                    const int report =
                        wrote(appendFile(path, noteEntry(id, size)), &reason) ? id : -1 - id;
                    if (::write(p[1], &report, sizeof report) != sizeof report)
                        ::_exit(1);
                }
                ::_exit(0);
            }
            ::close(p[1]);
            pipes << p[0];
            children << child;
        }
        for (int fd : pipes) {
            int report = 0;
            while (::read(fd, &report, sizeof report) == sizeof report)
                report >= 0 ? void(added << report) : void(++failed);
            ::close(fd);
        }
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        QCOMPARE(added.size() + failed, 120);
        if (nearlyFull)
            QVERIFY2(failed > 0, "the disk never filled up");
        const std::optional<QList<int>> found = noteEntries(contents(path));
        QVERIFY2(found, "part of an entry is in the file");
        QList<int> sortedFound = *found;
        std::sort(sortedFound.begin(), sortedFound.end());
        std::sort(added.begin(), added.end());
        QCOMPARE(sortedFound, added);
    }

    // A copy of a replaced file goes to the trash of the file's own disk,
    // where a file manager looks for it, and to the home trash for a file
    // on the home trash's disk or a disk that takes none.
    void copiesGoToTheTrashOfTheirDisk_data() {
        QTest::addColumn<QByteArray>("disk"); // a small disk's options, or none
        QTest::addColumn<QString>("shared");  // the administrator's .Trash there
        QTest::addColumn<QString>("trash");   // where the copy goes, from the top
        const QString own = QStringLiteral(".Trash-%1").arg(::geteuid());
        QTest::newRow("the home trash's disk") << QByteArray() << ""
                                               << "home";
        QTest::newRow("another disk: its own trash") << QByteArray("size=1m") << "" << own;
        QTest::newRow("another disk: the shared trash")
            << QByteArray("size=1m") << "sticky" << QStringLiteral(".Trash/%1").arg(::geteuid());
        QTest::newRow("another disk: a shared trash that is not sticky")
            << QByteArray("size=1m") << "not sticky" << own;
        QTest::newRow("another disk, too full: the home trash") << QByteArray("size=96k") << ""
                                                                << "home";
    }
    void copiesGoToTheTrashOfTheirDisk() {
        QFETCH(QByteArray, disk);
        QFETCH(QString, shared);
        QFETCH(QString, trash);
        const QString data = dir->filePath("data");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        const QString top = dir->filePath("top");
        QVERIFY(QDir().mkpath(top));
        if (!disk.isEmpty()) {
            if (::geteuid() != 0)
                SKIP_UNLESS_REQUIRED("mounting a small disk needs root");
            QVERIFY2(mount(top, disk + ",mode=0755"), "no tmpfs here");
        }
        QVERIFY(QDir().mkpath(top + "/sub"));
        if (!shared.isEmpty()) {
            const QByteArray folder = QFile::encodeName(top + "/.Trash");
            QCOMPARE(::mkdir(folder.constData(), 0700), 0);
            QCOMPARE(::chmod(folder.constData(), shared == "sticky" ? 01777 : 0777), 0);
        }
        const QString path = top + "/sub/old file.txt";
        const QByteArray old(60'000, 'o'); // two of them overflow the 96k disk
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        QString reason;
        QVERIFY2(copyToTrash(path, {}, &reason), qPrintable(reason));
        QCOMPARE(contents(path), old); // the file itself stays
        const QString place = QFileInfo(path).canonicalFilePath();
        const QString folder = trash == "home" ? data + "/Trash" : top + '/' + trash;
        const QString copy = folder + "/files/old file.txt";
        QCOMPARE(contents(copy), old);
        struct stat was {};
        struct stat kept {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &was), 0);
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &kept), 0);
        QCOMPARE(kept.st_mode & 0777, was.st_mode & 0777);
        QCOMPARE(kept.st_mtim.tv_sec, was.st_mtim.tv_sec);
        // The home trash has the whole path, a disk's own the path from its top.
        const QByteArray recorded =
            trash == "home"
                ? QFile::encodeName(QFileInfo(top).canonicalFilePath()) + "/sub/old%20file.txt"
                : QByteArray("sub/old%20file.txt");
        const QByteArray info = contents(folder + "/info/old file.txt.trashinfo");
        QVERIFY2(info.startsWith("[Trash Info]\nPath=" + recorded + "\nDeletionDate="), info);
        // A reader of the trash finds it, and where it came from.
        const QString lister = QStandardPaths::findExecutable("trash-list");
        if (lister.isEmpty())
            SKIP_UNLESS_REQUIRED("trash-cli is not installed");
        QProcess listing;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", data);
        listing.setProcessEnvironment(environment);
        listing.start(lister, {});
        QVERIFY(listing.waitForFinished(30000));
        const QString listed = QString::fromUtf8(listing.readAllStandardOutput());
        QVERIFY2(listed.contains(' ' + place + '\n'), qPrintable(listed));
    }

    void failureNamesPathAndReason() {
        QCOMPARE(
            fileFailure("The picture could not be saved as", "/tmp/a b.bmp", "Disk quota exceeded"),
            QStringLiteral("The picture could not be saved as \"/tmp/a b.bmp\": Disk quota "
                           "exceeded"));
    }
};

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
