// Files dropped on the suite open in the tool that reads them; text
// dropped into the document is typed in as before.
#include "paint/paint.h"
#include "support/fixture.h"
#include "text/text.h"
#include "ui/picturebox.h"
#include "ui/richtextbox.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using platform::PictureBox;
using platform::RichTextBox;
using platform::WindowTask;

class TestOpening : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    // Where a drop lands: the frame's empty area, the document, the canvas.
    QWidget* target(const QString& where) const {
        if (where == QLatin1String("document"))
            return frame->text().form()->richTextBox()->viewport();
        if (where == QLatin1String("canvas"))
            return frame->paint().form()->canvas();
        return frame.get();
    }

    // A drag over the widget and a drop on it, as a file manager makes
    // them; whether the drop was taken.
    static bool dragAndDrop(QWidget* widget, const QMimeData& data) {
        const QPoint at = widget->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drop);
        return drop.isAccepted();
    }

    QString writePicture() const {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(0x33, 0x66, 0xcc));
        const QString path = dir->filePath(QStringLiteral("dropped.png"));
        return picture.save(path, "PNG") ? path : QString();
    }

private slots:
    void init() {
        start("text"); // both editors exist; the text editor in view
    }
    void cleanup() { stop(); }

    void droppedFileOpensInItsTool_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("picture");
        QTest::newRow("document on the frame") << "frame" << false;
        QTest::newRow("picture on the frame") << "frame" << true;
        QTest::newRow("document on the document") << "document" << false;
        QTest::newRow("picture on the document") << "document" << true;
        QTest::newRow("document on the canvas") << "canvas" << false;
        QTest::newRow("picture on the canvas") << "canvas" << true;
    }
    void droppedFileOpensInItsTool() {
        QFETCH(QString, where);
        QFETCH(bool, picture);
        frame->showTool(where == QLatin1String("canvas") ? QStringLiteral("paint")
                                                         : QStringLiteral("text"));
        const QString path =
            picture ? writePicture()
                    : writeFile(QStringLiteral("dropped.rtf"),
                                QByteArrayLiteral("{\\rtf1\\ansi dropped document\\par}"));
        QVERIFY(!path.isEmpty());
        QMimeData data;
        // File managers offer the path as text as well.
        data.setUrls({QUrl::fromLocalFile(path)});
        data.setText(path);
        QVERIFY(dragAndDrop(target(where), data));

        RichTextBox* document = frame->text().form()->richTextBox();
        PictureBox* canvas = frame->paint().form()->canvas();
        if (picture) {
            QTRY_COMPARE_WITH_TIMEOUT(canvas->image().size(), QSize(40, 30), 60000);
            QCOMPARE(QColor(canvas->image().pixel(20, 15)), QColor(0x33, 0x66, 0xcc));
            QTRY_VERIFY(frame->paint().isVisible() && !frame->text().isVisible());
            QCOMPARE(document->toPlainText(), QString()); // no path typed
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(document->toPlainText(), QStringLiteral("dropped document"),
                                      60000);
            QTRY_VERIFY(frame->text().isVisible() && !frame->paint().isVisible());
        }
        QCOMPARE(env->dialogs.errors, QStringList());
    }

    void filesWaitForAnOpenDialog() {
        // A second start hands a file over while the user is in a dialog.
        const QString path = writeFile(QStringLiteral("handed.rtf"),
                                       QByteArrayLiteral("{\\rtf1\\ansi handed over\\par}"));
        QDialog dialog(frame.get());
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        frame->openFiles({path});
        RichTextBox* document = frame->text().form()->richTextBox();
        // An open that did not wait would be running, or done, by now.
        QVERIFY(!WindowTask::isRunning(frame->text().client()));
        QCOMPARE(document->toPlainText(), QString());
        QTest::qWait(600); // it looks again meanwhile, and waits on
        QVERIFY(!WindowTask::isRunning(frame->text().client()));
        QCOMPARE(document->toPlainText(), QString());
        dialog.accept();
        QTRY_COMPARE_WITH_TIMEOUT(document->toPlainText(), QStringLiteral("handed over"), 60000);
    }

    void droppedTextIsTyped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QUrl>("link");
        QTest::newRow("plain text") << "words from elsewhere" << QUrl();
        QTest::newRow("web link") << "https://example.org/a" << QUrl("https://example.org/a");
    }
    void droppedTextIsTyped() {
        QFETCH(QString, text);
        QFETCH(QUrl, link);
        QMimeData data;
        if (!link.isEmpty())
            data.setUrls({link});
        data.setText(text);
        RichTextBox* document = frame->text().form()->richTextBox();
        QVERIFY(dragAndDrop(document->viewport(), data));
        QTRY_COMPARE(document->toPlainText(), text);
        QVERIFY(frame->text().isVisible());
        QCOMPARE(env->dialogs.errors, QStringList());
    }
};

QTEST_MAIN(TestOpening)
#include "tst_opening.moc"
