// The trash copy of a replaced file: another user on a disk everyone may
// write cannot take it, a long name still gets one, and it stays only with
// a save that replaced the file, never at the cost of the save.
#include "platform/files.h"
#include "platform/trash.h"
#include "support/require.h"
#include "support/written.h"
#include "ui/saving.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace platform;

namespace {

// Two users with no account, for a disk they share: no one logs in as them.
constexpr uid_t victim = 61001;
constexpr uid_t attacker = 61002;

void makeFolder(const QString& path, mode_t mode, uid_t owner) {
    const QByteArray p = QFile::encodeName(path);
    QCOMPARE(::mkdir(p.constData(), mode), 0);
    QCOMPARE(::chown(p.constData(), owner, owner), 0);
    QCOMPARE(::chmod(p.constData(), mode), 0);
}

uid_t ownerOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void becomeUser(uid_t user) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
        ::_exit(2);
}

} // namespace

class TestTrash : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QStringList mounted;

    bool mountTmpfs(const QString& folder, const QByteArray& options) {
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData()) != 0)
            return false;
        mounted.prepend(folder);
        return true;
    }
    // A disk of its own in a file, as a shared data disk is, open to all.
    QString mountVolume() {
        const QString image = dir->filePath("volume.img");
        const QString volume = dir->filePath("volume");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(64) << 20))
            return {};
        file.close();
        if (QProcess::execute("mkfs.ext4", {"-q", "-F", image}) != 0 || !QDir().mkpath(volume) ||
            QProcess::execute("mount", {"-o", "loop", image, volume}) != 0)
            return {};
        mounted.prepend(volume);
        if (::chmod(QFile::encodeName(volume).constData(), 01777) != 0)
            return {};
        return volume;
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->filePath("data")));
    }
    void cleanup() {
        for (const QString& folder : std::as_const(mounted))
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        mounted.clear();
        dir.reset();
    }

    // On a disk everyone may write, a user who made the shared `.Trash`
    // keeps exchanging the victim's folder in it with a link to a folder
    // of their own, or with such a folder, while the victim's saves put
    // copies in the trash. Every copy goes to a folder of the victim's,
    // none to the attacker's.
    void anotherUserCannotTakeTheCopy_data() {
        QTest::addColumn<bool>("link"); // the bait: a link to their folder, else the folder
        QTest::newRow("exchanged with a link to their folder") << true;
        QTest::newRow("exchanged with a folder of theirs") << false;
    }
    void anotherUserCannotTakeTheCopy() {
        QFETCH(bool, link);
        if (::geteuid() != 0)
            SKIP_UNLESS_REQUIRED("other users and a loop-mounted disk need root");
        const QString volume = mountVolume();
        if (volume.isEmpty())
            SKIP_UNLESS_REQUIRED("no loop-mounted ext4 disk here (mkfs.ext4, mount, /dev/loop*)");
        // The attacker's shared trash, the victim's folder in it, and the
        // attacker's folder open to the victim's writes, as bait.
        const QString shared = volume + "/.Trash";
        const QString mine = shared + '/' + QString::number(victim);
        const QString bait = shared + "/bait";
        const QString theirs = link ? volume + "/theirs" : bait;
        makeFolder(shared, 01777, attacker);
        makeFolder(mine, 0700, victim);
        makeFolder(theirs, 0777, attacker);
        makeFolder(theirs + "/files", 0777, attacker);
        makeFolder(theirs + "/info", 0777, attacker);
        if (link) {
            QCOMPARE(::symlink("../theirs", QFile::encodeName(bait).constData()), 0);
            QCOMPARE(::lchown(QFile::encodeName(bait).constData(), attacker, attacker), 0);
        }
        makeFolder(volume + "/work", 0700, victim);
        const QString path = volume + "/work/secret.txt";
        writeWhole(path, "the victim's words\n");
        QCOMPARE(::chown(QFile::encodeName(path).constData(), victim, victim), 0);
        makeFolder(dir->filePath("data"), 0700, victim);

        int stop[2], ready[2];
        QCOMPARE(::pipe2(stop, O_CLOEXEC), 0);
        QCOMPARE(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t swapper = ::fork();
        if (swapper == 0) {
            ::close(stop[1]);
            ::close(ready[0]);
            becomeUser(attacker);
            ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
            const QByteArray a = QFile::encodeName(mine), b = QFile::encodeName(bait);
            qint64 exchanges = 0, refused = 0;
            char c = 0;
            while (::read(stop[0], &c, 1) != 0) {
                if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(),
                                RENAME_EXCHANGE) != 0) {
                    if (exchanges == 0 && ++refused == 1000)
                        ::_exit(5); // the disk takes no exchange: nothing to test
                } else if (++exchanges == 1 && ::write(ready[1], "r", 1) != 1) {
                    ::_exit(3);
                }
            }
            ::_exit(::write(ready[1], &exchanges, sizeof exchanges) == sizeof exchanges ? 0 : 4);
        }
        ::close(stop[0]);
        ::close(ready[1]);
        // Stopped however the test ends.
        const auto stopSwapper = qScopeGuard([&] {
            if (stop[1] >= 0)
                ::close(stop[1]);
        });
        char c = 0;
        QCOMPARE(::read(ready[0], &c, 1), ssize_t(1)); // the exchanges have begun

        constexpr int Saves = 200;
        int results[2];
        QCOMPARE(::pipe(results), 0);
        const pid_t saver = ::fork();
        if (saver == 0) {
            ::close(results[0]);
            becomeUser(victim);
            int copies = 0;
            for (int i = 0; i < Saves; ++i)
                copies += bool(copyToTrash(path));
            ::_exit(::write(results[1], &copies, sizeof copies) == sizeof copies ? 0 : 1);
        }
        ::close(results[1]);
        int copies = -1;
        const bool heard = ::read(results[0], &copies, sizeof copies) == sizeof copies;
        ::close(results[0]);
        int status = 0;
        ::waitpid(saver, &status, 0);
        ::close(std::exchange(stop[1], -1));
        qint64 exchanges = 0;
        const bool counted = ::read(ready[0], &exchanges, sizeof exchanges) == sizeof exchanges;
        ::close(ready[0]);
        int swapperStatus = 0;
        ::waitpid(swapper, &swapperStatus, 0);
        QVERIFY(heard && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(counted && WIFEXITED(swapperStatus) && WEXITSTATUS(swapperStatus) == 0);
        qInfo("%lld exchanges while the copies were made", exchanges);

        // Every copy in the victim's own folders, and none anywhere else.
        QCOMPARE(copies, Saves);
        int found = 0;
        QStringList stolen;
        for (const QString& top : {volume, dir->filePath("data")}) {
            QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                if (file == path)
                    continue;
                bool victims = true;
                for (QString up = QFileInfo(file).path(); up.size() > top.size();
                     up = QFileInfo(up).path())
                    victims = victims && (ownerOf(up) == victim || up == shared);
                if (!victims)
                    stolen << file;
                else if (file.contains("/files/"))
                    ++found;
            }
        }
        QVERIFY2(stolen.isEmpty(), qPrintable(stolen.join(u'\n')));
        QCOMPARE(found, Saves);
        // The attacker's folder (or the link to it) may have ended under
        // the victim's name.
        const QString theirsNow = ownerOf(mine) == attacker ? mine : theirs;
        QCOMPARE(entries(theirsNow + "/files"), QStringList());
        QCOMPARE(entries(theirsNow + "/info"), QStringList());
    }

    // The freedesktop.org trash layout refuses a trash folder others may
    // write: the copy goes to the next trash instead.
    void aTrashFolderOthersMayWriteIsRefused_data() {
        QTest::addColumn<QString>("open");    // the folder left open to everyone
        QTest::addColumn<QString>("instead"); // where the copy goes
        const QString uid = QString::number(::geteuid());
        QTest::newRow("the shared trash's folder of the user")
            << ".Trash/" + uid << ".Trash-" + uid;
        QTest::newRow("the user's own trash on the disk") << ".Trash-" + uid << "home";
        QTest::newRow("its files folder") << ".Trash-" + uid + "/files"
                                          << "home";
    }
    void aTrashFolderOthersMayWriteIsRefused() {
        QFETCH(QString, open);
        QFETCH(QString, instead);
        if (::geteuid() != 0)
            SKIP_UNLESS_REQUIRED("mounting a disk needs root");
        const QString top = dir->filePath("top");
        QVERIFY(QDir().mkpath(top));
        QVERIFY2(mountTmpfs(top, "size=1m,mode=0755"), "no tmpfs here");
        if (open.startsWith(".Trash/"))
            makeFolder(top + "/.Trash", 01777, 0);
        QVERIFY(QDir().mkpath(top + '/' + open));
        QCOMPARE(::chmod(QFile::encodeName(top + '/' + open).constData(), 0777), 0);
        const QString path = top + "/old.txt";
        writeWhole(path, "old words\n");
        QString reason;
        QVERIFY2(copyToTrash(path, {}, &reason), qPrintable(reason));
        const QString folder =
            instead == "home" ? dir->filePath("data/Trash") : top + '/' + instead;
        QCOMPARE(contents(folder + "/files/old.txt"), QByteArray("old words\n"));
        QVERIFY(!QFile::exists(top + '/' + open + "/files/old.txt"));
        QVERIFY(!QFile::exists(top + '/' + open + "/old.txt"));
    }

    // A name too long to have a record beside it (255 bytes at most) still
    // gets a copy, under a shorter name; the record keeps the whole path.
    void aLongNameGetsACopy_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("a short name") << QStringLiteral("report.txt");
        QTest::newRow("246 bytes") << QString(242, u'a') + ".txt";
        QTest::newRow("85 CJK characters") << QString(85, QChar(0x6F22));
        QTest::newRow("81 CJK characters and an ending") << QString(81, QChar(0x6F22)) + ".rtf";
        QTest::newRow("255 bytes") << QString(255, u'b');
    }
    void aLongNameGetsACopy() {
        QFETCH(QString, name);
        const QString path = dir->filePath(name);
        const QString trash = dir->filePath("data/Trash");
        // Two saves over it: two copies, each with its record.
        for (const QByteArray& old : {QByteArray("first old words\n"), QByteArray("second\n")}) {
            writeWhole(path, old);
            QString reason;
            QVERIFY2(copyToTrash(path, {}, &reason), qPrintable(reason));
        }
        const QStringList records = entries(trash + "/info");
        QCOMPARE(records.size(), 2);
        QSet<QByteArray> copies;
        for (const QString& record : records) {
            const QByteArray encoded = QFile::encodeName(record);
            QVERIFY(encoded.endsWith(".trashinfo"));
            const QByteArray entry = encoded.chopped(qsizetype(sizeof ".trashinfo" - 1));
            // A name that still reads, cut between characters.
            QCOMPARE(QString::fromUtf8(entry).toUtf8(), entry);
            QVERIFY(!QString::fromUtf8(entry).contains(QChar::ReplacementCharacter));
            const QByteArray info = contents(trash + "/info/" + record);
            QVERIFY2(
                info.startsWith(
                    "[Trash Info]\nPath=" +
                    QFile::encodeName(QFileInfo(path).canonicalFilePath()).toPercentEncoding("/") +
                    "\nDeletionDate="),
                info);
            copies << contents(trash + "/files/" + QFile::decodeName(entry));
        }
        QCOMPARE(copies, (QSet<QByteArray>{"first old words\n", "second\n"}));
        if (QFile::encodeName(name).size() < 200)
            QVERIFY(entries(trash + "/files").contains(name)); // its own name where it fits
    }

    // The copy stays with a save that replaced the file; a save that
    // leaves the file as it was takes it out again; on a disk too full for
    // both, the save wins and the file ends as the new one, whole.
    void theCopyStaysOnlyWithTheSave_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("newSize");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("kept"); // the copy in the trash
        QTest::newRow("saved") << "roomy" << 300'000 << true << true;
        QTest::newRow("cancelled while writing") << "cancel" << 300'000 << false << false;
        QTest::newRow("a disk too full for the copy and the new file")
            << "small disk" << 400'000 << true << false;
        QTest::newRow("a disk too full for the new file alone")
            << "small disk" << 2'000'000 << false << false;
    }
    void theCopyStaysOnlyWithTheSave() {
        QFETCH(QString, way);
        QFETCH(int, newSize);
        QFETCH(bool, saved);
        QFETCH(bool, kept);
        QString top = dir->filePath("top");
        QVERIFY(QDir().mkpath(top));
        if (way == "small disk") {
            if (::geteuid() != 0)
                SKIP_UNLESS_REQUIRED("mounting a small disk needs root");
            QVERIFY2(mountTmpfs(top, "size=1m,mode=0755"), "no tmpfs here");
        }
        const QString path = top + "/picture.png";
        const QByteArray old(400'000, 'o');
        const QByteArray now(newSize, 'n');
        writeWhole(path, old);
        WindowTask::Progress progress;
        SaveOutcome outcome;
        saveOnWorker(
            path, {}, progress,
            [&] {
                return replaceFile(path, [&](QIODevice& device) {
                    if (way == "cancel") {
                        device.write(now.left(1000));
                        progress.cancelled = true; // as Cancel does on the way
                        return false;
                    }
                    return device.write(now) == now.size();
                });
            },
            &outcome);
        QCOMPARE(outcome.saved, saved);
        QCOMPARE(contents(path), saved ? now : old);
        QStringList copies, records;
        for (const QString& trash :
             {dir->filePath("data/Trash"), top + "/.Trash-" + QString::number(::geteuid())}) {
            copies += entries(trash + "/files");
            records += entries(trash + "/info");
        }
        QCOMPARE(copies, kept ? QStringList{"picture.png"} : QStringList());
        QCOMPARE(records, kept ? QStringList{"picture.png.trashinfo"} : QStringList());
    }
};

QTEST_MAIN(TestTrash)
#include "tst_trash.moc"
