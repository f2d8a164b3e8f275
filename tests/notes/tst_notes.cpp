/*
 * Tests the notes tool window through the suite fixture. Each test points HOME at a fresh
 * temporary folder and starts the "notes" tool. It then drives the date field, the text box and
 * the buttons with simulated keys and clicks. Finally it checks three things: the bytes of the
 * notes file in that folder, whether Add Entry is enabled, and the error dialogs the fixture's
 * environment records. The failure cases make the write fail in several ways: a folder, a device
 * or a FIFO stands where the file would be, the disk is full, a file-size limit is set, or the
 * folder is missing.
 */
#include "frame/orq.h"
#include "notes/notes.h"
#include "support/fixture.h"
#include "support/require.h"
#include "support/toolwindows.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class TestNotes : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    // Made anew in init and destroyed in cleanup only after stop(), so the notes window is gone
    // before its folder is.
    std::unique_ptr<QTemporaryDir> home;
    // The tmpfs that the "full" failure case mounts, empty otherwise. It is set right after the
    // mount, so cleanup unmounts it even when a later check fails. It is cleared there so the next
    // test unmounts nothing.
    QString mounted;

    QLineEdit* date() const { return control<QLineEdit>(frame->notes(), "date"); }
    QPlainTextEdit* text() const { return control<QPlainTextEdit>(frame->notes(), "text"); }
    QPushButton* button(const char* name) const {
        return control<QPushButton>(frame->notes(), name);
    }
    // Where the tests expect the notes file; pathIsInTheHomeDirectory checks that
    // NotesForm::notesFilePath() agrees.
    QString path() const { return home->filePath(QStringLiteral("Orq Notes.txt")); }
    // An unreadable or absent file reads as "<missing>", the same marker entriesAppended_data uses
    // for "no file yet"; an empty file reads as empty.
    QByteArray fileBytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeNotesFile(const QByteArray& bytes) const {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Focuses the text box first so the keys land there, then presses Return between the parts of
    // the split. For example, "one\ntwo\nthree" is typed as one, Return, two, Return, three.
    // "last\n" ends with a Return and an empty part.
    void type(const QString& s) const {
        text()->setFocus();
        const QStringList lines = s.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(text(), Qt::Key_Return);
            QTest::keyClicks(text(), lines[i]);
        }
    }

private slots:
    // With SIGXFSZ ignored, a write past the RLIMIT_FSIZE set in the "limit" case fails with "File
    // too large" instead of killing the test process.
    void initTestCase() { std::signal(SIGXFSZ, SIG_IGN); }

    void init() {
        home = std::make_unique<QTemporaryDir>();
        // Set before start(), so the notes path falls in this test's folder; some failure cases
        // move HOME again before the first write.
        qputenv("HOME", home->path().toLocal8Bit());
        start("notes");
    }
    void cleanup() {
        stop();
        if (!mounted.isEmpty())
            ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
        mounted.clear();
        home.reset();
    }

    void pathIsInTheHomeDirectory() { QCOMPARE(NotesForm::notesFilePath(), path()); }

    void newWindow() {
        QCOMPARE(date()->text(), QStringLiteral("[  ]"));
        QVERIFY(text()->toPlainText().isEmpty());
        QVERIFY(button("Entry")->isEnabled());
        QCOMPARE(frame->notes().client()->focusWidget(), date());
        QCOMPARE(text()->font().family(), QStringLiteral("Arial"));
        QCOMPARE(text()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(text()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(button("Default")->text(), QStringLiteral("&Default Date"));
        QCOMPARE(button("Entry")->text(), QStringLiteral("&Add Entry"));
    }

    void entriesAppended_data() {
        QTest::addColumn<QByteArray>("before"); // "<missing>": no file yet
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("expected");

        // Each entry is the date line, the note with its line breaks as CRLF, then CRLF twice. So
        // an empty note gives "[  ]\r\n\r\n\r\n".
        QTest::newRow("new window, pressed at once")
            << QByteArray("<missing>") << QStringList{"add"} << QByteArray("[  ]\r\n\r\n\r\n");
        QTest::newRow("three-line note")
            << QByteArray("<missing>") << QStringList{"type:one\ntwo\nthree", "add"}
            << QByteArray("[  ]\r\none\r\ntwo\r\nthree\r\n\r\n");
        QTest::newRow("note ending in a line break")
            << QByteArray("<missing>") << QStringList{"type:last\n", "add"}
            << QByteArray("[  ]\r\nlast\r\n\r\n\r\n");
        QTest::newRow("clear, then add")
            << QByteArray("<missing>") << QStringList{"type:gone", "clear", "add"}
            << QByteArray("[  ]\r\n\r\n\r\n");
        // After an append the note and the date stay as they were, so " more" is added to "first"
        // and the second entry repeats the date.
        QTest::newRow("two entries back to back")
            << QByteArray("<missing>")
            << QStringList{"date:13.12.2026", "type:first", "add", "type: more", "add"}
            << QByteArray("13.12.2026\r\nfirst\r\n\r\n13.12.2026\r\nfirst more\r\n\r\n");
        // The entry is appended right after the old bytes, with no line break put in between.
        QTest::newRow("existing file without a final line break")
            << QByteArray("old line") << QStringList{"type:x", "add"}
            << QByteArray("old line[  ]\r\nx\r\n\r\n");
        QTest::newRow("existing entries are kept")
            << QByteArray("a\r\nb\r\n\r\n") << QStringList{"add"}
            << QByteArray("a\r\nb\r\n\r\n[  ]\r\n\r\n\r\n");
        // The tests run in a UTF-8 locale, the locale's 8-bit encoding here.
        QTest::newRow("non-breaking space kept") << QByteArray("<missing>")
                                                 << QStringList{QString::fromUtf8("type:a\xC2\xA0"
                                                                                  "b"),
                                                                "add"}
                                                 << QByteArray("[  ]\r\na\xC2\xA0"
                                                               "b\r\n\r\n");
        // Each press here wraps the date text in "[ " and " ]": "[  ]" becomes "[ [  ] ]", then "[
        // [ [  ] ] ]".
        QTest::newRow("default date twice")
            << QByteArray("<missing>") << QStringList{"default", "default", "add"}
            << QByteArray("[ [ [  ] ] ]\r\n\r\n\r\n");
    }

    void entriesAppended() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, expected);
        if (before != "<missing>")
            writeNotesFile(before);
        for (const QString& step : steps) {
            if (step == "add")
                click("Entry");
            else if (step == "clear")
                click("Clr");
            else if (step == "default")
                click("Default");
            else if (step.startsWith("type:"))
                type(step.mid(5));
            else if (step.startsWith("date:"))
                date()->setText(step.mid(5));
        }
        QCOMPARE(fileBytes(), expected);
        // A run of appends that all succeed shows no error dialog.
        QVERIFY(env->dialogs.errors.isEmpty());
    }

    // Add Entry is off after an append. Editing the note turns it back on, including a clear that
    // empties a non-empty note. Date edits, the default date, clearing an empty note and switching
    // tools do not turn it on.
    void enablingRule_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("at creation") << QStringList{} << true;
        QTest::newRow("after an append") << QStringList{"add"} << false;
        QTest::newRow("date edited") << QStringList{"add", "date"} << false;
        QTest::newRow("default date") << QStringList{"add", "default"} << false;
        QTest::newRow("one keystroke") << QStringList{"add", "key"} << true;
        QTest::newRow("backspace") << QStringList{"key", "add", "backspace"} << true;
        QTest::newRow("clear a note") << QStringList{"key", "add", "clear"} << true;
        QTest::newRow("clear an empty note") << QStringList{"add", "clear"} << false;
        QTest::newRow("switch away and back") << QStringList{"add", "away"} << false;
    }

    void enablingRule() {
        QFETCH(QStringList, steps);
        QFETCH(bool, enabled);
        for (const QString& step : steps) {
            if (step == "add")
                click("Entry");
            else if (step == "date")
                QTest::keyClicks(date(), "x");
            else if (step == "default")
                click("Default");
            else if (step == "key")
                type("k");
            else if (step == "backspace")
                QTest::keyClick(text(), Qt::Key_Backspace);
            else if (step == "clear")
                click("Clr");
            else if (step == "away") {
                frame->showTool("timer");
                frame->showTool("notes");
            }
        }
        QCOMPARE(button("Entry")->isEnabled(), enabled);
    }

    void accessKeys() {
        QCOMPARE(button("Default")->shortcut(), QKeySequence(QStringLiteral("Alt+D")));
        QCOMPARE(button("Entry")->shortcut(), QKeySequence(QStringLiteral("Alt+A")));
        QVERIFY(button("Clr")->shortcut().isEmpty());
    }

    void failures_data() {
        QTest::addColumn<QString>("kind");
        // Each error must name the notes path and end with ": " plus this text.
        QTest::addColumn<QString>("reason"); // the system's own words
        QTest::newRow("the path is a folder") << "folder"
                                              << "Is a directory";
        QTest::newRow("a full disk") << "full"
                                     << "No space left on device";
        QTest::newRow("a device") << "device"
                                  << "Not a regular file";
        QTest::newRow("a FIFO") << "fifo"
                                << "Not a regular file";
        QTest::newRow("a file-size limit") << "limit"
                                           << "File too large";
        QTest::newRow("a folder that cannot be written") << "nofolder"
                                                         << "No such file or directory";
    }

    void failures() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QByteArray earlier("earlier entry\r\n\r\n");
        if (kind == "folder") {
            // A folder takes the notes file's name, so the file cannot be opened for writing.
            QVERIFY(QDir(home->path()).mkdir("Orq Notes.txt"));
        } else if (kind == "full") {
            if (::geteuid() != 0)
                SKIP_UNLESS_REQUIRED("mounting a small disk needs root");
            const QString disk = home->filePath("disk");
            QVERIFY(QDir().mkpath(disk));
            // A 64 KiB tmpfs is filled block by block until a write or flush fails. HOME is then
            // moved onto it, so the entry has no room.
            QCOMPARE(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k"),
                     0);
            mounted = disk;
            QFile filler(disk + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
            }
            qputenv("HOME", disk.toLocal8Bit());
        } else if (kind == "device") {
            if (!QFile::exists("/dev/full"))
                SKIP_UNLESS_REQUIRED("no /dev/full here");
            // The notes path becomes a link to a character device; the expected reason shows it is
            // refused as not a regular file.
            QVERIFY(QFile::link("/dev/full", path()));
        } else if (kind == "fifo") {
            // A FIFO with no reader at the notes path; it is expected to be refused like the
            // device.
            QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0644), 0);
        } else if (kind == "limit") {
            writeNotesFile(earlier);
        } else if (kind == "nofolder") {
            // HOME names a folder that does not exist, so the file cannot be created.
            qputenv("HOME", home->filePath("missing/folder").toLocal8Bit());
        }
        // Typed before any limit is set. The 37 characters of the note are what cross the limit.
        type("a note long enough to cross the limit");

        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        if (kind == "limit") {
            rlimit tight = old;
            // The limit is 17 bytes of earlier entry plus 10, so 27 bytes. The date line of the
            // new entry brings the file to 23 bytes, and the note goes past the limit.
            tight.rlim_cur = rlim_t(earlier.size() + 10);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        }
        ::alarm(20); // a window frozen by the file ends the test
        click("Entry");
        ::alarm(0);
        // The limit is lifted at once, so the checks below and cleanup write without it.
        if (kind == "limit")
            setrlimit(RLIMIT_FSIZE, &old);

        QCOMPARE(env->dialogs.errors.size(), 1);
        QVERIFY2(env->dialogs.errors[0].contains(NotesForm::notesFilePath()),
                 qPrintable(env->dialogs.errors[0]));
        QVERIFY2(env->dialogs.errors[0].endsWith(": " + reason),
                 qPrintable(env->dialogs.errors[0]));
        // The button stays enabled after a failure, so the same entry can be added again.
        QVERIFY(button("Entry")->isEnabled());
        // The failed append leaves the earlier bytes as they were, with no part of the new entry.
        if (kind == "limit")
            QCOMPARE(fileBytes(), earlier);
    }

    // After the close box, the notes window the frame gives back starts like a new one: an empty
    // date, empty text and Add Entry enabled, though the earlier append had turned it off.
    void recreatedAfterClose() {
        type("lost");
        click("Entry");
        closeWithCloseBox(frame->notes());
        frame->showTool("timer");
        QCOMPARE(date()->text(), QStringLiteral("[  ]"));
        QVERIFY(text()->toPlainText().isEmpty());
        QVERIFY(button("Entry")->isEnabled());
    }
};

QTEST_MAIN(TestNotes)
#include "tst_notes.moc"
