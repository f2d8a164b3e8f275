// Kept work: a copy is written a moment after the last change and removed
// once the work is saved; a live suite's copies are never offered to
// another; a canvas undone back to what was saved counts as saved; a copy
// killed while it is written is the old one or the new one, whole; a state
// folder that cannot be written is said once, and so is its coming back;
// copies are the user's alone from the start; a copy replaced by work
// brought back goes only once the new copy is whole.
#include "kept/recovery.h"
#include "support/require.h"
#include "ui/canvas.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// Each copy is synced to the disk, which a busy machine may take seconds to do.
constexpr int SlowDiskMs = 30000;

// A piece of work whose state the test sets.
struct Work {
    bool unsaved = true;
    QByteArray bytes = "first";
    Recovery::Source source(const QString& kind = QStringLiteral("text")) {
        return {.kind = kind,
                .suffix = QStringLiteral("rtf"),
                .unsaved = [this] { return unsaved; },
                .snapshot = [this]() -> Recovery::Writer {
                    return [b = bytes](QIODevice& d) { return d.write(b) == b.size(); };
                },
                .fileName = [] { return QStringLiteral("/home/someone/letter.rtf"); }};
    }
};

// The copies under the root: in suites' folders, and in the folders of
// ended suites that a running one has taken into its own.
QStringList copiesIn(const QString& root) {
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.rtf"), QStringLiteral("*.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A noisy picture, so that its copy is large and slow to write; the
// version is in the first pixel.
QImage noisy(int side, quint32 seed) {
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = random.generate() | 0xFF000000;
    }
    return image;
}

// The first pixel of noisy(_, seed), without making the picture.
QRgb firstPixel(quint32 seed) {
    return QRandomGenerator(seed).generate() | 0xFF000000;
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void copyFollowsTheWork_data();
    void copyFollowsTheWork();
    void workThatNeverPausesIsKept();
    void busyWorkIsKeptWhenItEnds();
    void liveSuitesWorkIsNotOffered();
    void canvasSavedAgainWhenUndone_data();
    void canvasSavedAgainWhenUndone();
    void killedWhileWritingLeavesAWholeCopy();
    void unwritableFolderIsSaidOnce();
    void keptWorkIsTheUsersAlone();
    void oldCopyGoesOnlyOnceTheNewIsWhole_data();
    void oldCopyGoesOnlyOnceTheNewIsWhole();
};

void TestRecovery::copyFollowsTheWork_data() {
    QTest::addColumn<bool>("unsavedAtEnd");
    QTest::newRow("still unsaved: kept") << true;
    QTest::newRow("saved: removed") << false;
}

void TestRecovery::copyFollowsTheWork() {
    QFETCH(bool, unsavedAtEnd);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("recovery"));
    Work work; // outlives the store, which asks it about pending changes as it ends
    Recovery store(root);
    store.driveTimeByHand();
    const int id = store.watch(work.source());

    // Not on every change: a couple of seconds after the last.
    const qint64 start = store.now();
    const auto elapsed = [&] { return store.now() - start; };
    store.changed(id);
    store.advanceTime(Recovery::DelayMs / 2);
    store.changed(id);
    store.advanceTime(Recovery::DelayMs / 2);
    QVERIFY(store.waitForWrites(SlowDiskMs));
    QCOMPARE(copiesIn(root), QStringList());
    while (copiesIn(root).isEmpty() && elapsed() < 3 * Recovery::DelayMs) {
        store.advanceTime(50);
        QVERIFY(store.waitForWrites(SlowDiskMs));
    }
    QCOMPARE(copiesIn(root).size(), 1);
    // From the second change on.
    QVERIFY(elapsed() >= Recovery::DelayMs / 2 + Recovery::DelayMs * 9 / 10);
    QCOMPARE(contents(copiesIn(root).value(0)), QByteArray("first"));

    // A later change replaces the copy; saved work takes it away.
    work.bytes = "second";
    work.unsaved = unsavedAtEnd;
    store.keepNow(id);
    QVERIFY(store.waitForWrites(SlowDiskMs));
    if (unsavedAtEnd)
        QCOMPARE(contents(copiesIn(root).value(0)), QByteArray("second"));
    else
        QCOMPARE(copiesIn(root), QStringList());
}

void TestRecovery::workThatNeverPausesIsKept() {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("recovery"));
    Work work; // outlives the store, which asks it about pending changes as it ends
    Recovery store(root);
    store.driveTimeByHand();
    const int id = store.watch(work.source());
    // A change every half second, never a pause of two: kept all the same,
    // within the longest wait. Once the changes stop, nothing is due before
    // the check.
    const qint64 start = store.now();
    while (store.now() - start < Recovery::LongestDelayMs + Recovery::DelayMs) {
        store.changed(id);
        store.advanceTime(Recovery::DelayMs / 4);
    }
    QVERIFY(store.waitForWrites(SlowDiskMs));
    QCOMPARE(copiesIn(root).size(), 1);
}

// Long work going on (a paste a part at a time) is not copied part way
// through; once it ends and says so, it is.
void TestRecovery::busyWorkIsKeptWhenItEnds() {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("recovery"));
    Work work; // outlives the store, which asks it about pending changes as it ends
    bool busy = true;
    Recovery::Source source = work.source();
    source.busy = [&busy] { return busy; };
    Recovery store(root);
    store.driveTimeByHand();
    const int id = store.watch(source);
    store.changed(id);
    store.advanceTime(Recovery::DelayMs * 3 / 2); // past the moment it would be kept
    QVERIFY(store.waitForWrites(SlowDiskMs));
    QCOMPARE(copiesIn(root), QStringList());
    busy = false;
    store.changed(id);
    store.advanceTime(Recovery::DelayMs);
    QVERIFY(store.waitForWrites(SlowDiskMs));
    QCOMPARE(copiesIn(root).size(), 1);
    QCOMPARE(contents(copiesIn(root).value(0)), QByteArray("first"));
}

void TestRecovery::liveSuitesWorkIsNotOffered() {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("recovery"));
    Work work;
    auto first = std::make_unique<Recovery>(root);
    first->keepNow(first->watch(work.source()));
    QVERIFY(first->waitForWrites(SlowDiskMs));
    QCOMPARE(copiesIn(root).size(), 1);
    {
        // Started while the first runs: nothing offered, nothing removed.
        Recovery second(root);
        QCOMPARE(second.claimEnded().size(), 0);
    }
    QCOMPARE(copiesIn(root).size(), 1);
    first.reset(); // ends with its work unsaved: the copy stays

    Recovery third(root);
    const QList<Recovery::Kept> kept = third.claimEnded();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].kind, QStringLiteral("text"));
    QCOMPARE(kept[0].fileName, QStringLiteral("/home/someone/letter.rtf"));
    QCOMPARE(contents(kept[0].path), QByteArray("first"));
    {
        // Claimed by the third: a fourth started meanwhile does not see it.
        Recovery fourth(root);
        QCOMPARE(fourth.claimEnded().size(), 0);
    }
    third.discard(kept);
    QVERIFY(third.waitForWrites(SlowDiskMs));
    QCOMPARE(copiesIn(root), QStringList());
}

void TestRecovery::canvasSavedAgainWhenUndone_data() {
    // Steps: d draw a stroke, s save, u undo, r redo, n new picture.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("saved");
    QTest::newRow("nothing drawn") << "" << true;
    QTest::newRow("drawn") << "d" << false;
    QTest::newRow("drawn, saved") << "ds" << true;
    QTest::newRow("drawn, undone to the start") << "du" << true;
    QTest::newRow("saved, drawn, undone") << "dsdu" << true;
    QTest::newRow("saved, undone past it") << "dsu" << false;
    QTest::newRow("saved, undone past it, redone") << "dsur" << true;
    QTest::newRow("undone, drawn anew") << "dsudd" << false;
    QTest::newRow("a new picture after a save") << "dsn" << false;
    QTest::newRow("a new picture undone") << "dsnu" << true;
}

void TestRecovery::canvasSavedAgainWhenUndone() {
    QFETCH(QString, steps);
    QFETCH(bool, saved);
    Canvas canvas;
    canvas.setPicture(QImage(), Qt::white);
    canvas.resize(QSize(64, 64), Qt::white);
    canvas.markSaved();
    int x = 4;
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'd': {
            const Canvas::Change change = canvas.beginChange(Canvas::Kind::Strokes);
            canvas.line(QPointF(x, 4), QPointF(x, 40), Qt::red, 3);
            x += 8;
            break;
        }
        case 's':
            canvas.markSaved();
            break;
        case 'u':
            QVERIFY(canvas.undo());
            break;
        case 'r':
            QVERIFY(canvas.redo());
            break;
        case 'n': {
            const Canvas::Change change = canvas.beginChange(Canvas::Kind::Whole);
            canvas.setPicture(QImage(), Qt::white);
            break;
        }
        }
    }
    QCOMPARE(canvas.isSaved(), saved);
}

void TestRecovery::killedWhileWritingLeavesAWholeCopy() {
    // A child keeps a large picture again and again, each version told by
    // its seed; it is killed at a random moment, and the copy it leaves is
    // read back whole.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("recovery"));
    constexpr int Side = 1536;
    constexpr int Kills = 12;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u", seed);
    QRandomGenerator moments(seed);
    for (int kill = 0; kill < Kills; ++kill) {
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            Recovery store(root);
            quint32 version = 1;
            QImage image = noisy(Side, version);
            Recovery::Source source{.kind = QStringLiteral("picture"),
                                    .suffix = QStringLiteral("png"),
                                    .unsaved = [] { return true; },
                                    .snapshot = [&image]() -> Recovery::Writer {
                                        return [image](QIODevice& d) {
                                            return image.save(&d, "png", 85);
                                        };
                                    },
                                    .fileName = [] { return QString(); }};
            const int id = store.watch(source);
            for (;;) {
                store.keepNow(id);
                store.waitForWrites(-1);
                if (version == 1 && ::write(ready[1], "r", 1) != 1)
                    ::_exit(1);
                image = noisy(Side, ++version);
            }
        }
        ::close(ready[1]);
        char c = 0;
        QCOMPARE(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::usleep(useconds_t(moments.bounded(1500) * 1000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    const QStringList copies = copiesIn(root);
    QCOMPARE(copies.size(), Kills);
    for (const QString& path : copies) {
        const QImage read(path);
        QVERIFY2(!read.isNull(), qPrintable(path));
        QCOMPARE(read.size(), QSize(Side, Side));
        // Some version, whole: every pixel of that version's picture.
        const QImage got = read.convertToFormat(QImage::Format_RGB32);
        bool whole = false;
        for (quint32 version = 1; version < 1000 && !whole; ++version)
            if (firstPixel(version) == got.pixel(0, 0))
                whole = got == noisy(Side, version);
        QVERIFY2(whole, qPrintable(path));
    }
    // A later suite finds every one of them.
    Recovery later(root);
    QCOMPARE(later.claimEnded().size(), Kills);
}

void TestRecovery::unwritableFolderIsSaidOnce() {
    // Writes past a small file size fail (as on a full disk) for anyone,
    // root included.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("recovery"));
    Work work;
    Recovery store(root);
    QSignalSpy said(&store, &Recovery::cannotKeep);
    work.bytes = QByteArray(256 * 1024, 'x');
    const int id = store.watch(work.source());
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    for (int i = 0; i < 3; ++i) {
        store.keepNow(id);
        QVERIFY(store.waitForWrites(SlowDiskMs));
        QTest::qWait(50);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    QCOMPARE(said.size(), 1);
    QVERIFY(!said[0][0].toString().isEmpty());
    QCOMPARE(copiesIn(root), QStringList()); // no broken copy either

    // A state folder that cannot be made is said once, too.
    const QString file = dir.filePath(QStringLiteral("a-file"));
    QFile(file).open(QIODevice::WriteOnly);
    Recovery nowhere(file + QStringLiteral("/recovery"));
    QSignalSpy saidNowhere(&nowhere, &Recovery::cannotKeep);
    const int other = nowhere.watch(work.source());
    nowhere.keepNow(other);
    nowhere.keepNow(other);
    QCOMPARE(saidNowhere.size(), 1);
}

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Sets the file mode creation mask for a scope.
struct Umask {
    mode_t old;
    explicit Umask(mode_t mask)
        : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
};

} // namespace

void TestRecovery::keptWorkIsTheUsersAlone() {
    // Even where the user's mask would let others read new files.
    const Umask open(0);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("state/tavrin/recovery"));
    // The modes of the files in the store's folder while a copy is written.
    QList<mode_t> whileWritten;
    QString folder;
    Work work;
    Recovery::Source source = work.source();
    source.snapshot = [&]() -> Recovery::Writer {
        return [&](QIODevice& device) {
            const bool written = device.write("copy") == 4;
            for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                if (file != QLatin1String("lock"))
                    whileWritten << modeOf(folder + u'/' + file);
            return written;
        };
    };
    {
        Recovery store(root);
        folder = store.folder();
        QCOMPARE(modeOf(root), mode_t(0700));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("state/tavrin"))), mode_t(0700));
        QCOMPARE(modeOf(store.folder()), mode_t(0700));
        const int id = store.watch(source);
        store.keepNow(id);
        QVERIFY(store.waitForWrites(SlowDiskMs));
        // No moment when another user could have opened it.
        QVERIFY(!whileWritten.isEmpty());
        for (const mode_t mode : std::as_const(whileWritten))
            QCOMPARE(mode, mode_t(0600));
        QCOMPARE(copiesIn(root).size(), 1);
        QCOMPARE(modeOf(copiesIn(root).value(0)), mode_t(0600));
        work.unsaved = false; // the only copy offered below is the old one
        store.keepNow(id);
    }

    // What an earlier version left open to all is closed at the next start.
    const QString ended = root + QStringLiteral("/1-1-1");
    QVERIFY(QDir().mkpath(ended));
    QFile(ended + QStringLiteral("/lock")).open(QIODevice::WriteOnly);
    QFile open644(ended + QStringLiteral("/text-1.rtf"));
    QVERIFY(open644.open(QIODevice::WriteOnly));
    open644.write("old copy");
    open644.close();
    for (const auto& [path, mode] :
         {std::pair(root, 0755), std::pair(ended, 0755), std::pair(open644.fileName(), 0644)})
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    Recovery later(root);
    QCOMPARE(modeOf(root), mode_t(0700));
    const QList<Recovery::Kept> kept = later.claimEnded();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(modeOf(QFileInfo(kept[0].path).path()), mode_t(0700));
    QCOMPARE(modeOf(kept[0].path), mode_t(0600));
}

void TestRecovery::oldCopyGoesOnlyOnceTheNewIsWhole_data() {
    QTest::addColumn<QString>("disk");
    QTest::newRow("file size limit") << "file size limit"; // for anyone
    QTest::newRow("full disk") << "full disk";             // a small tmpfs, for root
}

void TestRecovery::oldCopyGoesOnlyOnceTheNewIsWhole() {
    // Work brought back from an earlier suite replaces that suite's copy,
    // but only once its own copy is whole: until the disk takes it, the
    // old one stays.
    QFETCH(QString, disk);
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("recovery"));
    const QString mounted = dir.filePath(QStringLiteral("disk"));
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH); });
    if (disk == QLatin1String("full disk")) {
        if (::geteuid() != 0)
            SKIP_UNLESS_REQUIRED("mounting a small disk needs root");
        QVERIFY(QDir().mkpath(mounted));
        QVERIFY2(::mount("tmpfs", QFile::encodeName(mounted).constData(), "tmpfs", 0, "size=1m") ==
                     0,
                 "no tmpfs here");
        root = mounted + QStringLiteral("/recovery");
    }
    const QByteArray oldWork(289 * 1024, 'o');
    {
        Work ended;
        ended.bytes = oldWork;
        Recovery previous(root);
        previous.keepNow(previous.watch(ended.source()));
        QVERIFY(previous.waitForWrites(SlowDiskMs));
    }
    Recovery store(root);
    const QList<Recovery::Kept> kept = store.claimEnded();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(contents(kept[0].path), oldWork);
    QSignalSpy said(&store, &Recovery::cannotKeep);
    QSignalSpy again(&store, &Recovery::canKeepAgain);

    // The disk refuses the new copy.
    Work work;
    work.bytes = QByteArray(300 * 1024, 'n');
    const int id = store.watch(work.source());
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const QString filler = mounted + QStringLiteral("/filler");
    if (disk == QLatin1String("file size limit")) {
        rlimit small = old;
        small.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
    } else {
        QFile fill(filler);
        QVERIFY(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    store.replaces(id, kept);
    QString reason;
    QVERIFY(!store.keptWhole(id, &reason));
    ::setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(contents(kept[0].path), oldWork);
    QTRY_COMPARE(said.size(), 1);

    // Room again: the new copy is written whole, then the old one goes.
    QFile::remove(filler);
    QVERIFY(store.keptWhole(id, &reason));
    QVERIFY(!QFileInfo::exists(kept[0].path));
    QStringList copies = copiesIn(root);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(contents(copies[0]), work.bytes);
    QTRY_COMPARE(again.size(), 1);
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
