// The frame and the two editors with kept work: what a suite that ended
// kept comes back through the bar as unsaved work, with undo and the file
// name of the last save or open; a closed window keeps its work at once;
// saving, New and undoing back to the saved state take the copy away. The
// store takes whatever its folder holds without harm; a copy that cannot
// be read says so; while nothing can be kept, a close asks first.
#include "kept/recovery.h"
#include "paint/paint.h"
#include "support/fixture.h"
#include "support/memory.h"
#include "support/require.h"
#include "support/workbound.h"
#include "text/text.h"
#include "ui/picturebox.h"
#include "ui/richtextbox.h"
#include "ui/windowtask.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::Recovery;

namespace {

const QString TextName = QStringLiteral("/home/someone/letter.rtf");
const QString PictureName = QStringLiteral("/home/someone/drawing.bmp");
// Each copy is synced to the disk, which a busy machine may take seconds to do.
constexpr int SlowDiskMs = 30000;

// The copies under the root, as paths inside it: in suites' folders, and in
// the folders of ended suites that a running one has taken into its own.
QStringList copiesIn(const QString& root, const QString& pattern) {
    QStringList found;
    QDirIterator it(root, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Formatted text as the editor writes it: "plain " then "strong" in bold.
QByteArray formattedRtf() {
    platform::RichTextBox box;
    box.insertPlainText(QStringLiteral("plain "));
    box.setSelectionBold(true);
    box.insertPlainText(QStringLiteral("strong"));
    return box.toRtf();
}

QImage drawnPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 20; y < 60; ++y)
        for (int x = 30; x < 90; ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 3, 200));
    return image;
}

Recovery::Writer bytesWriter(QByteArray bytes) {
    return [bytes](QIODevice& d) { return d.write(bytes) == bytes.size(); };
}

// --- a store holding what such a folder can really come to hold ----------

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray plainRtf(const QByteArray& text) {
    return "{\\rtf1\\ansi " + text + "\\par}";
}

// An ended suite's folder: its lock, and nothing else yet.
QString suiteFolder(const QString& root, const QString& name) {
    const QString folder = root + u'/' + name;
    QDir().mkpath(folder);
    writeBytes(folder + QStringLiteral("/lock"), {});
    return folder;
}

// Dates a file (a link itself, not what it names) `seconds` from now.
void age(const QString& path, qint64 seconds) {
    const timespec when{time_t(std::time(nullptr) + seconds), 0};
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

void link(const QString& target, const QString& path) {
    QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) ==
            0);
}

void fifo(const QString& path) {
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
}

// A file of `size` bytes that takes no room on the disk.
void sparse(const QString& path, qint64 size) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(size));
}

// Every entry under `folder`, links not followed: "path:type", the type
// l (link), d (folder), f (file), p (FIFO) or o; with `contents`, a file's
// bytes (up to 1 MB, its size beyond) and a link's target too.
QStringList entriesUnder(const QString& folder, bool contents = false, const QString& inside = {}) {
    QStringList found;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString path = folder + u'/' + name;
        const QString shown = inside.isEmpty() ? name : inside + u'/' + name;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        const char type = S_ISLNK(st.st_mode)    ? 'l'
                          : S_ISDIR(st.st_mode)  ? 'd'
                          : S_ISREG(st.st_mode)  ? 'f'
                          : S_ISFIFO(st.st_mode) ? 'p'
                                                 : 'o';
        QString entry = shown + u':' + QLatin1Char(type);
        if (contents && type == 'f')
            entry +=
                u':' + QString::number(st.st_mode & 07777, 8) + u':' +
                QString::fromLatin1(st.st_size > 1'000'000
                                        ? QByteArray::number(qint64(st.st_size))
                                        : QCryptographicHash::hash(SuiteFixture::contents(path),
                                                                   QCryptographicHash::Sha256)
                                              .toHex());
        if (contents && type == 'l')
            entry += u':' + QFileInfo(path).symLinkTarget();
        found << entry;
        if (type == 'd')
            found += entriesUnder(path, contents, shown);
    }
    ::closedir(dir);
    found.sort();
    return found;
}

// The bytes of every regular copy under the root (a large one by its size).
QSet<QByteArray> copyBytesUnder(const QString& root) {
    QSet<QByteArray> found;
    static const QRegularExpression copyName(QStringLiteral("(^|/)[a-z]+-[0-9]+\\.(rtf|png)$"));
    for (const QString& entry : entriesUnder(root)) {
        const QString path = entry.section(u':', 0, -2);
        const qint64 size = QFileInfo(root + u'/' + path).size();
        if (entry.endsWith(QLatin1String(":f")) && copyName.match(path).hasMatch())
            found << (size > 1'000'000 ? "a copy of " + QByteArray::number(size) + " bytes"
                                       : SuiteFixture::contents(root + u'/' + path));
    }
    return found;
}

int openHandles() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// Ends the process with a message when it hangs or its memory runs away,
// which no assertion on the interface thread could catch.
class Watchdog {
public:
    Watchdog(int seconds, qint64 extraKib)
        : m_thread([this, seconds, limit = currentMemory() / 1024 + extraKib] {
            // Seconds of the process's work, which a busy machine does not
            // stretch; a hang that does no work is ctest's to end.
            const double deadline = processCpuMs() + seconds * 1000.0;
            while (!m_done) {
                if (processCpuMs() > deadline)
                    qFatal("still not done after %d s of work: hung", seconds);
                if (currentMemory() / 1024 > limit)
                    qFatal("memory past its bound: %lld KiB", currentMemory() / 1024);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }) {}
    ~Watchdog() {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Another user, for a folder the suite's user does not own: made once,
// and removed again when the tests end.
const char* const OtherUser = "tavrin-kept-other";
bool otherUserMade = false;
uid_t otherUser() {
    if (const passwd* known = ::getpwnam(OtherUser))
        return known->pw_uid;
    QProcess::execute(QStringLiteral("useradd"),
                      {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                       QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                       QString::fromLatin1(OtherUser)});
    const passwd* made = ::getpwnam(OtherUser);
    otherUserMade = made != nullptr;
    return made ? made->pw_uid : uid_t(-1);
}

} // namespace

class TestKeptWork : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    QString root() const { return env->stateHome.filePath(QStringLiteral("recovery")); }
    QPushButton* barButton(const QString& name) const {
        for (auto* b : frame->keptBar()->findChildren<QPushButton*>())
            if (b->accessibleName() == name)
                return b;
        return nullptr;
    }
    void press(QWidget* canvas, QEvent::Type type, QPoint at) {
        const QPointF pos = at + QPointF(0.5, 0.5);
        QMouseEvent e(type, pos, canvas->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
    void drawDot(QPoint at) {
        PaintForm* form = frame->paint().form();
        form->choosePencil();
        press(form->canvas(), QEvent::MouseButtonPress, at);
        press(form->canvas(), QEvent::MouseButtonRelease, at);
    }

private slots:
    void cleanup() { stop(); }
    void cleanupTestCase() {
        if (otherUserMade)
            QProcess::execute(QStringLiteral("userdel"), {QString::fromLatin1(OtherUser)});
    }

    void restoreBringsBackUnsavedWork_data() {
        QTest::addColumn<bool>("withText");
        QTest::addColumn<bool>("withPicture");
        QTest::newRow("text and picture") << true << true;
        QTest::newRow("text only") << true << false;
        QTest::newRow("picture only") << false << true;
    }
    void restoreBringsBackUnsavedWork() {
        QFETCH(bool, withText);
        QFETCH(bool, withPicture);
        env = std::make_unique<ScriptedServices>();
        const QImage picture = drawnPicture(QSize(320, 200));
        {
            // A suite that ended with both unsaved.
            Recovery previous(root());
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(QImageWriter(&buffer, "png").write(picture));
            const auto keep = [&](const char* kind, const char* suffix, QByteArray bytes,
                                  QString name) {
                previous.keepNow(previous.watch({.kind = QString::fromLatin1(kind),
                                                 .suffix = QString::fromLatin1(suffix),
                                                 .unsaved = [] { return true; },
                                                 .snapshot = [bytes] { return bytesWriter(bytes); },
                                                 .fileName = [name] { return name; }}));
            };
            if (withText)
                keep("text", "rtf", formattedRtf(), TextName);
            if (withPicture)
                keep("picture", "png", png, PictureName);
        }
        frame = std::make_unique<Orq>(env->services);
        frame->startUp();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));

        // Nothing else about the start changes: the picture editor, blank.
        QVERIFY(frame->paint().isVisible());
        QVERIFY(frame->paint().form()->canvas()->document()->isSaved());
        QTRY_VERIFY(frame->keptBar()->isVisible()); // once the store has looked
        const QString said = frame->keptLabel()->text();
        QCOMPARE(said.contains(QStringLiteral("a text from")), withText);
        QCOMPARE(said.contains(QStringLiteral("a picture from")), withPicture);
        QVERIFY(barButton(QStringLiteral("Discard")));
        QVERIFY(barButton(QStringLiteral("Restore")));
        QTest::mouseClick(barButton(QStringLiteral("Restore")), Qt::LeftButton);
        QVERIFY(!frame->keptBar()->isVisible());

        if (withText) {
            QVERIFY(frame->text().isVisible());
            waitForLoad(frame->text());
            TextForm* form = frame->text().form();
            QTextDocument* doc = form->richTextBox()->document();
            QCOMPARE(doc->toPlainText(), QStringLiteral("plain strong"));
            QTextCursor at(doc);
            at.setPosition(3);
            QVERIFY(at.charFormat().fontWeight() < QFont::DemiBold);
            at.setPosition(9);
            QVERIFY(at.charFormat().fontWeight() >= QFont::DemiBold);
            QVERIFY(doc->isModified());
            QCOMPARE(form->commonDialog().FileName, TextName);
            QVERIFY(doc->isUndoAvailable());
            doc->undo();
            QCOMPARE(doc->toPlainText(), QString());
            doc->redo();
        }
        if (withPicture) {
            QVERIFY(frame->paint().exists());
            waitForLoad(frame->paint());
            PaintForm* form = frame->paint().form();
            platform::Canvas* canvas = form->canvas()->document();
            QCOMPARE(canvas->image().convertToFormat(QImage::Format_RGB32), picture);
            QVERIFY(!canvas->isSaved());
            QCOMPARE(form->commonDialog().FileName, PictureName);
            QVERIFY(canvas->undo());
            QVERIFY(canvas->isSaved());
            QVERIFY(canvas->image() != picture);
            QVERIFY(canvas->redo());
        }

        // The old copies go once this suite keeps the work itself.
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(root(), QStringLiteral("*.rtf")).size() +
                                      copiesIn(root(), QStringLiteral("*.png")).size(),
                                  int(withText) + int(withPicture), SlowDiskMs);
        QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
        const QString own = QDir(env->recovery.folder()).dirName();
        for (const QString& copy : copiesIn(root(), QStringLiteral("*.*")))
            if (!copy.endsWith(QStringLiteral(".name")))
                QCOMPARE(QFileInfo(copy).path(), own);
    }

    // The bar names what it holds: texts, pictures or both, and how many.
    void barNamesWhatItHolds_data() {
        QTest::addColumn<int>("texts");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QString>("said");
        QTest::newRow("two texts") << 2 << 0
                                   << "2 texts were kept in all, from %1 to %2. Restore brings back "
                                      "the newest; Discard removes all 2.";
        QTest::newRow("three pictures") << 0 << 3
                                        << "3 pictures were kept in all, from %1 to %2. Restore "
                                           "brings back the newest; Discard removes all 3.";
        QTest::newRow("two texts and a picture")
            << 2 << 1
            << "3 copies were kept in all, from %1 to %2 (texts: 2, pictures: 1). Restore brings "
               "back the newest text and picture; Discard removes all 3.";
    }
    void barNamesWhatItHolds() {
        QFETCH(int, texts);
        QFETCH(int, pictures);
        QFETCH(QString, said);
        env = std::make_unique<ScriptedServices>();
        for (int i = 0; i < texts + pictures; ++i) {
            // Each copy from a suite of its own that ended with it.
            Recovery previous(root());
            const bool text = i < texts;
            previous.keepNow(previous.watch(
                {.kind = text ? QStringLiteral("text") : QStringLiteral("picture"),
                 .suffix = text ? QStringLiteral("rtf") : QStringLiteral("png"),
                 .unsaved = [] { return true; },
                 .snapshot = [] { return bytesWriter("{\\rtf1 kept}"); },
                 .fileName = [] { return QString(); }}));
        }
        frame = std::make_unique<Orq>(env->services);
        frame->startUp();
        QTRY_VERIFY(frame->keptBar()->isVisible());
        // The dates between are the copies' own.
        const QString label = frame->keptLabel()->text();
        QVERIFY2(label.contains(said.section(QStringLiteral("%1"), 0, 0)), qPrintable(label));
        QVERIFY2(label.endsWith(said.section(QStringLiteral("%2"), 1)), qPrintable(label));
    }

    // A text the user chose to throw away (File > Quit, "Discard the
    // changes?" Yes) leaves no copy, and no later start offers it.
    void discardedTextIsNotKept_data() {
        QTest::addColumn<bool>("discard");
        QTest::newRow("discarded") << true;
        QTest::newRow("not discarded") << false;
    }
    void discardedTextIsNotKept() {
        QFETCH(bool, discard);
        start("text");
        env->recovery.driveTimeByHand();
        frame->text().form()->richTextBox()->insertPlainText(QStringLiteral("thrown away"));
        env->recovery.advanceTime(Recovery::DelayMs);
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(root(), QStringLiteral("text-*.rtf")).size(), 1,
                                  SlowDiskMs);
        const QPointer<QWidget> form = frame->text().client();
        env->dialogs.confirmAnswers.enqueue(discard);
        form->findChild<QAction*>(QStringLiteral("mnuQuit"))->trigger();
        QCOMPARE(env->dialogs.calls.count(QStringLiteral("confirm")), 1);
        QTRY_COMPARE(form.isNull(), discard);
        // The suite ends too: what is left is what the next start offers.
        frame.reset();
        QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
        QCOMPARE(copiesIn(root(), QStringLiteral("text-*.rtf")).size(), discard ? 0 : 1);
    }

    // A kept text from a document with a picture, a table and a list comes
    // back with them: the picture shown, and the list still a list to save.
    void restoreKeepsPicturesTablesAndLists() {
        env = std::make_unique<ScriptedServices>();
        const QImage picture = drawnPicture(QSize(96, 64));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImageWriter(&buffer, "png").write(picture));
        const QByteArray rtf =
            "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}"
            "{\\levelnumbers\\'01;}}\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5"
            "\\ls1}}\\pard {\\pict\\pngblip " +
            png.toHex() +
            "}\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row"
            "\\pard\\ls1 item\\par}";
        {
            Recovery previous(root());
            previous.keepNow(previous.watch({.kind = QStringLiteral("text"),
                                             .suffix = QStringLiteral("rtf"),
                                             .unsaved = [] { return true; },
                                             .snapshot = [rtf] { return bytesWriter(rtf); },
                                             .fileName = [] { return TextName; }}));
        }
        frame = std::make_unique<Orq>(env->services);
        frame->startUp();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QTRY_VERIFY(frame->keptBar()->isVisible()); // once the store has looked
        QTest::mouseClick(barButton(QStringLiteral("Restore")), Qt::LeftButton);
        waitForLoad(frame->text());
        platform::RichTextBox* box = frame->text().form()->richTextBox();
        QTextDocument* doc = box->document();
        QCOMPARE(doc->toPlainText(), QStringLiteral("\uFFFC\nA\nB\n1.\titem"));
        QTextCursor at(doc);
        at.setPosition(1);
        const QTextImageFormat shown = at.charFormat().toImageFormat();
        QVERIFY(shown.isValid());
        QCOMPARE(doc->resource(QTextDocument::ImageResource, QUrl(shown.name()))
                     .value<QImage>()
                     .convertToFormat(QImage::Format_RGB32),
                 picture);
        const QByteArray saved = box->toRtf();
        for (const char* kept : {"\\pngblip", "\\trowd", "\\listtable", "\\ls1\\ilvl0"})
            QVERIFY2(saved.contains(kept), kept);
    }

    void closedWindowKeepsAtOnce() {
        start("text");
        env->recovery.driveTimeByHand(); // no change falls due of itself
        frame->text().form()->richTextBox()->insertPlainText(QStringLiteral("first window"));
        const qint64 closedAt = env->recovery.now();
        const QPointer<QWidget> form = frame->text().client();
        frame->text().Unload();
        QTRY_VERIFY(form.isNull());
        // The store's time stands still: no change's delay fell due, so
        // the copy is written because the window closed.
        QCOMPARE(env->recovery.now(), closedAt);
        QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
        QCOMPARE(copiesIn(root(), QStringLiteral("text-*.rtf")).size(), 1);
        // The window made again holds new work, kept beside the first.
        frame->showTool(QStringLiteral("text"));
        frame->text().form()->richTextBox()->insertPlainText(QStringLiteral("second window"));
        env->recovery.advanceTime(Recovery::DelayMs);
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(root(), QStringLiteral("text-*.rtf")).size(), 2,
                                  SlowDiskMs);
    }

    // A window closed with unsaved work offers it back as soon as it is
    // made again, in the same bar: Restore brings it into the new window,
    // Discard removes the copy.
    void closedWindowIsOfferedWhenMadeAgain_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("answer");
        for (const char* tool : {"text", "paint"})
            for (const char* answer : {"Restore", "Discard"})
                QTest::addRow("%s, %s", tool, answer) << tool << answer;
    }
    void closedWindowIsOfferedWhenMadeAgain() {
        QFETCH(QString, tool);
        QFETCH(QString, answer);
        const bool text = tool == "text";
        start(text ? "text" : "paint");
        env->recovery.driveTimeByHand();
        QVERIFY(!frame->keptBar()->isVisible());
        if (text)
            frame->text().form()->richTextBox()->insertPlainText(QStringLiteral("before closing"));
        else
            drawDot(QPoint(20, 20));
        const QImage drawn = text ? QImage() : frame->paint().form()->canvas()->image().copy();
        const QString pattern = text ? QStringLiteral("text-*.rtf") : QStringLiteral("picture-*.png");
        platform::ToolWindow& window = text ? static_cast<platform::ToolWindow&>(frame->text())
                                            : static_cast<platform::ToolWindow&>(frame->paint());
        const QPointer<QWidget> form = window.client();
        window.Unload();
        QTRY_VERIFY(form.isNull());
        QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
        QCOMPARE(copiesIn(root(), pattern).size(), 1);
        QVERIFY(!frame->keptBar()->isVisible());

        frame->showTool(tool);
        QVERIFY(frame->keptBar()->isVisible());
        const QString said = frame->keptLabel()->text();
        QVERIFY2(said.startsWith(text ? "Unsaved work was kept when its window closed: a text from"
                                      : "Unsaved work was kept when its window closed: a picture "
                                        "from"),
                 qPrintable(said));
        QTest::mouseClick(barButton(answer), Qt::LeftButton);
        QVERIFY(!frame->keptBar()->isVisible());
        if (answer == "Discard") {
            QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
            QCOMPARE(copiesIn(root(), pattern), QStringList());
        } else {
            waitForLoad(window);
            if (text)
                QCOMPARE(frame->text().form()->richTextBox()->toPlainText(),
                         QStringLiteral("before closing"));
            else
                QCOMPARE(frame->paint().form()->canvas()->image(), drawn);
            // The new window keeps it now; the old copy goes once that is whole.
            env->recovery.advanceTime(Recovery::DelayMs);
            QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
            QTRY_COMPARE_WITH_TIMEOUT(copiesIn(root(), pattern).size(), 1, SlowDiskMs);
        }
        // Offered once: made again later, the window offers nothing more.
        const QPointer<QWidget> again = window.client();
        window.Unload();
        QTRY_VERIFY(again.isNull());
        frame->showTool(tool);
        QCOMPARE(frame->keptBar()->isVisible(), answer == "Restore");
    }

    // Closing with a large unsaved picture writes its copy on the worker
    // while the window shows its progress and answers: the close gives the
    // interface thread back at once, and the window (and with File > Exit
    // the suite) goes once the copy is whole. A small picture's copy is
    // written before the close returns, as before.
    void closingWritesTheCopyWhileAnswering_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answering");
        QTest::newRow("large, File > Exit") << QSize(2500, 2000) << "exit" << true;
        QTest::newRow("large, its close box") << QSize(2500, 2000) << "close" << true;
        QTest::newRow("small, File > Exit") << QSize(400, 300) << "exit" << false;
        QTest::newRow("small, its close box") << QSize(400, 300) << "close" << false;
    }
    void closingWritesTheCopyWhileAnswering() {
        QFETCH(QSize, size);
        QFETCH(QString, how);
        QFETCH(bool, answering);
        start("paint");
        env->recovery.driveTimeByHand(); // no copy but the one the close writes
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        frame->paint().form()->canvas()->setPicture(picture);
        drawDot(QPoint(30, 20));
        const QImage drawn = frame->paint().form()->canvas()->image().copy();
        QVERIFY(drawn != picture);
        const QPointer<QWidget> form = frame->paint().client();
        if (how == "exit")
            frame->exitSuite();
        else
            frame->paint().Unload();
        if (answering) {
            // Back at once, the window still there with its copy on the way.
            QVERIFY(form);
            QVERIFY(platform::WindowTask::isSaving(form));
            QVERIFY(frame->isVisible());
        } else {
            QVERIFY(!frame->paint().exists());
        }
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 60000);
        QCOMPARE(frame->isVisible(), how == "close");
        const QStringList copies = copiesIn(root(), QStringLiteral("picture-*.png"));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(QImage(QDir(root()).filePath(copies[0])).convertToFormat(drawn.format()), drawn);
    }

    // A long document's copy is made a part at a time; a change while it
    // is made starts it again, so the copy is the document as it is, never
    // a mix of before and after.
    void longDocumentIsKeptWhole_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("changedMeanwhile");
        const QString letter = QStringLiteral("line %1 of a long letter kept aside");
        QTest::newRow("long, left alone") << letter << 80'000 << false;
        QTest::newRow("long, changed while its copy is made") << letter << 80'000 << true;
        // Short paragraphs each cost more to write than their few letters.
        QTest::newRow("many short paragraphs, changed while its copy is made")
            << QStringLiteral("line %1") << 60'000 << true;
    }
    void longDocumentIsKeptWhole() {
        QFETCH(QString, line);
        QFETCH(int, lines);
        QFETCH(bool, changedMeanwhile);
        start("text");
        env->recovery.driveTimeByHand();
        platform::RichTextBox* box = frame->text().form()->richTextBox();
        QString text;
        for (int number = 0; number < lines; ++number)
            text += line.arg(number) + u'\n';
        box->insertPlainText(text);
        if (changedMeanwhile) {
            // Typed between two parts of the copy.
            auto* pace = frame->text().client()->findChild<QTimer*>(QStringLiteral("keptCopyPace"));
            QVERIFY(pace);
            QObject::connect(pace, &QTimer::timeout, box, [box] {
                if (!box->toPlainText().startsWith(QStringLiteral("changed ")))
                    QTextCursor(box->document()).insertText(QStringLiteral("changed "));
            });
        }
        const auto kept = [&] {
            const QStringList copies = copiesIn(root(), QStringLiteral("text-*.rtf"));
            if (copies.size() != 1)
                return QByteArray();
            QFile copy(root() + u'/' + copies.first());
            return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
        };
        // A change while the copy is made is due again a delay later.
        const auto keptAfterADelay = [&] {
            env->recovery.advanceTime(Recovery::DelayMs);
            return kept();
        };
        QTRY_VERIFY_WITH_TIMEOUT(keptAfterADelay() == box->toRtf(), SlowDiskMs);
        QVERIFY(kept().contains(line.arg(0).toLatin1()));
        QCOMPARE(kept().contains(("changed " + line.arg(0)).toLatin1()), changedMeanwhile);
    }

    void copyGoesWithTheChanges_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("action");
        for (const char* tool : {"text", "paint"})
            for (const char* action : {"save", "new", "undo"})
                QTest::addRow("%s, %s", tool, action) << tool << action;
    }
    void copyGoesWithTheChanges() {
        QFETCH(QString, tool);
        QFETCH(QString, action);
        start(tool == QLatin1String("text") ? "text" : nullptr);
        const QString pattern =
            tool == QLatin1String("text") ? QStringLiteral("text-*.rtf") : QStringLiteral("*.png");
        env->recovery.driveTimeByHand();
        if (tool == QLatin1String("text"))
            frame->text().form()->richTextBox()->insertPlainText(QStringLiteral("to keep"));
        else
            drawDot(QPoint(40, 40));
        env->recovery.advanceTime(Recovery::DelayMs);
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(root(), pattern).size(), 1, SlowDiskMs);

        if (action == QLatin1String("save")) {
            env->dialogs.saveAnswers.enqueue(dir->filePath(QStringLiteral("saved")));
            if (tool == QLatin1String("text"))
                frame->text().form()->saveDocument();
            else
                frame->paint().form()->runCommand(QStringLiteral("save"));
        } else if (action == QLatin1String("new")) {
            env->dialogs.confirmAnswers.enqueue(true);
            if (tool == QLatin1String("text"))
                frame->text().form()->newDocument();
            else
                frame->paint().form()->runCommand(QStringLiteral("new"));
        } else if (tool == QLatin1String("text")) {
            frame->text().form()->richTextBox()->undo();
        } else {
            frame->paint().form()->undoOnCanvas();
        }
        env->recovery.advanceTime(Recovery::DelayMs);
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(root(), pattern), QStringList(), SlowDiskMs);
    }

    // What a state folder can really come to hold, at every moment the
    // store touches it: the window shows within a second, nothing outside
    // the store changes, memory stays bounded, no handle is held per folder,
    // and every copy that was whole before is whole or restored after.
    void storeTakesWhatItHolds_data() {
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<int>("offered");       // copies the bar speaks for
        QTest::addColumn<bool>("pictureFails"); // the newest picture cannot be read
        QTest::addColumn<QStringList>("stay");  // entries the store must not remove
        const bool root = ::geteuid() == 0;
        const struct {
            const char* contents;
            int offered;
            bool pictureFails;
            QStringList stay;
        } rows[] = {
            {"an older copy from another run", 2, false, {}},
            {"a link to a file as a copy", 1, false, {"text-2.rtf:l"}},
            {"a link to a folder as an ended suite", 1, false, {"2-2-2:l"}},
            {"a link to a folder as an unfinished suite", 1, false, {".3-3-3:l"}},
            {"a link to a folder inside an ended suite", 2, false, {"4-4-4:l"}},
            {"a link to a FIFO as a name", 1, false, {"text-1.rtf.name:l"}},
            {"a link to /dev/zero as a name", 1, false, {"text-1.rtf.name:l"}},
            {"a FIFO as a name", 1, false, {"text-1.rtf.name:p"}},
            {"a FIFO as a copy", 1, false, {"text-2.rtf:p"}},
            {"a FIFO as the lock", 1, false, {"lock:p", "text-2.rtf:f"}},
            {"a huge name", 1, false, {}},
            {"a huge picture copy", 2, true, {}},
            {"a folder where a copy belongs", 1, false, {"text-2.rtf:d", "inside.txt:f"}},
            {"a folder where the lock belongs", 1, false, {"lock:d", "text-2.rtf:f"}},
            {"a folder where a name belongs", 1, false, {"text-1.rtf.name:d"}},
            {"an unreadable picture copy (mode 000)", 2, true, {}},
            // Root reads it all the same: then it is offered, and restored.
            {"an unreadable folder (mode 000)", root ? 2 : 1, false, {"text-2.rtf:f"}},
            {"another user's folder", 1, false, {"text-2.rtf:f"}},
            {"names with newlines", 2, false, {"5-5-5\n:d", "text-1.rtf:f", "text-2\n.rtf:f"}},
            {"10,000 leftover folders", 10'001, false, {}},
        };
        for (const auto& row : rows)
            for (const char* moment : {"restore", "discard"})
                QTest::addRow("%s, %s", row.contents, moment)
                    << row.contents << moment << row.offered << row.pictureFails << row.stay;
    }
    void storeTakesWhatItHolds() {
        QFETCH(QString, contents);
        QFETCH(QString, moment);
        QFETCH(int, offered);
        QFETCH(bool, pictureFails);
        QFETCH(QStringList, stay);
        dir = std::make_unique<QTemporaryDir>();
        // On a memory file system where there is one: ten thousand folders
        // are made and removed without waiting on the disk. It outlives the
        // suite.
        const QTemporaryDir state(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                      ? QStringLiteral("/dev/shm/tavrin-state-XXXXXX")
                                      : QDir::tempPath() + QStringLiteral("/tavrin-state-XXXXXX"));
        const QString store = state.filePath(QStringLiteral("recovery"));
        env = std::make_unique<ScriptedServices>(store);
        env->recovery.driveTimeByHand();

        // Outside the store: what its links name.
        const QString victim = dir->filePath(QStringLiteral("victim"));
        QVERIFY(QDir().mkpath(victim + QStringLiteral("/inner")));
        writeBytes(victim + QStringLiteral("/lock"), {});
        writeBytes(victim + QStringLiteral("/text-1.rtf"), plainRtf("the victim's own"));
        writeBytes(victim + QStringLiteral("/text-1.rtf.name"), "/home/someone/victim.rtf");
        writeBytes(victim + QStringLiteral("/precious.txt"), "precious");
        writeBytes(victim + QStringLiteral("/inner/deeper.txt"), "deeper");
        fifo(victim + QStringLiteral("/fifo"));
        const QStringList victimBefore = entriesUnder(victim, true);

        // A whole copy, the newest text, in every row.
        const QString good = suiteFolder(store, QStringLiteral("9-9-9"));
        writeBytes(good + QStringLiteral("/text-1.rtf"), plainRtf("whole text"));
        writeBytes(good + QStringLiteral("/text-1.rtf.name"), "/home/someone/whole.rtf");
        const QString name = good + QStringLiteral("/text-1.rtf.name");
        const QString ended = store + QStringLiteral("/1-1-1");
        const auto older = [&](const QString& folder, const QString& copy, const QByteArray& text) {
            writeBytes(folder + u'/' + copy, plainRtf(text));
            age(folder + u'/' + copy, -3600);
        };
        if (contents == QLatin1String("an older copy from another run")) {
            older(suiteFolder(store, QStringLiteral("1-1-1")), QStringLiteral("text-2.rtf"),
                  "older text");
        } else if (contents == QLatin1String("a link to a file as a copy")) {
            link(victim + QStringLiteral("/precious.txt"),
                 suiteFolder(store, QStringLiteral("1-1-1")) + QStringLiteral("/text-2.rtf"));
        } else if (contents == QLatin1String("a link to a folder as an ended suite")) {
            link(victim, store + QStringLiteral("/2-2-2"));
        } else if (contents == QLatin1String("a link to a folder as an unfinished suite")) {
            // Old enough to be taken for a suite that died making it.
            link(victim, store + QStringLiteral("/.3-3-3"));
            age(store + QStringLiteral("/.3-3-3"), -3600);
            age(victim, -3600);
        } else if (contents == QLatin1String("a link to a folder inside an ended suite")) {
            older(suiteFolder(store, QStringLiteral("1-1-1")), QStringLiteral("text-2.rtf"),
                  "older text");
            link(victim, ended + QStringLiteral("/4-4-4"));
        } else if (contents == QLatin1String("a link to a FIFO as a name")) {
            QFile::remove(name);
            link(victim + QStringLiteral("/fifo"), name);
        } else if (contents == QLatin1String("a link to /dev/zero as a name")) {
            QFile::remove(name);
            link(QStringLiteral("/dev/zero"), name);
        } else if (contents == QLatin1String("a FIFO as a name")) {
            QFile::remove(name);
            fifo(name);
        } else if (contents == QLatin1String("a FIFO as a copy")) {
            fifo(suiteFolder(store, QStringLiteral("1-1-1")) + QStringLiteral("/text-2.rtf"));
        } else if (contents == QLatin1String("a FIFO as the lock")) {
            QVERIFY(QDir().mkpath(ended));
            fifo(ended + QStringLiteral("/lock"));
            older(ended, QStringLiteral("text-2.rtf"), "older text");
        } else if (contents == QLatin1String("a huge name")) {
            sparse(name, qint64(4) << 30);
        } else if (contents == QLatin1String("a huge picture copy")) {
            sparse(suiteFolder(store, QStringLiteral("1-1-1")) + QStringLiteral("/picture-2.png"),
                   qint64(4) << 30);
        } else if (contents == QLatin1String("a folder where a copy belongs")) {
            QVERIFY(QDir().mkpath(suiteFolder(store, QStringLiteral("1-1-1")) +
                                  QStringLiteral("/text-2.rtf")));
            writeBytes(ended + QStringLiteral("/text-2.rtf/inside.txt"), "inside");
        } else if (contents == QLatin1String("a folder where the lock belongs")) {
            QVERIFY(QDir().mkpath(ended + QStringLiteral("/lock")));
            older(ended, QStringLiteral("text-2.rtf"), "older text");
        } else if (contents == QLatin1String("a folder where a name belongs")) {
            QFile::remove(name);
            QVERIFY(QDir().mkpath(name));
        } else if (contents == QLatin1String("an unreadable picture copy (mode 000)")) {
            const QString copy =
                suiteFolder(store, QStringLiteral("1-1-1")) + QStringLiteral("/picture-2.png");
            writeBytes(copy, "no picture at all");
            QFile::setPermissions(copy, {});
        } else if (contents == QLatin1String("an unreadable folder (mode 000)")) {
            older(suiteFolder(store, QStringLiteral("1-1-1")), QStringLiteral("text-2.rtf"),
                  "older text");
            QFile::setPermissions(ended, {});
        } else if (contents == QLatin1String("another user's folder")) {
            if (::geteuid() != 0)
                SKIP_UNLESS_REQUIRED("another user's folder is made with useradd, as root");
            const uid_t other = otherUser();
            QVERIFY2(other != uid_t(-1), "useradd made no user");
            suiteFolder(store, QStringLiteral("1-1-1"));
            writeBytes(ended + QStringLiteral("/text-2.rtf"), plainRtf("another user's text"));
            age(ended + QStringLiteral("/text-2.rtf"), 60); // newer than the whole copy
            for (const QString& path :
                 {ended, ended + QStringLiteral("/lock"), ended + QStringLiteral("/text-2.rtf")})
                QVERIFY(::lchown(QFile::encodeName(path).constData(), other, other) == 0);
        } else if (contents == QLatin1String("names with newlines")) {
            writeBytes(suiteFolder(store, QStringLiteral("5-5-5\n")) +
                           QStringLiteral("/text-1.rtf"),
                       plainRtf("a folder named with a newline"));
            writeBytes(suiteFolder(store, QStringLiteral("1-1-1")) +
                           QStringLiteral("/text-2\n.rtf"),
                       plainRtf("a copy named with a newline"));
            older(ended, QStringLiteral("text-3.rtf"), "older text");
            writeBytes(name, "/home/someone/two\nlines.rtf");
        } else if (contents == QLatin1String("10,000 leftover folders")) {
            for (int i = 0; i < 10'000; ++i)
                older(suiteFolder(store, QStringLiteral("%1-1-1").arg(100'000 + i)),
                      QStringLiteral("text-1.rtf"), "older text " + QByteArray::number(i));
        }
        const QStringList entriesBefore = entriesUnder(store);
        for (const QString& entry : std::as_const(stay))
            QVERIFY2(entriesBefore.contains(entry) ||
                         std::any_of(entriesBefore.begin(), entriesBefore.end(),
                                     [&](const QString& e) { return e.endsWith(u'/' + entry); }),
                     qPrintable(entry));
        const QSet<QByteArray> copiesBefore = copyBytesUnder(store);
        const auto stays = [&](const QStringList& entries, const QString& entry) {
            return std::any_of(entries.begin(), entries.end(), [&](const QString& e) {
                return e == entry || e.endsWith(u'/' + entry);
            });
        };

        const Watchdog watchdog(120, 1 << 20);
        const int handlesBefore = openHandles();
        QVERIFY(resetPeakMemory()); // the peak starts again here
        const qint64 memoryBefore = currentMemory();

        // Start. The look-over is the workers' job: the interface thread's
        // own work to show the window stays that of a start with no store.
        const double startedAt = threadCpuMs();
        frame = std::make_unique<Orq>(env->services);
        frame->startUp();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        const double startMs = threadCpuMs() - startedAt;
        QVERIFY2(startMs < 1000, qPrintable(QString::number(startMs)));
        QTRY_VERIFY_WITH_TIMEOUT(frame->keptBar()->isVisible(), 60000);
        QVERIFY(openHandles() <= handlesBefore + 32);
        const QString said = frame->keptLabel()->text();
        QVERIFY2(said.contains(QStringLiteral("a text from")), qPrintable(said));
        QCOMPARE(said.contains(QStringLiteral("a picture from")), pictureFails);
        // The count says what the copies are: texts alone, or both.
        const QString counted = pictureFails ? QStringLiteral("%1 copies were kept in all")
                                             : QStringLiteral("%1 texts were kept in all");
        if (offered > 1 + int(pictureFails))
            QVERIFY2(said.contains(counted.arg(offered)), qPrintable(said));
        else
            QVERIFY2(!said.contains(QStringLiteral(" kept in all")), qPrintable(said));

        QTextDocument* document =
            frame->text().form() ? frame->text().form()->richTextBox()->document() : nullptr;
        if (moment == QLatin1String("restore")) {
            // Restore: the whole text comes back; a picture that cannot be
            // read is said, with Discard.
            QTest::mouseClick(barButton(QStringLiteral("Restore")), Qt::LeftButton);
            waitForLoad(frame->text());
            document = frame->text().form()->richTextBox()->document();
            QCOMPARE(document->toPlainText().trimmed(), QStringLiteral("whole text"));
            if (pictureFails) {
                QTRY_VERIFY(frame->keptBar()->isVisible());
                QVERIFY(
                    frame->keptLabel()->text().contains(QStringLiteral("could not be restored")));
                QVERIFY(!barButton(QStringLiteral("Restore"))->isVisible());
            } else {
                QVERIFY(!frame->keptBar()->isVisible());
            }
        } else {
            // Discard: every copy the bar spoke for goes, nothing else.
            QTest::mouseClick(barButton(QStringLiteral("Discard")), Qt::LeftButton);
            QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
            QVERIFY(!frame->keptBar()->isVisible());
            QCOMPARE(copyBytesUnder(store).size(), copiesBefore.size() - offered);
            frame->showTool(QStringLiteral("text"));
            document = frame->text().form()->richTextBox()->document();
        }

        // A keep.
        QTextCursor end(document);
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" more"));
        env->recovery.advanceTime(Recovery::DelayMs);
        QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
        QCoreApplication::processEvents();
        QVERIFY(!frame->failureBar()->isVisible());
        const QSet<QByteArray> copiesAfterKeep = copyBytesUnder(store);
        const bool restored = moment == QLatin1String("restore");
        const QByteArray kept = restored ? "whole text more" : " more";
        QVERIFY(std::any_of(copiesAfterKeep.begin(), copiesAfterKeep.end(),
                            [&](const QByteArray& c) { return c.contains(kept); }));
        // The copy brought back goes once this suite's own is whole; a
        // discarded one is gone already.
        QVERIFY(!copiesAfterKeep.contains(plainRtf("whole text")));

        // Exit: nothing asked while the work can be kept.
        QVERIFY(frame->close());
        frame.reset();
        QVERIFY(!env->dialogs.calls.join(u'|').contains(QStringLiteral("unsaved:")));
        env.reset();

        QCOMPARE(entriesUnder(victim, true), victimBefore);
        const QStringList entriesAfter = entriesUnder(store);
        for (const QString& entry : std::as_const(stay))
            QVERIFY2(stays(entriesAfter, entry), qPrintable(entry));
        const QSet<QByteArray> copiesAfter = copyBytesUnder(store);
        if (restored) {
            for (const QByteArray& copy : copiesBefore)
                QVERIFY2(copy == plainRtf("whole text") || copiesAfter.contains(copy),
                         copy.constData());
        }
        QVERIFY2(peakMemory() - memoryBefore < 600 * 1024 * 1024,
                 qPrintable(QString::number(peakMemory() - memoryBefore)));

        // The next start offers what this suite kept, and nothing discarded.
        Recovery later(store);
        const QList<Recovery::Kept> next = later.claimEnded();
        QVERIFY(std::any_of(next.begin(), next.end(), [&](const Recovery::Kept& k) {
            const std::unique_ptr<QFile> copy = later.openCopy(k, nullptr);
            return copy && copy->readAll().contains(kept);
        }));
        if (!restored)
            QCOMPARE(next.size(), 1);
    }

    // A copy that cannot be brought back says so, and offers Discard; once
    // discarded, nothing is offered again.
    void unreadableCopySaysSo_data() {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QString>("why");
        QTest::newRow("garbage as text")
            << "text-1.rtf" << QByteArray("no text at all") << false << "Rich Text Format";
        QTest::newRow("a text nested a million groups deep")
            << "text-1.rtf"
            << "{\\rtf1 " + QByteArray(1'000'000, '{') + "x" + QByteArray(1'000'001, '}') << false
            << "nested";
        QTest::newRow("garbage as a picture")
            << "picture-1.png" << QByteArray("no picture") << false << "";
        QTest::newRow("a text no one may read (mode 000)")
            << "text-1.rtf" << plainRtf("unreadable") << true << "Permission denied";
    }
    void unreadableCopySaysSo() {
        QFETCH(QString, copy);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, unreadable);
        QFETCH(QString, why);
        if (unreadable && ::geteuid() == 0)
            QSKIP("root reads a file of mode 000 all the same");
        dir = std::make_unique<QTemporaryDir>();
        const QString store = dir->filePath(QStringLiteral("state/recovery")); // outlives the suite
        env = std::make_unique<ScriptedServices>(store);
        const QString path = suiteFolder(store, QStringLiteral("1-1-1")) + u'/' + copy;
        writeBytes(path, bytes);
        if (unreadable)
            QFile::setPermissions(path, {});
        frame = std::make_unique<Orq>(env->services);
        frame->startUp();
        QTRY_VERIFY(frame->keptBar()->isVisible());
        QTest::mouseClick(barButton(QStringLiteral("Restore")), Qt::LeftButton);
        QTRY_VERIFY(frame->keptBar()->isVisible());
        const QString said = frame->keptLabel()->text();
        QVERIFY2(said.contains(QStringLiteral("could not be restored")) && said.contains(why),
                 qPrintable(said));
        QVERIFY(!barButton(QStringLiteral("Restore"))->isVisible());
        // Nothing else changed: the editors hold no restored work.
        QVERIFY(frame->paint().form()->canvas()->document()->isSaved());
        if (frame->text().form())
            QVERIFY(!frame->text().form()->richTextBox()->document()->isModified());
        QTest::mouseClick(barButton(QStringLiteral("Discard")), Qt::LeftButton);
        QVERIFY(!frame->keptBar()->isVisible());
        QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
        QCOMPARE(copiesIn(store, QStringLiteral("*-1.*")), QStringList());
        frame.reset();
        env.reset();
        Recovery later(store);
        QCOMPARE(later.claimEnded().size(), 0);
    }

    // A document the reader cannot take whole is refused with a message,
    // never shown as empty.
    void deeplyNestedDocumentIsRefused() {
        start("text");
        const QString path =
            writeFile(QStringLiteral("deep.rtf"),
                      "{\\rtf1 " + QByteArray(1'000'000, '{') + "x" + QByteArray(1'000'001, '}'));
        TextForm* form = frame->text().form();
        form->richTextBox()->insertPlainText(QStringLiteral("before"));
        env->dialogs.confirmAnswers.enqueue(true);
        env->dialogs.openAnswers.enqueue(path);
        form->openDocument();
        waitForLoad(frame->text());
        QCOMPARE(env->dialogs.errors.size(), 1);
        QVERIFY2(env->dialogs.errors[0].contains(QStringLiteral("nested")),
                 qPrintable(env->dialogs.errors[0]));
        QCOMPARE(form->richTextBox()->toPlainText(), QStringLiteral("before"));
    }

    // While unsaved work cannot be kept, a close asks first: Save, Discard
    // or Cancel. Once copies can be written again, closes ask nothing.
    void closingAsksWhileWorkCannotBeKept_data() {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("answer");
        // A text restored from an earlier suite: its old copy stays until
        // the new one is whole (a read-only disk has nothing to restore).
        for (const char* disk : {"file size limit", "read-only mount", "full disk"})
            for (const char* tool : {"text", "paint", "restored text"})
                for (const char* answer : {"cancel", "discard", "save"})
                    // Past the file size limit the save fails too.
                    if ((qstrcmp(disk, "file size limit") != 0 || qstrcmp(answer, "save") != 0) &&
                        (qstrcmp(disk, "read-only mount") != 0 ||
                         qstrcmp(tool, "restored text") != 0))
                        QTest::addRow("%s, %s, %s", disk, tool, answer) << disk << tool << answer;
    }
    void closingAsksWhileWorkCannotBeKept() {
        QFETCH(QString, disk);
        QFETCH(QString, tool);
        QFETCH(QString, answer);
        const bool restored = tool == QLatin1String("restored text");
        const bool text = tool != QLatin1String("paint");
        dir = std::make_unique<QTemporaryDir>();
        const QString mounted = dir->filePath(QStringLiteral("disk"));
        const QByteArray mountPoint = QFile::encodeName(mounted);
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        QString store = dir->filePath(QStringLiteral("state/recovery"));
        if (disk != QLatin1String("file size limit")) {
            if (::geteuid() != 0)
                SKIP_UNLESS_REQUIRED("mounting a small or read-only disk needs root");
            QVERIFY(QDir().mkpath(mounted));
            QVERIFY2(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") == 0,
                     "no tmpfs here");
            store = mounted + QStringLiteral("/recovery");
        }
        // A long text an earlier suite kept, larger than the disk takes now.
        QByteArray paragraphs;
        for (int i = 0; paragraphs.size() < 289 * 1024; ++i)
            paragraphs += "kept paragraph " + QByteArray::number(i) + "\\par ";
        const QByteArray oldCopy = plainRtf(paragraphs);
        if (restored)
            writeBytes(suiteFolder(store, QStringLiteral("1-1-1")) + QStringLiteral("/text-1.rtf"),
                       oldCopy);
        const auto oldCopyIsWhole = [&] {
            const QStringList entries = entriesUnder(store);
            return std::any_of(entries.begin(), entries.end(), [&](const QString& e) {
                return e.endsWith(QLatin1String(":f")) &&
                       contents(store + u'/' + e.section(u':', 0, -2)) == oldCopy;
            });
        };
        if (disk != QLatin1String("file size limit")) {
            if (disk == QLatin1String("read-only mount"))
                QVERIFY(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                                nullptr) == 0);
        }
        env = std::make_unique<ScriptedServices>(store);
        env->recovery.driveTimeByHand();
        frame = std::make_unique<Orq>(env->services);
        frame->startUp();
        platform::ToolWindow& window =
            text ? static_cast<platform::ToolWindow&>(frame->text()) : frame->paint();
        frame->showTool(text ? QStringLiteral("text") : QStringLiteral("paint"));
        if (restored)
            QTRY_VERIFY(frame->keptBar()->isVisible());

        // The disk refuses copies from now on.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto lift = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &old); });
        const QString filler = mounted + QStringLiteral("/filler");
        if (disk == QLatin1String("file size limit")) {
            rlimit small = old;
            small.rlim_cur = 16 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &small);
        } else if (disk == QLatin1String("full disk")) {
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (fill.write(block) == block.size() && fill.flush()) {
            }
        }
        // Work too large for what is left: typed text, or a noisy canvas.
        const auto makeWork = [&] {
            if (restored && frame->keptBar()->isVisible()) {
                QTest::mouseClick(barButton(QStringLiteral("Restore")), Qt::LeftButton);
                waitForLoad(frame->text());
            } else if (text) {
                QString words;
                for (int i = 0; words.size() < 100'000; ++i)
                    words += QStringLiteral("lost unless asked %1 ").arg(i);
                frame->text().form()->richTextBox()->insertPlainText(words);
            } else {
                PaintForm* form = frame->paint().form();
                QImage noise(300, 300, QImage::Format_RGB32);
                for (int y = 0; y < noise.height(); ++y)
                    for (int x = 0; x < noise.width(); ++x)
                        noise.setPixel(
                            x, y,
                            qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, (x + y * 31) % 255));
                const platform::Canvas::Change change =
                    form->canvas()->document()->beginChange(platform::Canvas::Kind::Whole);
                form->canvas()->setPicture(noise);
            }
        };
        const auto unsaved = [&] {
            return text ? frame->text().form()->richTextBox()->document()->isModified()
                        : !frame->paint().form()->canvas()->document()->isSaved();
        };
        const auto asked = [&] {
            return env->dialogs.calls.filter(QStringLiteral("unsaved:")).size();
        };
        makeWork();
        QVERIFY(unsaved());

        const QString saved =
            dir->filePath(text ? QStringLiteral("saved.rtf") : QStringLiteral("saved.bmp"));
        env->dialogs.unsavedAnswers.enqueue(
            answer == QLatin1String("save")      ? platform::Dialogs::Unsaved::Save
            : answer == QLatin1String("discard") ? platform::Dialogs::Unsaved::Discard
                                                 : platform::Dialogs::Unsaved::Cancel);
        env->dialogs.saveAnswers.enqueue(saved);
        window.Unload();
        QCOMPARE(asked(), 1);
        QTRY_VERIFY(frame->failureBar()->isVisible());
        QVERIFY(frame->failureLabel()->text().contains(QStringLiteral("asks first")));
        if (answer == QLatin1String("cancel")) {
            // The window stays with its work; so does the suite.
            QVERIFY(window.exists());
            QVERIFY(unsaved());
            QCOMPARE(oldCopyIsWhole(), restored); // kept until its new copy is whole
            QVERIFY(!frame->close());
            QCOMPARE(asked(), 2);
            QVERIFY(window.exists());
        } else {
            QTRY_VERIFY(!window.exists());
            QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
            if (answer == QLatin1String("save"))
                QVERIFY(QFileInfo(saved).size() > 0);
            else
                QVERIFY(!QFileInfo::exists(saved));
            QCOMPARE(copiesIn(store, QStringLiteral("*-*.*")), QStringList());
        }

        // The disk takes copies again: closes ask nothing, and keep the work.
        ::setrlimit(RLIMIT_FSIZE, &old);
        QFile::remove(filler);
        if (disk == QLatin1String("read-only mount"))
            QVERIFY(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT, nullptr) == 0);
        if (!window.exists()) {
            frame->showTool(text ? QStringLiteral("text") : QStringLiteral("paint"));
            makeWork();
        }
        const int before = asked();
        window.Unload();
        QTRY_VERIFY(!window.exists());
        QCOMPARE(asked(), before);
        QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
        QCOMPARE(
            copiesIn(store, text ? QStringLiteral("text-*.rtf") : QStringLiteral("*.png")).size(),
            1);
        QTRY_VERIFY(!frame->failureBar()->isVisible());
        stop();
    }
};

QTEST_MAIN(TestKeptWork)
#include "tst_keptwork.moc"
