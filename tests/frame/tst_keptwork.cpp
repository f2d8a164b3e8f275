// The frame and the two editors with kept work: what a suite that ended
// kept comes back through the bar as unsaved work, with undo and the file
// name of the last save or open; a closed window keeps its work at once;
// saving, New and undoing back to the saved state take the copy away.
#include "paint/paint.h"
#include "platform/picturebox.h"
#include "platform/recovery.h"
#include "platform/richtextbox.h"
#include "support/fixture.h"
#include "text/text.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTimer>

using platform::Recovery;

namespace {

const QString TextName = QStringLiteral("/home/someone/letter.rtf");
const QString PictureName = QStringLiteral("/home/someone/drawing.bmp");
// Each copy is synced to the disk, which a busy machine may take seconds to do.
constexpr int SlowDiskMs = 30000;

QStringList copiesIn(const QString& root, const QString& pattern) {
    QStringList found;
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(root + u'/' + folder).entryList({pattern}))
            found << folder + u'/' + f;
    return found;
}

// Formatted text as the editor writes it: "plain " then "strong" in bold.
QByteArray formattedRtf() {
    platform::RichTextBox box;
    box.insertPlainText(QStringLiteral("plain "));
    box.setSelBold(true);
    box.insertPlainText(QStringLiteral("strong"));
    return box.TextRTF();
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
        form->pencilFromChooser();
        press(form->canvas(), QEvent::MouseButtonPress, at);
        press(form->canvas(), QEvent::MouseButtonRelease, at);
    }

private slots:
    void cleanup() { stop(); }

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
        QVERIFY(frame->keptBar()->isVisible());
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
                QVERIFY2(copy.startsWith(own + u'/'), qPrintable(copy));
    }

    // A kept text from a document with a picture, a table and a list comes
    // back with them: the picture shown, and the list still a list to save.
    void restoreKeepsPicturesTablesAndLists() {
        env = std::make_unique<ScriptedServices>();
        const QImage picture = drawnPicture(QSize(40, 30));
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
        const QByteArray saved = box->TextRTF();
        for (const char* kept : {"\\pngblip", "\\trowd", "\\listtable", "\\ls1\\ilvl0"})
            QVERIFY2(saved.contains(kept), kept);
    }

    void closedWindowKeepsAtOnce() {
        start("text");
        frame->text().form()->richTextBox()->insertPlainText(QStringLiteral("first window"));
        QElapsedTimer clock;
        clock.start();
        const QPointer<QWidget> form = frame->text().client();
        frame->text().Unload();
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), Recovery::DelayMs / 2);
        QVERIFY(clock.elapsed() < Recovery::DelayMs / 2);
        // Sooner than a change's delay, whose timer has had no time to run:
        // written because the window closed.
        QVERIFY(env->recovery.waitForWrites(SlowDiskMs));
        QCOMPARE(copiesIn(root(), QStringLiteral("text-*.rtf")).size(), 1);
        // The window made again holds new work, kept beside the first.
        frame->showTool(QStringLiteral("text"));
        frame->text().form()->richTextBox()->insertPlainText(QStringLiteral("second window"));
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(root(), QStringLiteral("text-*.rtf")).size(), 2,
                                  Recovery::DelayMs + SlowDiskMs);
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
        QTRY_VERIFY_WITH_TIMEOUT(kept() == box->TextRTF(), 2 * Recovery::DelayMs + SlowDiskMs);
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
        if (tool == QLatin1String("text"))
            frame->text().form()->richTextBox()->insertPlainText(QStringLiteral("to keep"));
        else
            drawDot(QPoint(40, 40));
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(root(), pattern).size(), 1,
                                  Recovery::DelayMs + SlowDiskMs);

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
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(root(), pattern), QStringList(),
                                  Recovery::DelayMs + SlowDiskMs);
    }
};

QTEST_MAIN(TestKeptWork)
#include "tst_keptwork.moc"
