/*
 * Checks FileError in two ways: the message text and quiet-stop flag that each cause and fate
 * produce, and the FileError that replaceFile and appendFile return for real writes into a
 * temporary folder. Each data function adds rows whose columns the matching test function reads
 * with QFETCH, so column names and types must agree between the two. In realFailures the target
 * first gets earlier content. It is then swapped for a path under a missing folder, a folder, a
 * FIFO or a hard-linked file before the write, and afterwards the file's bytes are compared with
 * what should remain.
 */
#include "platform/fileerror.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using Cause = FileError::Cause;
using Fate = FileError::Fate;

class TestFileError : public QObject {
    Q_OBJECT

private slots:
    // The words a message box shows for each cause and fate: the system's
    // reason (or the writer's), then what became of the file in brackets.
    void text_data() {
        QTest::addColumn<FileError>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("quiet"); // a stop with nothing to report
        // Most rows only vary the error number, so the fate defaults to AsBefore; designated
        // initializers leave every other field at its default.
        const auto system = [](int code, Fate fate = Fate::AsBefore) {
            return FileError{.cause = Cause::System, .code = code, .fate = fate};
        };
        // A default FileError also has empty text, but unlike the writer-stopped row below it is
        // not a quiet stop.
        QTest::newRow("none") << FileError{} << "" << false;
        QTest::newRow("refused") << system(EACCES) << "Permission denied" << false;
        QTest::newRow("not a file")
            << FileError{.cause = Cause::NotRegular} << "Not a regular file" << false;
        QTest::newRow("unread") << system(EACCES, Fate::UnreadSoUnchanged)
                                << "Permission denied (the file could not be read first, so it "
                                   "was not changed)"
                                << false;
        QTest::newRow("written back")
            << system(ENOSPC, Fate::KeepsEarlier)
            << "No space left on device (the file keeps its earlier content)" << false;
        QTest::newRow("incomplete") << system(EIO, Fate::Incomplete)
                                    << "Input/output error (the file is incomplete)" << false;
        QTest::newRow("incomplete, kept")
            << FileError{.cause = Cause::System,
                         .code = ENOSPC,
                         .fate = Fate::IncompleteEarlierKept,
                         .keptIn = "/home/a/.b.rtf.tavrin-old"}
            << "No space left on device (the file is incomplete; its earlier content is kept in "
               "\"/home/a/.b.rtf.tavrin-old\" and is put back when it is next opened or saved)"
            << false;
        QTest::newRow("replaced, unconfirmed")
            << system(EIO, Fate::NewUnconfirmed)
            << "Input/output error (the new content is in place, but the disk did not confirm it)"
            << false;
        QTest::newRow("appended, unconfirmed")
            << system(EIO, Fate::EntryUnconfirmed)
            << "Input/output error (the entry is in the file, but the disk did not confirm it)"
            << false;
        QTest::newRow("part until the next")
            << system(ENOSPC, Fate::PartEntryUntilNext)
            << "No space left on device (part of the entry is in the file until the next entry "
               "is added)"
            << false;
        QTest::newRow("part maybe")
            << system(EIO, Fate::PartEntryMaybe)
            << "Input/output error (part of the entry may be in the file)" << false;
        // With no reason and no fate there is nothing to say, so the stop counts as quiet; the
        // next row shows that a reason makes it not quiet.
        QTest::newRow("writer stopped") << FileError{.cause = Cause::WriterGaveUp} << "" << true;
        QTest::newRow("writer's reason")
            << FileError{.cause = Cause::WriterGaveUp, .writerReason = "Unable to write image"}
            << "Unable to write image" << false;
        // Only what became of the file is left to say: no brackets.
        QTest::newRow("writer stopped, incomplete")
            << FileError{.cause = Cause::WriterGaveUp, .fate = Fate::Incomplete}
            << "the file is incomplete" << false;
    }

    void text() {
        QFETCH(FileError, error);
        QFETCH(QString, text);
        QFETCH(bool, quiet);
        QCOMPARE(error.text(), text);
        QCOMPARE(error.stoppedQuietly(), quiet);
    }

    // What the writers give back for real failures: the cause, the
    // system's error number, and the file as it was.
    void realFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("append");
        // Kept as int because the column is declared int; it is compared as int against the
        // returned cause.
        QTest::addColumn<int>("cause");
        QTest::addColumn<int>("code");
        // Each kind runs for both replace and append, giving eight rows; the give-up rows are
        // replace-only, as appendFile takes bytes rather than a writer.
        for (const bool append : {false, true}) {
            const char* way = append ? "append" : "replace";
            QTest::addRow("%s, written", way) << "file" << append << int(Cause::None) << 0;
            QTest::addRow("%s, missing folder", way)
                << "missing folder" << append << int(Cause::System) << ENOENT;
            QTest::addRow("%s, folder", way) << "folder" << append << int(Cause::System) << EISDIR;
            QTest::addRow("%s, FIFO", way) << "FIFO" << append << int(Cause::NotRegular) << 0;
        }
        QTest::addRow("replace, writer gives up")
            << "writer gives up" << false << int(Cause::WriterGaveUp) << 0;
        // Written in place, as a file with another name must be.
        QTest::addRow("replace, writer gives up in place")
            << "hard link, writer gives up" << false << int(Cause::WriterGaveUp) << 0;
    }

    void realFailures() {
        QFETCH(QString, kind);
        QFETCH(bool, append);
        QFETCH(int, cause);
        QFETCH(int, code);
        QTemporaryDir dir;
        QString path = dir.filePath("target");
        const QByteArray before("the earlier content\n");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        if (kind == "missing folder") {
            // The folder "none" is never made, so the expected result is ENOENT.
            path = dir.filePath("none/target");
        } else if (kind == "folder") {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "FIFO") {
            QVERIFY(QFile::remove(path));
            // Once a FIFO sits at the path, both writers are expected to report NotRegular with
            // code 0.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else if (kind.startsWith("hard link")) {
            // A second name for the target, so the replace happens in place, as the row's comment
            // says.
            QCOMPARE(::link(QFile::encodeName(path).constData(),
                            QFile::encodeName(dir.filePath("other name")).constData()),
                     0);
        }
        const bool givesUp = kind.endsWith("writer gives up");
        const FileError error = append ? appendFile(path, "entry\r\n")
                                       : replaceFile(path, [givesUp](QIODevice& device) {
                                             // True only when all three bytes went out and the row
                                             // does not give up, so successful rows end with
                                             // exactly "new".
                                             return device.write("new") == 3 && !givesUp;
                                         });
        QCOMPARE(int(error.cause), cause);
        QCOMPARE(error.code, code);
        // Every row, success or failure, expects the file's fate to be AsBefore.
        QCOMPARE(int(error.fate), int(Fate::AsBefore));
        if (kind == "file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Append keeps the earlier bytes: "the earlier content\nentry\r\n"; replace leaves
            // only "new".
            QCOMPARE(f.readAll(), append ? before + "entry\r\n" : QByteArray("new"));
        } else if (givesUp) {
            QVERIFY(error.stoppedQuietly());
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Although "new" reached the device, giving up must leave the earlier bytes in the
            // file.
            QCOMPARE(f.readAll(), before);
        }
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// lives in this .cpp.
QTEST_GUILESS_MAIN(TestFileError)
#include "tst_fileerror.moc"
