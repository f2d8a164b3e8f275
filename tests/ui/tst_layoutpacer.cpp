// The layout pacer stands in for Qt's own lazy layout, which it knows by
// the interval of its timer: these tests fail first if a Qt upgrade changes
// that shape, before any window would stall on a long document.

#include "ui/layoutpacer.h"
#include "ui/richtextbox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

using platform::LayoutPacer;

namespace {

// Short paragraphs, many of them: the shape Qt's lazy layout is for.
void fill(QTextDocument& document, int paragraphs) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (int i = 0; i < paragraphs; ++i) {
        cursor.insertText(QStringLiteral("line %1").arg(i));
        cursor.insertBlock();
    }
    cursor.endEditBlock();
}

bool laidOut(const QTextBlock& block) {
    return block.layout()->lineCount() > 0;
}

// A box shown with a long document in it, as an opened document comes in:
// read apart, then taken whole.
QTextDocument& opened(platform::RichTextBox& box) {
    box.resize(400, 300);
    box.show();
    auto read = std::make_unique<QTextDocument>();
    fill(*read, 200'000);
    box.takeDocument(std::move(read));
    return *box.document();
}

} // namespace

class TestLayoutPacer : public QObject {
    Q_OBJECT
private slots:
    // The pacer lays out in long slices while nobody asks anything: a
    // widget's own queued call (the text box's, during the very layout) is
    // no request, while one to a non-widget object (as a screen reader's
    // arrive, through the bus) is.
    void ownQueuedCallsAreNoActivity_data() {
        QTest::addColumn<bool>("toWidget");
        QTest::addColumn<bool>("quietAfter");
        QTest::newRow("a widget's own queued call") << true << true;
        QTest::newRow("a queued call to another object") << false << false;
    }
    void ownQueuedCallsAreNoActivity() {
        QFETCH(bool, toWidget);
        QFETCH(bool, quietAfter);
        QWidget widget;
        QObject other;
        QTRY_VERIFY_WITH_TIMEOUT(LayoutPacer::userIsQuiet(), 5000);
        QMetaObject::invokeMethod(
            toWidget ? static_cast<QObject*>(&widget) : &other, [] {}, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCOMPARE(LayoutPacer::userIsQuiet(), quietAfter);
    }

    void qtLaysOutLongDocumentsOnItsTimer() {
        // Qt's own text edit, unpaced: the layout timer the pacer looks for.
        QTextEdit edit;
        edit.resize(400, 300);
        edit.show();
        fill(*edit.document(), 50'000);
        QAbstractTextDocumentLayout* layout = edit.document()->documentLayout();
        QTRY_VERIFY2(LayoutPacer::qtLayoutTimerRuns(layout),
                     "Qt's lazy layout no longer runs on a timer of the interval the pacer knows");
    }

    void theBoxLaysALongDocumentOutInSlices() {
        platform::RichTextBox box;
        QTextDocument& document = opened(box);
        const auto* pacer = box.findChild<LayoutPacer*>();
        QVERIFY(pacer);
        QVERIFY(!laidOut(document.lastBlock().previous()));
        QTRY_VERIFY_WITH_TIMEOUT(laidOut(document.lastBlock().previous()), 60000);
        QVERIFY2(pacer->slicesLaidOut() > 1, "the pacer never took Qt's layout in slices");
        QTRY_VERIFY(!pacer->isPacing());
        QVERIFY(!LayoutPacer::qtLayoutTimerRuns(document.documentLayout()));
        // Every paragraph holds its lines, not only the last ones.
        QVERIFY(laidOut(document.findBlockByNumber(100'000)));
    }

    // A key typed at the top while the box still lays a long document out:
    // Qt's layout moves every paragraph after the key, on through those not
    // yet laid out, and takes the document as laid out. The rest is laid
    // out all the same, or the box would end where the layout had got to.
    void aKeyDuringTheLayoutLeavesNoParagraphOut() {
        platform::RichTextBox box;
        QTextDocument& document = opened(box);
        // Past Qt's first step, which it takes at once, into the pacer's.
        QTRY_VERIFY(laidOut(document.findBlockByNumber(20'000)));
        QVERIFY2(!laidOut(document.lastBlock().previous()), "laid out before the key");
        QTest::keyClick(&box, Qt::Key_A);
        QCOMPARE(document.firstBlock().text(), QStringLiteral("aline 0"));
        QTRY_VERIFY_WITH_TIMEOUT(laidOut(document.lastBlock().previous()), 20000);
        QVERIFY(laidOut(document.findBlockByNumber(150'000)));
    }

    void pagesGetAHeightBelowQtsFixedPointLimit() {
        QTextDocument document;
        document.setPageSize(QSizeF(300, -1));
        LayoutPacer::keepPagesFinite(document);
        QCOMPARE(document.pageSize(), QSizeF(300, LayoutPacer::TallestPage));
        QVERIFY(LayoutPacer::TallestPage < double(std::numeric_limits<int>::max()) / 256);
        document.setPageSize(QSizeF(300, 500)); // a page already finite stays
        LayoutPacer::keepPagesFinite(document);
        QCOMPARE(document.pageSize(), QSizeF(300, 500));
    }
};

QTEST_MAIN(TestLayoutPacer)
#include "tst_layoutpacer.moc"
