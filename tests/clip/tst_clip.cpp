/*
 * Checks the clipboard viewer that the frame shows as its "clip" tool, against the fake clipboard
 * in `env`, whose content and answer flag each test sets and whose read and clear counts it
 * checks. Tools open through frame->showTool, and box() reads the viewer's text box. Together the
 * tests pin down when the snapshot is taken (at the first showTool, whatever tool it names), how
 * line ends and long texts go into the box, and that only closing the viewer and showing it again
 * takes a new snapshot.
 */
#include "clip/clip.h"
#include "frame/orq.h"
#include "support/fixture.h"
#include "support/toolwindows.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

class TestClip : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    // Looked up on every call rather than kept, as closeWithCloseBox and a later showTool may
    // leave another viewer form in frame->clip().
    QPlainTextEdit* box() const { return control<QPlainTextEdit>(frame->clip(), "txtText"); }

private slots:
    // QTest calls init before and cleanup after each test function and each of its data rows, so
    // every row runs between its own start() and stop().
    void init() { start(); }
    void cleanup() { stop(); }

    void snapshotAtTheFirstClick_data() {
        QTest::addColumn<QString>("key");
        // Each tool name, clip among them, is the first click of a row; the clipboard changes
        // before clip is shown, so the box holds "first" only if the snapshot was taken at that
        // first click.
        for (const char* key : {"text", "paint", "clip", "notes", "timer"})
            QTest::newRow(key) << key;
    }
    void snapshotAtTheFirstClick() {
        QFETCH(QString, key);
        env->clipboard.content = QStringLiteral("first");
        frame->showTool(key);
        env->clipboard.content = QStringLiteral("changed since");
        frame->showTool(QStringLiteral("clip"));
        QCOMPARE(box()->toPlainText(), QStringLiteral("first"));
        QCOMPARE(frame->clip().client()->focusWidget(), box());
    }

    // A viewer made hidden, at a click on another tool, keeps its snapshot
    // and fills its box only when it is first shown: the box then holds the
    // text of that click, whatever the clipboard holds by then.
    void hiddenViewerFillsItsBoxWhenFirstShown_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("short") << 12;
        // 200 000 characters take four parts of 64 Ki characters (3 × 65 536 is 196 608), so the
        // box fills over several turns.
        QTest::newRow("longer than a part") << 200'000;
    }
    void hiddenViewerFillsItsBoxWhenFirstShown() {
        QFETCH(int, size);
        QString text;
        for (int line = 0; text.size() < size; ++line)
            text += QStringLiteral("line %1\n").arg(line);
        env->clipboard.content = text;
        frame->showTool(QStringLiteral("text"));
        // Time for the hidden viewer to fill its box if it did so while hidden; the next two
        // checks show it did not.
        QTest::qWait(100); // long enough for a long text to go in
        QVERIFY(!frame->clip().client()->isVisible());
        QVERIFY(box()->document()->isEmpty());
        env->clipboard.content = QStringLiteral("changed since");
        frame->showTool(QStringLiteral("clip"));
        // The box fills a part per turn of the event loop, so the length is polled for up to 30
        // seconds before the text itself is compared.
        QTRY_COMPARE_WITH_TIMEOUT(box()->toPlainText().size(), text.size(), 30000);
        QVERIFY(box()->toPlainText() == text);
        QCOMPARE(box()->textCursor().position(), text.size()); // the caret after the text
        // Showing the viewer uses the snapshot from the click on text and reads the clipboard no
        // more.
        QCOMPARE(env->clipboard.reads, 1);
    }

    void contents_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty or a picture only") << ""
                                                 << "" << 1;
        QTest::newRow("CR LF lines") << "one\r\ntwo\r\nthree"
                                     << "one\ntwo\nthree" << 3;
        QTest::newRow("LF lines") << "a\nb"
                                  << "a\nb" << 2;
        // A CR at the very end still ends a line, so "a\rb\r" gives three blocks, the last empty.
        QTest::newRow("lone CRs") << "a\rb\r"
                                  << "a\nb\n"
                                  << 3;
        // CR followed by CR LF is two line ends: the first CR stands alone.
        QTest::newRow("CR CR LF") << "a\r\r\nb"
                                  << "a\n\nb" << 3;
        QTest::newRow("LF CR") << "a\n\rb"
                               << "a\n\nb" << 3;
        QTest::newRow("markup stays text") << "<b>bold</b> &amp;"
                                           << "<b>bold</b> &amp;" << 1;
        QTest::newRow("a long line") << QString(5000, u'x') << QString(5000, u'x') << 1;
    }
    void contents() {
        QFETCH(QString, clipboard);
        QFETCH(QString, shown);
        QFETCH(int, lines);
        env->clipboard.content = clipboard;
        frame->showTool(QStringLiteral("clip"));
        QCOMPARE(box()->toPlainText(), shown);
        QCOMPARE(box()->blockCount(), lines);
        QCOMPARE(env->clipboard.reads, 1); // one transfer, however long the text
        QCOMPARE(box()->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(!box()->isReadOnly());
    }

    void longTextArrivesWholeAndInOrder_data() {
        QTest::addColumn<int>("size");
        // 65 536 characters fill exactly one part; 7 more spill into a second; 3 MB (3 145 728
        // characters) take 48 parts.
        QTest::newRow("one slice") << 64 * 1024;
        QTest::newRow("just over one slice") << 64 * 1024 + 7;
        QTest::newRow("3 MB") << 3 * 1024 * 1024;
    }
    void longTextArrivesWholeAndInOrder() {
        QFETCH(int, size);
        // Numbered lines, CR LF ends, and a character in two halves that a
        // slice must not cut.
        QString text;
        for (int line = 0; text.size() < size; ++line)
            text += QStringLiteral("line %1 \U0001F600 end\r\n").arg(line);
        text.truncate(size);
        // truncate can leave the high half of a pair at the end; chopping it keeps the clipboard
        // text made of whole characters.
        if (text.back().isHighSurrogate())
            text.chop(1);
        env->clipboard.content = text;
        frame->showTool(QStringLiteral("clip"));
        QString expected = text;
        // CR LF becomes LF first, so any CR left is a lone one; the other order would turn each CR
        // LF into two line ends.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        expected.replace(u'\r', u'\n');
        QTRY_COMPARE_WITH_TIMEOUT(box()->toPlainText().size(), expected.size(), 30000);
        QCOMPARE(box()->toPlainText(), expected);
        // The snapshot is not an edit: Ctrl+Z finds nothing to take apart.
        QCOMPARE(box()->document()->availableUndoSteps(), 0);
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box()->toPlainText(), expected);
    }

    void sliceEndsCutNeitherCharactersNorLineBreaks_data() {
        QTest::addColumn<QString>("atTheEnd");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR LF") << "\r\n"
                               << "\n";
        QTest::newRow("CR, then a character in two halves") << "\r\U0001F600"
                                                            << "\n\U0001F600";
        QTest::newRow("CR CR LF") << "\r\r\n"
                                  << "\n\n";
        QTest::newRow("lone CR") << "\rz"
                                 << "\nz";
    }
    void sliceEndsCutNeitherCharactersNorLineBreaks() {
        QFETCH(QString, atTheEnd);
        QFETCH(QString, shown);
        // The text goes into the box in parts of 64 Ki characters: put the
        // case right where the first part ends.
        const qsizetype part = 64 * 1024;
        // `before` holds 65 535 characters, so the first character of `atTheEnd` is the last of
        // the first part and the rest starts the second: for CR LF, the CR sits at index 65 535
        // and the LF at 65 536.
        const QString before(part - 1, u'x');
        env->clipboard.content = before + atTheEnd + QString(part, u'y');
        frame->showTool(QStringLiteral("clip"));
        const QString expected = before + shown + QString(part, u'y');
        QTRY_COMPARE_WITH_TIMEOUT(box()->toPlainText().size(), expected.size(), 30000);
        QCOMPARE(box()->toPlainText(), expected);
        QCOMPARE(box()->textCursor().position(), expected.size()); // the caret after the text
    }

    // A clipboard owner that never answers: the box stays empty, and says
    // why in grey, which is no part of the snapshot.
    void silentOwnerIsSaidInTheBox() {
        env->clipboard.content = QStringLiteral("never delivered");
        env->clipboard.ownerAnswers = false;
        frame->showTool("clip");
        QVERIFY(box()->toPlainText().isEmpty());
        QVERIFY2(box()->placeholderText().contains("did not answer"),
                 qPrintable(box()->placeholderText()));
        // Made again once the owner answers, the viewer shows the text.
        env->clipboard.ownerAnswers = true;
        // Closing lets the next showTool make a new viewer with a new snapshot; showing again
        // without closing keeps the old one, as recreationTakesANewSnapshot shows.
        closeWithCloseBox(frame->clip());
        frame->showTool("clip");
        QCOMPARE(box()->toPlainText(), QStringLiteral("never delivered"));
        QVERIFY(box()->placeholderText().isEmpty());
    }

    void clearEmptiesTheClipboardAndKeepsTheBox() {
        env->clipboard.content = QStringLiteral("keep me");
        frame->showTool(QStringLiteral("clip"));
        // Command1 empties the clipboard: the fake counts one clear, and the box keeps its text, a
        // copy taken earlier.
        QTest::mouseClick(frame->clip().client()->findChild<QPushButton*>("Command1"),
                          Qt::LeftButton);
        QCOMPARE(env->clipboard.clears, 1);
        QCOMPARE(box()->toPlainText(), QStringLiteral("keep me"));
    }

    void recreationTakesANewSnapshot() {
        env->clipboard.content = QStringLiteral("old");
        frame->showTool(QStringLiteral("clip"));
        box()->appendPlainText(QStringLiteral("typed"));
        env->clipboard.content = QStringLiteral("new");
        frame->showTool(QStringLiteral("timer"));
        frame->showTool(QStringLiteral("clip"));
        QCOMPARE(box()->toPlainText(), QStringLiteral("old\ntyped"));

        closeWithCloseBox(frame->clip());
        // The click on paint is the first after the close, so the new snapshot holds "new"; the
        // typed line went with the old viewer.
        frame->showTool(QStringLiteral("paint"));
        frame->showTool(QStringLiteral("clip"));
        QCOMPARE(box()->toPlainText(), QStringLiteral("new"));
    }
};

QTEST_MAIN(TestClip)
#include "tst_clip.moc"
