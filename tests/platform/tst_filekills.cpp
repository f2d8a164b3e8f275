// Saves and appends killed at random moments. Once the next opening has
// done its part, a saved file is its old content or its new one, whole,
// with its other names and inode where it is written in place; a note is in
// the notes file whole or not at all; and a temporary a kill leaves goes at
// the next save of that file. The moments come from fixed seeds and one
// fresh seed, printed.
#include "formats/pictures.h"
#include "platform/files.h"
#include "platform/trash.h"
#include "support/noteentries.h"
#include "support/written.h"
#include "ui/richtextbox.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <ctime>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr int Trials = 20; // a row; three seeds make 60 of each kind

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Names in the folder of `path` that a save of it may leave: its
// temporaries and the copy of its old bytes.
QStringList leftBeside(const QString& path) {
    const QFileInfo info(path);
    return info.dir().entryList({"." + info.fileName() + ".*"}, QDir::Files | QDir::Hidden);
}

void sleepMicroseconds(qint64 us) {
    timespec t{time_t(us / 1'000'000), long(us % 1'000'000) * 1000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// A child process running some work. The parent hears when the work
// begins and when it has ended well, so that timings and kills leave out
// the starting and ending of a process.
struct Child {
    pid_t pid = -1;
    int events = -1;

    // Returns once the work has begun.
    explicit Child(const std::function<bool()>& work) {
        int p[2];
        if (::pipe(p) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            const bool began = ::write(p[1], "b", 1) == 1;
            const bool done = began && work();
            ::_exit(done && ::write(p[1], "e", 1) == 1 ? 0 : 1);
        }
        ::close(p[1]);
        events = p[0];
        char c = 0;
        if (::read(events, &c, 1) != 1)
            events = -1;
    }
    // Whether the work ended well.
    bool finished() {
        char c = 0;
        const bool ended = ::read(events, &c, 1) == 1 && c == 'e';
        int status = 0;
        ::waitpid(pid, &status, 0);
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void kill() {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ~Child() {
        if (events >= 0)
            ::close(events);
    }
};

QByteArray bitmapBytes(const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(image);
    return buffer.data();
}

QImage picture(int width, int height, int shade) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x + shade) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF);
    }
    return image;
}

// A document of `lines` numbered lines, as the rich text box writes it.
QByteArray document(int lines, const QString& word) {
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QString("%1 %2 %3\n").arg(i).arg(word).arg(QString(40, u'x'));
    RichTextBox box;
    box.setPlainText(text);
    return box.toRtf();
}

// While set, unnamed files are refused, as on a disk that cannot hold them.
std::atomic<bool> noUnnamedFiles{false};

} // namespace

// Every openat of this process passes here, so that a test can take away
// unnamed files; the rest goes to the system as it came.
extern "C" int openat(int at, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return int(::syscall(SYS_openat, at, path, flags, mode));
}

class TestFileKills : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<QTemporaryDir> shared; // in memory, without root
    QString folder;
    bool inMemory = true;
    QList<quint32> seeds;
    QByteArray rtfOld, rtfNew;
    QImage bmpOld, bmpNew;
    QByteArray bmpOldBytes, bmpNewBytes;
    QMap<QString, std::pair<int, int>> outcomes; // old and new, by kind and way
    int tornPutBack = 0;                         // in-place saves killed half-way, then put back
    int tornCut = 0;                             // appends killed half-way, then cut back
    int appendTrials = 0;

private slots:
    void initTestCase() {
        // Saves in memory are quick, so that many fit in a minute; the file
        // system still has hard links, renames and locks.
        folder = dir.filePath("disk");
        QVERIFY(QDir().mkpath(folder));
        if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                                        "size=96m,mode=0755") != 0) {
            shared = std::make_unique<QTemporaryDir>("/dev/shm/tst_filekills-XXXXXX");
            if (shared->isValid()) {
                folder = shared->path();
            } else {
                inMemory = false;
                qInfo("saving to %s, not in memory", qPrintable(folder));
            }
        }
        const quint32 fresh = QRandomGenerator::global()->generate();
        qInfo("fresh seed %u", fresh);
        seeds = {20240611u, 7u, fresh};
        // The RTF save is replaceFile with the box's bytes; they are made
        // once here, as several megabytes take a while to write out.
        rtfOld = document(60'000, "old");
        rtfNew = document(80'000, "new");
        QVERIFY(rtfOld.size() > 3'000'000 && rtfNew.size() > 4'000'000);
        bmpOld = picture(1000, 800, 0);
        bmpNew = picture(1200, 900, 77);
        bmpOldBytes = bitmapBytes(bmpOld);
        bmpNewBytes = bitmapBytes(bmpNew);
    }
    void cleanupTestCase() {
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        // Without kills that landed half-way, nothing above was tested. On
        // a disk, most of an append's time goes to syncing, not writing.
        qInfo("%d saves put back, %d appends cut back", tornPutBack, tornCut);
        // Kills before each kind of save ended and after: the moments span it.
        for (auto [kind, seen] : outcomes.asKeyValueRange())
            QVERIFY2(seen.first > 0 && seen.second > 0, qPrintable(kind));
        if (outcomes.contains("rtf, in place") || outcomes.contains("bmp, in place"))
            QVERIFY(tornPutBack > 0);
        if (inMemory && appendTrials > 0)
            QVERIFY(tornCut > 0);
    }

    void killedSave_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<quint32>("seed");
        for (const char* kind : {"rtf", "bmp"})
            for (bool inPlace : {false, true})
                for (quint32 seed : std::as_const(seeds))
                    QTest::addRow("%s, %s, seed %u", kind, inPlace ? "in place" : "rename", seed)
                        << kind << inPlace << seed;
    }
    void killedSave() {
        QFETCH(QString, kind);
        QFETCH(bool, inPlace);
        QFETCH(quint32, seed);
        const bool rtf = kind == "rtf";
        const QString path = folder + (rtf ? "/doc.rtf" : "/picture.bmp");
        const QString other = folder + "/other name";
        const QByteArray& oldBytes = rtf ? rtfOld : bmpOldBytes;
        const QByteArray& newBytes = rtf ? rtfNew : bmpNewBytes;
        const auto save = [&](QString* reason) {
            return wrote(rtf ? replaceFile(path, rtfNew) : SavePicture(bmpNew, path), reason);
        };
        QFile::remove(path);
        QFile::remove(other);
        writeWhole(path, oldBytes);
        // A second name makes the save write in place.
        if (inPlace)
            QCOMPARE(
                ::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()),
                0);
        const ino_t inode = statOf(path).st_ino;

        // How long a whole save takes: the middle of three, taken again
        // now and then, as the machine is shared.
        const auto measure = [&] {
            QList<qint64> times;
            for (int i = 0; i < 3; ++i) {
                Child measured([&] {
                    QString reason;
                    return save(&reason);
                });
                QElapsedTimer timer;
                timer.start();
                const bool finished = measured.finished();
                times << timer.nsecsElapsed() / 1000;
                if (!finished || contents(path) != newBytes)
                    return qint64(-1);
                writeWhole(path, oldBytes);
            }
            std::sort(times.begin(), times.end());
            return times[1];
        };

        QRandomGenerator random(seed);
        int sawOld = 0, sawNew = 0, temporaries = 0;
        qint64 whole = 0;
        for (int trial = 0; trial < Trials; ++trial) {
            if (trial % 5 == 0) {
                whole = measure();
                QVERIFY2(whole > 0, "an unbroken save failed");
            }
            const qint64 delay = random.bounded(qint64(whole * 1.3) + 1);
            Child child([&] {
                QString reason;
                return save(&reason);
            });
            sleepMicroseconds(delay);
            child.kill();

            const QByteArray killed = contents(path);
            // What the next opening (or save) of the file does first.
            QString reason;
            QVERIFY2(wrote(restoreInterruptedSave(path), &reason), qPrintable(reason));
            const QByteArray now = contents(path);
            const QString where = QString("trial %1, killed after %2 of %3 us, %4 bytes")
                                      .arg(trial)
                                      .arg(delay)
                                      .arg(whole)
                                      .arg(now.size());
            QVERIFY2(now == oldBytes || now == newBytes, qPrintable(where));
            if (killed != oldBytes && killed != newBytes)
                ++tornPutBack;
            now == oldBytes ? ++sawOld : ++sawNew;
            if (inPlace) {
                QCOMPARE(statOf(path).st_ino, inode);
                QCOMPARE(statOf(path).st_nlink, nlink_t(2));
            }
            // Whatever the kill left beside the file goes with the next save.
            if (!leftBeside(path).isEmpty()) {
                ++temporaries;
                QVERIFY2(save(&reason), qPrintable(reason));
                QCOMPARE(contents(path), newBytes);
                QCOMPARE(leftBeside(path), QStringList());
            }
            if (contents(path) != oldBytes)
                writeWhole(path, oldBytes);
        }
        qInfo("old %d, new %d, temporaries left %d, a save %lld us", sawOld, sawNew, temporaries,
              whole);
        auto& seen = outcomes[kind + (inPlace ? ", in place" : ", rename")];
        seen.first += sawOld;
        seen.second += sawNew;
    }

    void killedAppend_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : std::as_const(seeds))
            QTest::addRow("seed %u", seed) << seed;
    }
    void killedAppend() {
        QFETCH(quint32, seed);
        const QString path = folder + "/Orq Notes.txt";
        const QByteArray first = noteEntry(0, 100);
        QRandomGenerator random(seed);
        // Eight notes of 100 bytes to 4 MB, most of them small, one of 4 MB;
        // the same in every trial, so that one timing serves them all.
        QList<int> sizes;
        for (int k = 0; k < 8; ++k)
            sizes << std::min(100 << random.bounded(16), 4 << 20);
        sizes[random.bounded(8)] = 4 << 20;
        // A child appends them and reports each one added.
        const auto appendNotes = [&](int trial, int reportTo) {
            for (int k = 1; k <= 8; ++k) {
                const int id = trial * 100 + k;
                QString reason;
                if (!wrote(appendFile(path, noteEntry(id, sizes[k - 1])), &reason) ||
                    ::write(reportTo, &id, sizeof id) != sizeof id)
                    return false;
            }
            return true;
        };
        qint64 whole = 0;
        int trial = 1; // ids from 101 up; 99 is the next append's
        const auto run = [&](bool measuring) {
            QFile::remove(path);
            writeWhole(path, first);
            int report[2];
            QCOMPARE(::pipe(report), 0);
            ++trial;
            {
                Child child([&] { return appendNotes(trial, report[1]); });
                ::close(report[1]);
                if (measuring) {
                    QElapsedTimer timer;
                    timer.start();
                    QVERIFY(child.finished());
                    whole = timer.nsecsElapsed() / 1000;
                } else {
                    sleepMicroseconds(random.bounded(qint64(whole * 1.2) + 1));
                    child.kill();
                    ++appendTrials;
                }
            }
            QList<int> added;
            for (int id = 0; ::read(report[0], &id, sizeof id) == sizeof id;)
                added << id;
            ::close(report[0]);
            if (measuring)
                QCOMPARE(added.size(), 8);

            if (!noteEntries(contents(path)))
                ++tornCut;
            // The next append takes out what the kill left of a note.
            QString reason;
            QVERIFY2(wrote(appendFile(path, noteEntry(99, 100)), &reason), qPrintable(reason));
            const std::optional<QList<int>> found = noteEntries(contents(path));
            QVERIFY2(found, qPrintable(QString("trial %1: part of a note is left").arg(trial)));
            // The first note, the child's in order (each one reported, and
            // perhaps one it was killed before reporting), and the last.
            QVERIFY(found->size() >= 2);
            QCOMPARE(found->first(), 0);
            QCOMPARE(found->last(), 99);
            const QList<int> appended = found->mid(1, found->size() - 2);
            QCOMPARE(appended.mid(0, added.size()), added);
            QVERIFY(appended.size() <= added.size() + 1);
            if (appended.size() > added.size())
                QCOMPARE(appended.last(), trial * 100 + int(added.size()) + 1);
            QCOMPARE(leftBeside(path), QStringList());
        };
        for (int killed = 0; killed < Trials; ++killed) {
            if (killed % 5 == 0) // timed again now and then, as the machine is shared
                run(true);
            run(false);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A copy for the trash killed on the way: Restore must never find part
    // of the file as its old version, so every record in the trash has its
    // copy, whole; and once the next copy is made, every file there has its
    // record. On a disk that holds no unnamed file (vfat, say), the copy is
    // written under a passing name.
    void killedTrashCopy_data() {
        QTest::addColumn<bool>("unnamed"); // whether the disk holds unnamed files
        QTest::addColumn<quint32>("seed");
        for (bool unnamed : {true, false})
            for (quint32 seed : std::as_const(seeds))
                QTest::addRow("%s, seed %u", unnamed ? "unnamed files" : "no unnamed files", seed)
                    << unnamed << seed;
    }
    void killedTrashCopy() {
        QFETCH(bool, unnamed);
        QFETCH(quint32, seed);
        noUnnamedFiles = !unnamed;
        const auto named = qScopeGuard([] { noUnnamedFiles = false; });
        // The home trash on the same disk.
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder + "/data"));
        const QString trash = folder + "/data/Trash";
        const QString path = folder + "/old version.bin";
        // Large enough to take several parts of the copy.
        QByteArray old(24 << 20, 0); // three fit the disk, with the others' files
        for (qsizetype i = 0; i < old.size(); ++i)
            old[i] = char(i * 131 / 7);
        QFile::remove(path);
        writeWhole(path, old);
        const auto empty = [&] {
            for (const char* part : {"/files", "/info"})
                QVERIFY(QDir(trash + part).removeRecursively());
        };
        const auto copy = [&] { return bool(copyToTrash(path)); };
        const auto list = [&](const char* part) {
            return QDir(trash + part).entryList(QDir::Files | QDir::Hidden | QDir::System);
        };

        QRandomGenerator random(seed);
        qint64 whole = 0;
        int none = 0, copied = 0, recordsAlone = 0;
        for (int trial = 0; trial < Trials; ++trial) {
            if (trial % 5 == 0) { // timed again now and then, as the machine is shared
                Child measured(copy);
                QElapsedTimer timer;
                timer.start();
                QVERIFY(measured.finished());
                whole = timer.nsecsElapsed() / 1000;
                empty();
            }
            const qint64 delay = random.bounded(qint64(whole * 1.3) + 1);
            {
                Child child(copy);
                sleepMicroseconds(delay);
                child.kill();
            }
            const QString where =
                QString("trial %1, killed after %2 of %3 us").arg(trial).arg(delay).arg(whole);
            int wholeCopies = 0;
            const auto check = [&](bool allRecorded) {
                const QStringList records = list("/info");
                const QStringList files = list("/files");
                // The record takes the name before the copy does, as the
                // desktops' trash layout asks, so a kill between the two may
                // leave a record alone; never one with part of the file.
                for (const QString& record : records) {
                    const QString entry = record.chopped(int(sizeof ".trashinfo" - 1));
                    if (!files.contains(entry)) {
                        recordsAlone += allRecorded ? 0 : 1;
                        continue;
                    }
                    QVERIFY2(contents(trash + "/files/" + entry) == old,
                             qPrintable(where + ": part of the file as " + entry));
                    ++wholeCopies;
                }
                if (allRecorded)
                    for (const QString& file : files)
                        QVERIFY2(records.contains(file + ".trashinfo"),
                                 qPrintable(where + ": left in the trash: " + file));
            };
            check(false);
            wholeCopies == 0 ? ++none : ++copied;
            // What a kill left goes with the next copy.
            QVERIFY(copy());
            check(true);
            empty();
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("no copy %d, a whole copy %d, a record alone %d, a copy %lld us", none, copied,
              recordsAlone, whole);
        auto& seen = outcomes[unnamed ? "trash copy" : "trash copy, passing name"];
        seen.first += none;
        seen.second += copied;
    }
};

QTEST_MAIN(TestFileKills)
#include "tst_filekills.moc"
