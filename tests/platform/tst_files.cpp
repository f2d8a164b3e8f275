// Nothing lost: the RTF save, the bitmap save and the notes append, each
// against real failures (a full disk, a folder that refuses new files) and
// against files whose identity a rename would lose (a second hard link,
// another owner).
#include "platform/files.h"
#include "platform/pictures.h"
#include "platform/richtextbox.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr uid_t nobody = 65534;
const QByteArray oldBytes("the earlier content, which must survive\n");

struct Identity {
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    bool operator==(const Identity&) const = default;
};

Identity identity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_nlink, st.st_uid};
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `write` as the user `uid` in a child process (the test runs as root
// in CI, and root writes anywhere); returns whether it reported success.
bool runAs(uid_t uid, const std::function<bool()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(uid) == 0 && ::setuid(uid) == 0;
        ::_exit(dropped && write() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString mounted;

    // The three ways the suite writes a file, each with content large
    // enough to overflow a small disk.
    static bool write(const QString& operation, const QString& path, QString* reason) {
        if (operation == "rtf") {
            RichTextBox box;
            box.setPlainText(QString(300'000, u'x'));
            return box.SaveFile(path, reason);
        }
        if (operation == "bmp") {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(Qt::red);
            return SavePicture(image, path, reason);
        }
        return appendFile(path, QByteArray(300'000, 'n'), reason);
    }

private slots:
    void init() { dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        if (!mounted.isEmpty())
            ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
        mounted.clear();
        dir.reset();
    }

    void nothingLost_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("situation");
        for (const char* operation : {"rtf", "bmp", "append"})
            for (const char* situation :
                 {"full disk", "folder refuses new files", "second hard link", "other owner"})
                QTest::addRow("%s, %s", operation, situation) << operation << situation;
    }

    void nothingLost() {
        QFETCH(QString, operation);
        QFETCH(QString, situation);
        const bool root = ::geteuid() == 0;
        QString folder = dir->filePath("work");
        QVERIFY(QDir().mkpath(folder));
        if (situation == "full disk") {
            if (!root)
                QSKIP("mounting a small disk needs root");
            if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=128k") !=
                0)
                QSKIP("this machine does not let the test mount a tmpfs");
            mounted = folder;
        }
        const QString path = folder + "/target";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(oldBytes), oldBytes.size());
        }
        if (situation == "second hard link")
            QCOMPARE(::link(QFile::encodeName(path).constData(),
                            QFile::encodeName(dir->filePath("other name")).constData()),
                     0);
        if (situation == "other owner" || situation == "folder refuses new files") {
            if (!root)
                QSKIP("changing owners needs root");
            QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
        }
        const Identity before = identity(path);

        QString reason;
        bool written = false;
        if (situation == "folder refuses new files") // the folder is root's, the file nobody's
            written = runAs(nobody, [&] { return write(operation, path, &reason); });
        else
            written = write(operation, path, &reason);

        const QByteArray after = contents(path);
        if (situation == "full disk") {
            QVERIFY(!written);
            QVERIFY2(after.startsWith(oldBytes) && (operation == "append" || after == oldBytes),
                     qPrintable(QString::number(after.size())));
            if (operation == "append")
                QCOMPARE(after, oldBytes);
            QVERIFY2(reason.contains("No space left on device"), qPrintable(reason));
            return;
        }
        QVERIFY2(written, qPrintable(reason));
        QVERIFY(after.size() > 100'000);
        QCOMPARE(after.startsWith(oldBytes), operation == "append");
        // The same file, with its other names and its owner.
        QCOMPARE(identity(path), before);
        if (situation == "second hard link")
            QCOMPARE(contents(dir->filePath("other name")), after);
    }

    void replacedFileKeepsItsPermissions() {
        const QString path = dir->filePath("private.rtf");
        QString reason;
        QVERIFY2(replaceFile(path, QByteArray("first"), &reason), qPrintable(reason));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY2(replaceFile(path, QByteArray("second"), &reason), qPrintable(reason));
        QCOMPARE(contents(path), QByteArray("second"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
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
