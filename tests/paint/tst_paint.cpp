/*
 * Qt Test suite that drives the paint window through SuiteFixture. It sends made-up mouse, key and
 * wheel events to the canvas and reads back its image, the toolbar state and the screen. File
 * dialogs and prompts are answered from queues in env->dialogs, and files are written to the
 * temporary dir. Pictures are saved and then read back, by ImageMagick or Python's Pillow where
 * they are installed. Hostile files must open within a time bound set by an ordinary open.
 * Large-picture tests fill a 4000 x 3000 picture with colours that encode their own coordinates,
 * so any screen pixel can be traced back to its picture pixel. init and cleanup start and stop the
 * fixture around every test function, so each test begins with a fresh paint window.
 */
#include "formats/pictures.h"
#include "frame/orq.h"
#include "paint/paint.h"
#include "support/fixture.h"
#include "support/memory.h"
#include "support/require.h"
#include "support/toolwindows.h"
#include "support/workbound.h"
#include "ui/keyedtoolbar.h"
#include "ui/picturebox.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <QScreen>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <memory>

using platform::PictureBox;

namespace {

// Opaque red as QRgb (0xAARRGGBB), which is what pixel() reads after the "pure red" swatch is
// clicked; the swatch's own colour value is 0x000000FF in the 0x00BBGGRR form that swatches_data
// lists.
constexpr QRgb red = 0xFFFF0000;

// One mouse event on the canvas, at an inner-area pixel.
struct MouseStep {
    // send treats any value other than 'd' or 'm' as a release.
    char kind;   // 'd' down, 'm' move, 'u' up
    // A bit mask: 1 is left, 2 is right, 4 is middle. For a move it is passed as the held set
    // exactly as given, not taken from heldButtons.
    int buttons; // down/up: the button; move: the buttons held
    // x and y are inner-area pixels. send adds the border and half a pixel so that the event lands
    // on that pixel's centre.
    int x;
    int y;
};

// Converts the bit mask into Qt flags: 3 gives Left|Right, 0 gives no buttons, and bits above 4
// are ignored.
Qt::MouseButtons qtButtons(int value) {
    Qt::MouseButtons b;
    if (value & 1)
        b |= Qt::LeftButton;
    if (value & 2)
        b |= Qt::RightButton;
    if (value & 4)
        b |= Qt::MiddleButton;
    return b;
}

// Picks the single button of a press or release. Only exactly 2 or 4 choose right or middle; any
// other value, including a combined 3, gives the left button.
Qt::MouseButton qtButton(int value) {
    return value == 2 ? Qt::RightButton : value == 4 ? Qt::MiddleButton : Qt::LeftButton;
}

} // namespace

// Lets QTest keep QList<MouseStep> in a data column so that mouse() can QFETCH it.
Q_DECLARE_METATYPE(QList<MouseStep>)

class TestPaint : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    // Buttons pressed through send and not yet released, reported as the held set of each press
    // and release. init clears it because one TestPaint object runs every test function.
    int heldButtons = 0;

    // Each accessor reaches through frame on every call, so it follows the paint window after the
    // window is closed and shown again.
    Paint& paint() const { return frame->paint(); }
    PictureBox* canvas() const { return paint().form()->canvas(); }
    QWidget* control(const QString& name) const { return SuiteFixture::control(paint(), name); }
    bool chooserShown() const { return !control("ToolPop")->isHidden(); }
    // Reads the canvas's image in picture pixels, not what the screen shows.
    // blankCanvasShowsWithoutItsPixels relies on this call making the canvas's pixels.
    QRgb pixel(int x, int y) const { return canvas()->image().pixel(x, y); }
    // The window background colour that a blank canvas is filled with, as an opaque QRgb.
    QRgb background() const { return platform::toQColor(platform::WindowBackground).rgb(); }
    void click(const QString& name) { SuiteFixture::click(paint(), name); }
    platform::KeyedToolbar* toolbar() const {
        // Null if Toolbar1 is not a KeyedToolbar.
        return qobject_cast<platform::KeyedToolbar*>(control("Toolbar1"));
    }
    // Whether a button shows pressed; and a screen reader hears it as a
    // push button, checked as it shows.
    static bool shownPressed(QAbstractButton* button) {
        // A button counts as pressed only when its accessible interface agrees with it: role
        // Button, checkable, and a checked state equal to isChecked. If any of these differ, the
        // helper warns and returns false even for a checked button, so the caller's comparison
        // fails.
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(button);
        const bool heardAsShown = heard && heard->role() == QAccessible::Button &&
                                  heard->state().checkable &&
                                  heard->state().checked == button->isChecked();
        if (!heardAsShown)
            qWarning("%s is heard otherwise than it shows", qPrintable(button->objectName()));
        return heardAsShown && button->isChecked();
    }

    // Sends one step straight to the canvas as a QMouseEvent, without a real pointer, so the test
    // does not depend on where the window sits on the screen.
    void send(const MouseStep& step) {
        // The border is added so that step coordinates address the image. For example, x 50 with a
        // 2-pixel border becomes 52.5 in the widget.
        const int b = canvas()->borderPixels();
        // The half pixel centres the event on the pixel, so any rounding in the canvas keeps it
        // there.
        const QPointF pos(step.x + b + 0.5, step.y + b + 0.5);
        const QPointF global = canvas()->mapToGlobal(pos);
        if (step.kind == 'd') {
            // The button is added before the event is built, so the press reports itself among the
            // held buttons, as Qt's own press events do.
            heldButtons |= step.buttons;
            QMouseEvent e(QEvent::MouseButtonPress, pos, global, qtButton(step.buttons),
                          qtButtons(heldButtons), Qt::NoModifier);
            QApplication::sendEvent(canvas(), &e);
        } else if (step.kind == 'm') {
            QMouseEvent e(QEvent::MouseMove, pos, global, Qt::NoButton, qtButtons(step.buttons),
                          Qt::NoModifier);
            QApplication::sendEvent(canvas(), &e);
        } else {
            // The button is removed first, so the release reports only the buttons still down.
            // Releasing 2 while 3 is held reports left alone.
            heldButtons &= ~step.buttons;
            QMouseEvent e(QEvent::MouseButtonRelease, pos, global, qtButton(step.buttons),
                          qtButtons(heldButtons), Qt::NoModifier);
            QApplication::sendEvent(canvas(), &e);
        }
    }

    // Builds a BMP file: a 14-byte file header, an info header of headerSize bytes, paletteEntries
    // four-byte palette entries, then the pixel bytes. The fields are written at the offsets of
    // the 40-byte info header. offset lets a file claim that its pixels start anywhere. By default
    // they start right after the palette: with a 40-byte header and 2 entries that is 14 + 40 + 8
    // = 62.
    static QByteArray bmp(int width, int height, int bits, quint32 compression,
                          const QByteArray& pixels, int paletteEntries = 0, int headerSize = 40,
                          int offset = -1) {
        // At least the header's own size field, whatever size it claims.
        QByteArray h(14 + std::max(headerSize, 4), '\0');
        // BMP stores every field little-endian, at fixed byte offsets from the file's start.
        const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
        const auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
        // The two signature bytes that every bitmap begins with.
        h[0] = 'B';
        h[1] = 'M';
        const int off = offset >= 0 ? offset : 14 + headerSize + paletteEntries * 4;
        // The file-size field is the claimed pixel offset plus the pixel bytes. When offset points
        // past the real data, the field claims more than the file holds.
        put32(2, quint32(off + pixels.size()));
        // Offset 10 holds where the pixels begin, and offset 14 the info header's size.
        put32(10, quint32(off));
        put32(14, quint32(headerSize));
        // With a header smaller than 40 bytes, only the size field is written. For example,
        // headerSize 0 gives an 18-byte head, followed directly by the palette and pixels.
        if (headerSize >= 40) {
            // Width at 18, height at 22, planes (always 1) at 26, bits per pixel at 28,
            // compression at 30, the pixel data size at 34 and the number of palette colours used
            // at 46.
            put32(18, quint32(width));
            put32(22, quint32(height));
            put16(26, 1);
            put16(28, quint16(bits));
            put32(30, compression);
            put32(34, quint32(pixels.size()));
            put32(46, quint32(paletteEntries));
        }
        // Every palette byte holds the same value. The pixels follow the palette directly, so a
        // custom offset changes only the header's claim, never where the bytes really are.
        return h + QByteArray(paletteEntries * 4, '\x40') + pixels;
    }

    // --- a picture larger than the window ----------------------------------

    // A picture whose every pixel says where it is, in colours that differ
    // in every channel from the neighbours', so that a pixel mixed from two
    // reads as neither.
    static QRgb coded(int x, int y) {
        // Red holds x times 97 and green holds y times 89, both mod 256. Blue holds bits 8 to 11
        // of x and y times 13. All three multipliers are odd, so decoded can undo them. For
        // example, (300, 5) gives red 172, green 189 and blue 13.
        return qRgb((x * 97) & 255, (y * 89) & 255,
                    ((((x >> 8) & 15) | (((y >> 8) & 15) << 4)) * 13) & 255);
    }
    // 161, 233 and 197 are the inverses of 97, 89 and 13 mod 256 (97 × 161 = 15617 = 61 × 256 +
    // 1). Tracing (300, 5): 172 × 161 & 255 = 44, and 13 × 197 & 255 = 1, so x = 1 << 8 | 44 =
    // 300. Coordinates up to 4095 come back exactly.
    static QPoint decoded(QRgb c) {
        const int high = (qBlue(c) * 197) & 255;
        return {((qRed(c) * 161) & 255) | ((high & 15) << 8),
                ((qGreen(c) * 233) & 255) | ((high >> 4) << 8)};
    }
    // Built once, on the first call, by the static initialiser, and then shared by every test that
    // opens the large picture: 4000 × 3000 × 4 bytes, that is 48,000,000 bytes.
    static const QImage& codedPicture() {
        static const QImage picture = [] {
            QImage p(4000, 3000, QImage::Format_RGB32);
            for (int y = 0; y < p.height(); ++y) {
                // Format_RGB32 stores one QRgb per pixel, so each scan line is written as an array
                // instead of through 12 million setPixel calls.
                auto* line = reinterpret_cast<QRgb*>(p.scanLine(y));
                for (int x = 0; x < p.width(); ++x)
                    line[x] = coded(x, y);
            }
            return p;
        }();
        return picture;
    }

    // The 4000 x 3000 picture on the canvas, on a screen of 1280 x 800.
    void openLargePicture() {
        // Key clicks in later steps reach the canvas only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(frame.get())); // for the keys
        // Makes the window large enough that more than 1000 pixels of the canvas can show.
        frame->resize(1280, 800);
        canvas()->setPicture(codedPicture());
        // Retries until layout and exposure have given the canvas the larger visible area. Without
        // this wait, shownArea would still have its old size.
        QTRY_VERIFY(shownArea().width() > 1000);
    }

    // The part of the canvas's inner area on screen, in its own pixels.
    QRect shownArea() const {
        // visibleRegion leaves out what the window clips, and contentsRect leaves out the border.
        // The intersection is in the canvas's logical coordinates.
        return canvas()->visibleRegion().boundingRect() & canvas()->contentsRect();
    }
    // Device pixels per logical pixel: 1 normally, 1.5 or 2 when the suite runs under
    // QT_SCALE_FACTOR.
    double ratio() const { return canvas()->devicePixelRatioF(); }
    // What the screen shows there, a screen pixel a pixel.
    QImage screen() const { return canvas()->grab(shownArea()).toImage(); }
    // A screen pixel of the shown area, as a pointer on it gives it.
    QPointF pointerAt(QPoint pixel) const {
        // Maps a device-pixel index in screen() to the logical point at that pixel's centre. For
        // example, at ratio 1.5, pixel (3, 0) lies 3.5 / 1.5 ≈ 2.33 logical pixels right of the
        // shown area's left edge.
        return QPointF(shownArea().topLeft()) + (QPointF(pixel) + QPointF(0.5, 0.5)) / ratio();
    }
    // The event's button is always the left one; the caller passes the held set, which is NoButton
    // for a release.
    void mouseAt(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, canvas()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &e);
    }
    void clickAt(QPointF at) {
        mouseAt(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouseAt(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // Each wheel notch is 120 in angle delta, and a negative y turns the wheel toward the user.
    // The pixel delta is left empty, so the canvas sees only the angle. The default point (50, 50)
    // is logical and is used for non-zoom moves.
    void wheel(QPoint angle, Qt::KeyboardModifiers modifiers, QPointF at = QPointF(50, 50)) {
        QWheelEvent e(at, canvas()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas(), &e);
    }
    void canvasKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Sends the key press and release to the canvas directly, whatever widget has the focus.
        QTest::keyClick(canvas(), Qt::Key(key), modifiers);
    }
    // Opens a picture through the toolbar's Open File, as a person does,
    // and waits until it has been read (or refused).
    void openPicture(const QString& path) {
        // The queued path is the answer the scripted open dialog gives. waitForLoad then waits
        // until the read has finished or been refused, so that callers see the final canvas.
        env->dialogs.openAnswers.enqueue(path);
        paint().form()->runCommand("open");
        waitForLoad(paint());
    }
    // The CPU time of that.
    double openMs(const QString& path) {
        // Results are compared with withinLinear against ordinaryOpenMs; they are never used as
        // absolute limits.
        return cpuMsOf([&] { openPicture(path); });
    }
    // Opening an ordinary picture of a million pixels: the linear case
    // that opening a hostile one is held against.
    double ordinaryOpenMs() {
        // A solid 1000 x 1000 PNG, one million pixels, saved and then opened through the same path
        // as the pictures under test. If it cannot be saved, -1 is returned and nothing is opened.
        QImage ordinary(1000, 1000, QImage::Format_RGB32);
        ordinary.fill(QColor(90, 120, 200));
        const QString path = dir->filePath("ordinary.png");
        if (!ordinary.save(path))
            return -1;
        return openMs(path);
    }
    // Presses a key (or turns the wheel) until the view stops moving.
    void untilItStops(const std::function<void()>& step) {
        // At most 5000 steps. A step that leaves pictureInView unchanged means an edge has been
        // reached.
        for (int i = 0; i < 5000; ++i) {
            const QRect before = canvas()->pictureInView();
            step();
            if (canvas()->pictureInView() == before)
                return;
        }
        // QFAIL ends this helper and records the failure for the running test.
        QFAIL("the view never stopped");
    }
    // Zoom "1", "3", "16" with Ctrl+plus, or "fit" with Ctrl+minus until
    // the whole picture shows.
    void zoomBy(const QString& zoom) {
        QVERIFY(QTest::qWaitForWindowActive(frame.get())); // for the window's keys
        // 40 presses of Ctrl+minus are enough to reach the smallest zoom, which must show the
        // whole image.
        if (zoom == "fit") {
            for (int i = 0; i < 40; ++i)
                QTest::keyClick(canvas(), Qt::Key_Minus, Qt::ControlModifier);
            QCOMPARE(canvas()->pictureInView(), QRect(QPoint(), canvas()->image().size()));
            return;
        }
        // Ctrl+0 returns the zoom to 1, then up to 10 presses of Ctrl+plus raise it until it
        // reaches the target. The exact comparison then requires the target to be a step that
        // Ctrl+plus stops on.
        QTest::keyClick(canvas(), Qt::Key_0, Qt::ControlModifier);
        for (int i = 0; i < 10 && canvas()->zoom() < zoom.toDouble(); ++i)
            QTest::keyClick(canvas(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(canvas()->zoom(), zoom.toDouble());
    }
    // Moves the view to a corner: "keys" with Home and End, "pages" with
    // Page Up and Page Down, "wheel" with the wheel and Shift+wheel.
    void reach(const QString& way, bool right, bool bottom) {
        // A single press reaches each edge: plain Home or End moves vertically and Shift moves
        // horizontally, so no loop is needed.
        if (way == "Home and End") {
            canvasKey(bottom ? Qt::Key_End : Qt::Key_Home);
            canvasKey(right ? Qt::Key_End : Qt::Key_Home, Qt::ShiftModifier);
        } else if (way == "pages") {
            // A page moves only part of the way, so the key repeats until the view stops at the
            // edge.
            untilItStops([&] { canvasKey(bottom ? Qt::Key_PageDown : Qt::Key_PageUp); });
            untilItStops(
                [&] { canvasKey(right ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::ShiftModifier); });
        } else if (way == "arrows") {
            untilItStops([&] { canvasKey(bottom ? Qt::Key_Down : Qt::Key_Up); });
            untilItStops([&] { canvasKey(right ? Qt::Key_Right : Qt::Key_Left); });
        } else {
            // A negative angle moves toward the bottom, or toward the right with Shift.
            untilItStops([&] { wheel(QPoint(0, bottom ? -120 : 120), Qt::NoModifier); });
            untilItStops([&] { wheel(QPoint(0, right ? -120 : 120), Qt::ShiftModifier); });
        }
    }
    // Both images must have the same size and store 32-bit pixels, as copies of the canvas taken
    // before and after a click do. Pixels are compared as raw words, row by row.
    static QList<QPoint> changedPixels(const QImage& before, const QImage& after) {
        QList<QPoint> changed;
        for (int y = 0; y < before.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
            for (int x = 0; x < before.width(); ++x)
                if (a[x] != b[x])
                    changed << QPoint(x, y);
        }
        return changed;
    }
    // ImageMagick's reading of one pixel of a picture file.
    static QRgb magickPixel(const QString& path, QPoint at) {
        QProcess convert;
        // Crops the single pixel and writes it as 8-bit raw RGB to standard output, which should
        // then hold exactly 3 bytes.
        convert.start("convert",
                      {path, "-crop", QStringLiteral("1x1+%1+%2").arg(at.x()).arg(at.y()), "-depth",
                       "8", "rgb:-"});
        // Returns 0 on a timeout or when the output is not 3 bytes long. qRgb always sets alpha to
        // 255, so 0 can never equal a pixel that was really read.
        if (!convert.waitForFinished(60000))
            return 0;
        const QByteArray rgb = convert.readAllStandardOutput();
        return rgb.size() == 3 ? qRgb(uchar(rgb[0]), uchar(rgb[1]), uchar(rgb[2])) : 0;
    }
    static QString identify(const QString& path, const QString& format) {
        QProcess identify;
        // format is an ImageMagick escape string such as "%m %w %h" (format, width, height) or
        // "%Q" (quality). The output is returned trimmed and is empty if identify fails.
        identify.start("identify", {"-format", format, path});
        identify.waitForFinished(60000);
        return QString::fromUtf8(identify.readAllStandardOutput()).trimmed();
    }

private slots:
    void init() {
        // start() sets up a fresh frame and paint window for each test function.
        start();
        heldButtons = 0;
    }
    void cleanup() { stop(); }

    // Undo and redo, through their keys. Each row is one change: the
    // canvas before it comes back on Ctrl+Z, and after it on Ctrl+Y.
    void undoAndRedo_data() {
        // Each row is named by the change it makes.
        QTest::addColumn<QString>("change");
        for (const char* change :
             {"stroke", "line", "new", "open", "size", "stroke, two buttons", "line, two buttons"})
            QTest::newRow(change) << change;
    }
    void undoAndRedo() {
        QFETCH(QString, change);
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        // Something on the canvas first, with the pencil in red, width 5.
        click("Picture1");
        click("Command4");
        // The tool is set directly, without the toolbar, so the chooser never opens.
        paint().variables.currentTool = PaintVariables::PencilTool;
        send({'d', 1, 40, 40});
        send({'u', 1, 40, 40});
        // copy() takes a deep copy, so later drawing on the canvas cannot reach before through
        // shared data.
        const QImage before = canvas()->image().copy();
        // The widget's size is recorded too, so undoing the "size" row must also restore the outer
        // size.
        const QSize sizeBefore = canvas()->size();
        if (change == "stroke") {
            send({'d', 1, 100, 100});
            for (int i = 0; i < 30; ++i)
                send({'m', 1, 100 + i * 5, 100 + i * 2});
            send({'u', 1, 250, 160});
        } else if (change == "stroke, two buttons") {
            // The right button comes and goes in the middle of the stroke:
            // still one stroke, from the first press to the last release.
            send({'d', 1, 100, 100});
            // The move reports only the left button, and the right press in the next step adds to
            // the held set, which then holds both.
            send({'m', 1, 120, 110});
            send({'d', 2, 140, 120});
            send({'m', 3, 160, 130});
            send({'u', 2, 180, 140});
            send({'m', 1, 200, 150});
            send({'u', 1, 220, 160});
        } else if (change == "line") {
            paint().variables.currentTool = PaintVariables::LineTool;
            // The line tool draws from press to release.
            send({'d', 1, 10, 200});
            send({'u', 1, 600, 20});
        } else if (change == "line, two buttons") {
            paint().variables.currentTool = PaintVariables::LineTool;
            send({'d', 1, 10, 200});
            // The right press falls between the left press and release, and the right release
            // comes last. A single undo must still return to before.
            send({'d', 2, 50, 50});
            send({'u', 1, 600, 20});
            send({'u', 2, 300, 380});
        } else if (change == "new") {
            paint().form()->runCommand("new");
        } else if (change == "open") {
            QImage picture(120, 80, QImage::Format_RGB32);
            picture.fill(Qt::green);
            const QString path = dir->filePath("green.bmp");
            QVERIFY(picture.save(path));
            openPicture(path);
        } else {
            // Width 3000 and height 2000 twips, answered in that order to the two prompts.
            env->dialogs.promptAnswers.enqueue(QStringLiteral("3000"));
            env->dialogs.promptAnswers.enqueue(QStringLiteral("2000"));
            paint().form()->runCommand("size");
        }
        const QImage after = canvas()->image().copy();
        // If the change did nothing, the undo comparisons below would pass without proving
        // anything.
        QVERIFY(after != before);
        const std::uint8_t tool = paint().variables.currentTool;
        const platform::ColourValue pen = canvas()->foreColor();

        // The key goes to the form, not the canvas, so undo works whichever control has the focus.
        QTest::keyClick(paint().form(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(canvas()->image(), before);
        QCOMPARE(canvas()->size(), sizeBefore);
        // Undo touches nothing but the canvas.
        QCOMPARE(paint().variables.currentTool, tool);
        QCOMPARE(canvas()->foreColor(), pen);
        // Width 5, from Command4 above.
        QCOMPARE(canvas()->drawWidth(), 5);

        QTest::keyClick(paint().form(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(canvas()->image(), after);
        QTest::keyClick(paint().form(), Qt::Key_Z, Qt::ControlModifier);
        // Ctrl+Shift+Z redoes too, after Ctrl+Z has undone the change again.
        QTest::keyClick(paint().form(), Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(canvas()->image(), after);
        // A new change after an undo drops what could be redone.
        QTest::keyClick(paint().form(), Qt::Key_Z, Qt::ControlModifier);
        // The tool is set again because the "new" row resets it to NoTool.
        paint().variables.currentTool = PaintVariables::PencilTool;
        send({'d', 1, 300, 300});
        send({'u', 1, 300, 300});
        const QImage latest = canvas()->image().copy();
        QTest::keyClick(paint().form(), Qt::Key_Y, Qt::ControlModifier);
        // Nothing changes on Ctrl+Y because the new stroke cleared the redo history.
        QCOMPARE(canvas()->image(), latest);
    }

    void undoBringsBackWhatClsRestores() {
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const QString path = dir->filePath("blue.bmp");
        QVERIFY(picture.save(path));
        openPicture(path);
        // After this, the canvas has no picture.
        paint().form()->runCommand("new"); // blank, no picture
        QVERIFY(!canvas()->hasPicture());
        // undo() returns whether there was a step to take back.
        QVERIFY(canvas()->undo());
        QVERIFY(canvas()->hasPicture());
        // Cls clears the canvas back to its picture, so the restored blue shows, not the
        // background.
        canvas()->Cls();
        QCOMPARE(canvas()->image().pixel(10, 10), QColor(Qt::blue).rgb());
    }

    void historyGoesWithTheWindowAndStaysWhenHidden() {
        paint().variables.currentTool = PaintVariables::PencilTool;
        send({'d', 1, 50, 50});
        send({'u', 1, 50, 50});
        // Switching to another tool hides paint without closing it. The history must survive that,
        // and close with the close box.
        frame->showTool(QStringLiteral("notes")); // hidden
        frame->showTool(QStringLiteral("paint"));
        QCOMPARE(canvas()->document()->undoSteps(), 1);
        closeWithCloseBox(paint());
        frame->showTool(QStringLiteral("paint"));
        QCOMPARE(canvas()->document()->undoSteps(), 0);
        QVERIFY(!canvas()->undo());
    }

    void closingTakesTheFormAndItsHandlersAlong() {
        paint().variables.currentTool = PaintVariables::LineTool;
        // A QPointer becomes null when the form is destroyed, which the next checks rely on.
        QPointer<QWidget> form = paint().form();
        closeWithCloseBox(paint());
        QVERIFY(!form);           // the controls and handlers are gone
        QVERIFY(!paint().form()); // nothing is left to call into
        frame->showTool(QStringLiteral("paint"));
        QVERIFY(paint().form());
        // The current tool lives in paint().variables, outside the form, so it survives the close.
        // Only "new" sets it back to NoTool.
        QCOMPARE(paint().variables.currentTool, std::uint8_t(PaintVariables::LineTool));
        paint().form()->runCommand("new");
        QCOMPARE(paint().variables.currentTool, std::uint8_t(PaintVariables::NoTool));
    }

    void layout() {
        // At 15 twips per pixel, the 697 x 449 canvas is 10455 x 6735 twips. The image is 4 pixels
        // smaller each way, inside a 2-pixel border.
        QCOMPARE(canvas()->geometry(), QRect(96, 24, 697, 449));
        QCOMPARE(canvas()->image().size(), QSize(693, 445));
        QCOMPARE(canvas()->widthTwips(), 10455);
        QCOMPARE(canvas()->heightTwips(), 6735);
        QCOMPARE(canvas()->accessibleName(), QStringLiteral("Canvas"));
        QCOMPARE(control("picColor")->accessibleName(), QStringLiteral("Current colour"));
        QCOMPARE(control("Picture12")->accessibleName(), QStringLiteral("brown"));
        QVERIFY(!chooserShown());
        QCOMPARE(control("ToolPop")->geometry(), QRect(344, 200, 169, 81));
        // Command14 is the widest pen, 55.
        QCOMPARE(qobject_cast<QPushButton*>(control("Command14"))->text(), QStringLiteral("55"));
        // 720,1080 twips inside the pen-width box's 2-pixel border.
        QCOMPARE(control("Command14")->geometry(), QRect(48 + 2, 72 + 2, 25, 25));
        QCOMPARE(canvas()->foreColor(), platform::WindowText);
        QCOMPARE(canvas()->drawWidth(), 1);
        // picColor is the current-colour strip, and its back colour is read in the 0x00BBGGRR
        // form.
        QCOMPARE(qobject_cast<PictureBox*>(control("picColor"))->backColor(), 0x00404040u);
        // Only the docked bars follow the window.
        paint().client()->resize(1500, 900);
        QCOMPARE(control("Toolbar1")->width(), 1500);
        QCOMPARE(control("Toolbar2")->height(), 900 - 22);
        QCOMPARE(canvas()->geometry(), QRect(96, 24, 697, 449));
    }

    void mouse_data() {
        // 0 is no tool, 1 the pencil and 2 the line. Points in painted must read red and points in
        // blank the background. chooser says whether ToolPop must be showing afterwards.
        QTest::addColumn<int>("tool");
        QTest::addColumn<QList<MouseStep>>("steps");
        QTest::addColumn<QList<QPoint>>("painted");
        QTest::addColumn<QList<QPoint>>("blank");
        QTest::addColumn<bool>("chooser");

        using L = QList<MouseStep>;
        using P = QList<QPoint>;
        // Each of the left, right and middle buttons on its own gives the same result for these
        // three rows.
        for (int b : {1, 2, 4}) {
            const QByteArray n = QByteArray::number(b);
            QTest::newRow("no tool, press " + n)
                << 0 << L{{'d', b, 50, 50}, {'u', b, 50, 50}} << P{} << P{{50, 50}} << true;
            QTest::newRow("pencil, click " + n) << 1 << L{{'d', b, 50, 50}, {'u', b, 50, 50}}
                                                << P{{50, 50}} << P{{60, 50}} << false;
            // A 5-pixel line along y 20 paints its middle at (40, 20). (40, 30) lies 10 pixels
            // below, outside the pen.
            QTest::newRow("line, press and release " + n)
                << 2 << L{{'d', b, 20, 20}, {'m', b, 60, 20}, {'u', b, 60, 20}}
                << P{{20, 20}, {40, 20}, {60, 20}} << P{{40, 30}} << false;
        }
        // A left drag leaves a dot at each event point and nothing between them: (65, 50) and (95,
        // 50) fall halfway between dots 30 pixels apart.
        QTest::newRow("pencil, drag left")
            << 1 << L{{'d', 1, 50, 50}, {'m', 1, 80, 50}, {'m', 1, 110, 50}, {'u', 1, 110, 50}}
            << P{{50, 50}, {80, 50}, {110, 50}} << P{{65, 50}, {95, 50}} << false;
        // A move with only the right button held adds no dot; only the press is painted.
        QTest::newRow("pencil, drag right")
            << 1 << L{{'d', 2, 50, 50}, {'m', 2, 80, 50}, {'u', 2, 80, 50}} << P{{50, 50}}
            << P{{80, 50}} << false;
        // Both presses leave dots. The move with both buttons held and the releases add nothing at
        // (90, 50).
        QTest::newRow("pencil, left and right held")
            << 1
            << L{{'d', 1, 50, 50},
                 {'d', 2, 70, 50},
                 {'m', 3, 90, 50},
                 {'u', 2, 90, 50},
                 {'u', 1, 90, 50}}
            << P{{50, 50}, {70, 50}} << P{{90, 50}} << false;
        // Without a release, the line tool paints nothing, not even at the press.
        QTest::newRow("line draws nothing while dragging")
            << 2 << L{{'d', 1, 20, 20}, {'m', 1, 60, 20}} << P{} << P{{20, 20}, {40, 20}, {60, 20}}
            << false;
        // The release at x -50 lies outside the canvas. The line runs from the press to the left
        // edge at x 0, and (30, 20) lies on the far side of the start.
        QTest::newRow("line released outside the canvas")
            << 2 << L{{'d', 1, 20, 20}, {'u', 1, -50, 20}} << P{{0, 20}, {20, 20}} << P{{30, 20}}
            << false;
        // With no tool, moves paint nothing; the press still shows the chooser.
        QTest::newRow("no tool, moves draw nothing")
            << 0 << L{{'d', 1, 50, 50}, {'m', 1, 80, 50}, {'u', 1, 80, 50}} << P{}
            << P{{50, 50}, {80, 50}} << true;
    }

    void mouse() {
        QFETCH(int, tool);
        QFETCH(QList<MouseStep>, steps);
        QFETCH(QList<QPoint>, painted);
        QFETCH(QList<QPoint>, blank);
        QFETCH(bool, chooser);
        // Red and 5 pixels, so that painted and blank points can be told apart at the distances
        // the rows use.
        click("Picture1"); // pure red
        click("Command4"); // width 5
        paint().variables.currentTool = std::uint8_t(tool);
        for (const MouseStep& step : steps)
            send(step);
        for (const QPoint& p : painted)
            QVERIFY2(pixel(p.x(), p.y()) == red,
                     qPrintable(QStringLiteral("%1,%2 not painted").arg(p.x()).arg(p.y())));
        for (const QPoint& p : blank)
            QVERIFY2(pixel(p.x(), p.y()) == background(),
                     qPrintable(QStringLiteral("%1,%2 painted").arg(p.x()).arg(p.y())));
        QCOMPARE(chooserShown(), chooser);
    }

    void dotIsAsWideAsThePen_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("width");
        // The row name is the width that the button sets.
        QTest::newRow("1") << "Command3" << 1;
        QTest::newRow("20") << "Command7" << 20;
        QTest::newRow("55") << "Command14" << 55;
    }
    void dotIsAsWideAsThePen() {
        QFETCH(QString, button);
        QFETCH(int, width);
        click("Picture6"); // pure blue
        click(button);
        // Tool 1 is the pencil, the value that runCommand("pencil") sets in
        // chooserButtonsAndToolbarKeys.
        paint().variables.currentTool = 1;
        send({'d', 1, 200, 200});
        send({'u', 1, 200, 200});
        int across = 0;
        int down = 0;
        // Counts the pure blue pixels along row 200 and down column 200. A round or square dot
        // centred on (200, 200) gives its full width on both lines, for example 20 and 20 for
        // Command7.
        for (int x = 0; x < canvas()->image().width(); ++x)
            across += pixel(x, 200) == 0xFF0000FF;
        for (int y = 0; y < canvas()->image().height(); ++y)
            down += pixel(200, y) == 0xFF0000FF;
        QCOMPARE(across, width);
        QCOMPARE(down, width);
    }

    void lineStartIsRoundedHalfToEven() {
        paint().variables.currentTool = 2;
        // The press point is given as floats with exact halves: 22.5 goes down to 22 and 37.5 goes
        // up to 38, since both go to the even neighbour.
        paint().form()->pressOnCanvas(1, 0, 22.5f, 37.5f);
        QCOMPARE(paint().variables.lineStartX, 22);
        QCOMPARE(paint().variables.lineStartY, 38);
        // The release keeps the start point.
        paint().form()->releaseOnCanvas(1, 0, 300.f, 300.f);
        QCOMPARE(paint().variables.lineStartX, 22);
    }

    // The toolbar shows the chosen tool pressed, however it was chosen.
    void chosenToolShows_data() {
        // "bar:" followed by a key clicks that toolbar button. "canvas" clicks the canvas, which
        // brings up the chooser when no tool is set. "reopen" closes the window and shows it
        // again. Any other step is a control name.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("pressed"); // the tool's key, or none
        QTest::newRow("none at first") << QStringList{} << "";
        QTest::newRow("pencil") << QStringList{"bar:pencil"} << "pencil";
        QTest::newRow("line") << QStringList{"bar:line"} << "line";
        QTest::newRow("pencil twice") << QStringList{"bar:pencil", "bar:pencil"} << "pencil";
        QTest::newRow("line after pencil") << QStringList{"bar:pencil", "bar:line"} << "line";
        QTest::newRow("pencil from the chooser") << QStringList{"canvas", "Command1"} << "pencil";
        QTest::newRow("line from the chooser") << QStringList{"canvas", "Command2"} << "line";
        // New and Ctrl+N clear the tool, so no button shows pressed.
        QTest::newRow("new") << QStringList{"bar:line", "bar:new"} << "";
        QTest::newRow("Ctrl+N") << QStringList{"bar:pencil", "Ctrl+N"} << "";
        // Resizing keeps the tool, and so does closing and reopening, since the tool lives outside
        // the form.
        QTest::newRow("resized") << QStringList{"bar:line", "bar:size"} << "line";
        QTest::newRow("window closed and opened again")
            << QStringList{"bar:line", "reopen"} << "line";
    }
    void chosenToolShows() {
        QFETCH(QStringList, steps);
        QFETCH(QString, pressed);
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        for (const QString& step : steps) {
            if (step.startsWith("bar:")) {
                // mid(4) drops the "bar:" prefix, leaving the toolbar key.
                QTest::mouseClick(toolbar()->button(step.mid(4)), Qt::LeftButton);
            } else if (step == "canvas") {
                send({'d', 1, 50, 50});
                send({'u', 1, 50, 50});
            } else if (step == "Ctrl+N") {
                QTest::keyClick(paint().form(), Qt::Key_N, Qt::ControlModifier);
            } else if (step == "reopen") {
                closeWithCloseBox(paint());
                frame->showTool("paint");
            } else {
                click(step);
            }
        }
        // Exactly the chosen tool shows pressed, or neither, and each button's pressed state must
        // match what the accessibility interface reports.
        QCOMPARE(shownPressed(toolbar()->button("pencil")), pressed == "pencil");
        QCOMPARE(shownPressed(toolbar()->button("line")), pressed == "line");
        // The commands show no state.
        for (const char* key : {"new", "open", "save", "size"})
            QVERIFY(!toolbar()->button(key)->isCheckable());
    }

    // The pen-width panel shows the width in use pressed, and says it.
    void widthInUseShows_data() {
        // Names of the width buttons to click, in order, or "reopen".
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("width");
        QTest::newRow("1 at first") << QStringList{} << 1;
        QTest::newRow("20") << QStringList{"Command7"} << 20;
        QTest::newRow("20 twice") << QStringList{"Command7", "Command7"} << 20;
        QTest::newRow("55 after 20") << QStringList{"Command7", "Command14"} << 55;
        QTest::newRow("1 after 55") << QStringList{"Command14", "Command3"} << 1;
        // Closing resets the pen to 1 pixel, as closingResetsTheControlsButNotTheTool also checks.
        QTest::newRow("window closed and opened again") << QStringList{"Command14", "reopen"} << 1;
    }
    void widthInUseShows() {
        QFETCH(QStringList, clicks);
        QFETCH(int, width);
        for (const QString& name : clicks) {
            if (name == "reopen") {
                closeWithCloseBox(paint());
                frame->showTool("paint");
            } else {
                click(name);
            }
        }
        QCOMPARE(canvas()->drawWidth(), width);
        QStringList shown;
        // Command3 to Command14 are the twelve width buttons, and each one's text is the width it
        // sets.
        for (int i = 3; i <= 14; ++i) {
            auto* button =
                qobject_cast<QAbstractButton*>(control(QStringLiteral("Command%1").arg(i)));
            if (shownPressed(button))
                shown << button->text();
        }
        // Exactly one button shows pressed, and its text is the width in use.
        QCOMPARE(shown, QStringList{QString::number(width)});
        // Picture17 describes the width, with the singular only for 1.
        QCOMPARE(control("Picture17")->accessibleDescription(),
                 width == 1 ? QStringLiteral("1 pixel") : QStringLiteral("%1 pixels").arg(width));
    }

    // Ctrl+N, Ctrl+O and Ctrl+S do what the toolbar's New, Open and Save do,
    // dialogs and all.
    void fileKeys() {
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        click("Picture1");
        paint().variables.currentTool = PaintVariables::PencilTool;
        send({'d', 1, 40, 40});
        send({'u', 1, 40, 40});
        const QString path = dir->filePath("keyed.bmp");
        env->dialogs.saveAnswers.enqueue(path);
        // Ctrl+S opens the same save dialog as the toolbar's Save, answered with the queued path.
        QTest::keyClick(paint().form(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(env->dialogs.calls, QStringList{"save"});
        waitForLoad(paint()); // written on a worker
        // Picture pixel (40, 40) is the same pixel in the saved file.
        QCOMPARE(QImage(path).pixel(40, 40), red);

        QImage green(40, 30, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(dir->filePath("green.bmp")));
        env->dialogs.openAnswers.enqueue(dir->filePath("green.bmp"));
        QTest::keyClick(paint().form(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(env->dialogs.calls, (QStringList{"save", "open"}));
        // While the picture is read, the keys wait as the toolbar does.
        QTest::keyClick(paint().form(), Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(paint().form(), Qt::Key_N, Qt::ControlModifier);
        waitForLoad(paint());
        QCOMPARE(env->dialogs.calls, (QStringList{"save", "open"}));
        QCOMPARE(canvas()->image().size(), QSize(40, 30));
        QCOMPARE(pixel(10, 10), QColor(Qt::green).rgb());

        // New blanks the canvas at the opened picture's 40 x 30 size and clears the tool.
        QTest::keyClick(paint().form(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(pixel(10, 10), background());
        QCOMPARE(paint().variables.currentTool, std::uint8_t(PaintVariables::NoTool));
        QCOMPARE(env->dialogs.calls, (QStringList{"save", "open"}));     // New asks nothing
        // A single step back brings back the opened picture.
        QTest::keyClick(paint().form(), Qt::Key_Z, Qt::ControlModifier); // one step back
        QCOMPARE(pixel(10, 10), QColor(Qt::green).rgb());
    }

    void chooserButtonsAndToolbarKeys() {
        // With no tool, a press shows the chooser.
        send({'d', 1, 50, 50});
        QVERIFY(chooserShown());
        send({'d', 1, 60, 60}); // further presses keep it up and draw nothing
        QVERIFY(chooserShown());
        // Choosing a tool from the toolbar leaves the chooser up; only its own buttons close it.
        paint().form()->runCommand("pencil"); // the chooser stays
        QCOMPARE(paint().variables.currentTool, std::uint8_t(1));
        QVERIFY(chooserShown());
        click("Command2");
        QCOMPARE(paint().variables.currentTool, std::uint8_t(2));
        QVERIFY(!chooserShown());
        paint().form()->runCommand("new");
        QCOMPARE(paint().variables.currentTool, std::uint8_t(0));
        send({'d', 1, 50, 50});
        QVERIFY(chooserShown());
        click("Command1");
        QCOMPARE(paint().variables.currentTool, std::uint8_t(1));
        QVERIFY(!chooserShown());
        // Command keys must match exactly. Another case, an empty key, an unknown key or a
        // trailing space each leave the tool at 1.
        for (const char* key : {"Pencil", "LINE", "", "resize", "new "}) {
            paint().form()->runCommand(key);
            QCOMPARE(paint().variables.currentTool, std::uint8_t(1));
        }
    }

    // The chooser is an opaque panel: its caption reads on any picture.
    void chooserHidesThePictureUnderIt() {
        // A black picture, so that any part of it showing through the chooser would count as black
        // pixels.
        QImage dark(600, 400, QImage::Format_RGB32);
        dark.fill(Qt::black);
        const QString path = dir->filePath("dark.bmp");
        QVERIFY(dark.save(path));
        openPicture(path);
        send({'d', 1, 50, 50});
        send({'u', 1, 50, 50});
        QVERIFY(chooserShown());
        QWidget* chooser = control("ToolPop");
        const QImage shot = paint().form()->grab().toImage();
        // Inset by 3 pixels to leave out the chooser's frame.
        const QRect inside = chooser->geometry().adjusted(3, 3, -3, -3);
        int black = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                black += shot.pixel(x, y) == qRgb(0, 0, 0);
        const int area = inside.width() * inside.height();
        // Only the caption's letters are black.
        QVERIFY2(black < area / 5, qPrintable(QStringLiteral("%1 of %2").arg(black).arg(area)));
        const QColor face = chooser->palette().color(QPalette::Window);
        // Near the bottom-right corner, the pixel is the panel's own window colour.
        QCOMPARE(QColor(shot.pixel(inside.bottomRight() - QPoint(2, 2))), face);
    }

    void swatches_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint32>("colour");
        // The palette's eighteen colour values, 0x00BBGGRR.
        const std::array<std::tuple<const char*, const char*, quint32>, 18> palette = {{
            {"pure red", "Picture1", 0x000000FF},
            {"light red", "Picture2", 0x008080FF},
            {"yellow", "Picture3", 0x0000FFFF},
            {"light green", "Picture4", 0x0080FF80},
            {"dark green", "Picture5", 0x00008000},
            {"pure blue", "Picture6", 0x00FF0000},
            {"navy", "Picture7", 0x00800000},
            {"purple", "Picture8", 0x00800080},
            {"violet", "Picture9", 0x00C000C0},
            {"magenta", "Picture10", 0x00FF00FF},
            {"pale violet", "Picture11", 0x00FFC0FF},
            {"brown", "Picture12", 0x00404080},
            {"rust", "Picture13", 0x000040C0},
            {"orange", "Picture14", 0x000080FF},
            {"light orange", "Picture15", 0x0080C0FF},
            {"pink", "Picture16", 0x00C0C0FF},
            {"dark purple", "Picture18", 0x00400040},
            {"white", "Picture19", 0x00FFFFFF},
        }};
        // Each row is named by its colour name and carries the control name and the colour value.
        for (const auto& [colourName, name, colour] : palette)
            QTest::newRow(colourName) << QString(name) << colour;
    }
    void swatches() {
        QFETCH(QString, name);
        QFETCH(quint32, colour);
        // The 20-pixel width is set first, so the last check shows that choosing a colour keeps
        // the width.
        click("Command7"); // width 20
        click(name);
        // The canvas's pen colour and the picColor strip both take the swatch's value.
        QCOMPARE(canvas()->foreColor(), colour);
        QCOMPARE(qobject_cast<PictureBox*>(control("picColor"))->backColor(), colour);
        QCOMPARE(canvas()->drawWidth(), 20);
    }

    // After a dialog, a prompt or the work it starts, the keys go back to
    // the canvas: the dialog is a window of its own, and the suite's window
    // is active again only a moment after it closes.
    void keysGoBackToTheCanvas_data() {
        QTest::addColumn<QString>("command");
        // "open, refused" opens a file that holds text instead of a picture.
        for (const char* command : {"open", "open, refused", "save", "size", "colour"})
            QTest::newRow(command) << command;
    }
    void keysGoBackToTheCanvas() {
        QFETCH(QString, command);
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        // The canvas must own the focus before the command, so that the test can check that the
        // focus returns to it.
        canvas()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), canvas());
        env->dialogs.takesFocus = true;
        if (command.startsWith("open")) {
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::green);
            const QString path = dir->filePath("picture.png");
            QVERIFY(picture.save(path));
            // writeFile returns the path of the file it wrote, here a file that no reader accepts
            // as a picture.
            env->dialogs.openAnswers.enqueue(command == "open" ? path
                                                                : writeFile("no.png", "no picture"));
            paint().form()->runCommand("open");
        } else if (command == "save") {
            env->dialogs.saveAnswers.enqueue(dir->filePath("saved.png"));
            paint().form()->runCommand("save");
        } else if (command == "size") {
            // Two answers, for the width prompt and then the height prompt.
            env->dialogs.promptAnswers << QString("3000") << QString("3000");
            paint().form()->runCommand("size");
        } else {
            env->dialogs.colourAnswers.enqueue(QColor(255, 0, 0));
            // The button is clicked directly, the way its key shortcut would click it.
            qobject_cast<QPushButton*>(control("cmdColor"))->click(); // as its key does
        }
        waitForLoad(paint());
        // Retried because the window becomes active again only some time after the dialog closes.
        QTRY_VERIFY(QApplication::activeWindow() == frame.get());
        QTRY_COMPARE(QApplication::focusWidget(), canvas());
    }

    void moreColours() {
        auto* strip = qobject_cast<PictureBox*>(control("picColor"));
        // No answer is queued, so the dialog is cancelled. With no colour confirmed before, the
        // result is black, 0.
        click("cmdColor"); // cancelled at first use: black
        QCOMPARE(canvas()->foreColor(), 0u);
        QCOMPARE(strip->backColor(), 0u);
        env->dialogs.colourAnswers.enqueue(QColor(255, 0, 0));
        click("cmdColor");
        // QColor(255, 0, 0) becomes 0x000000FF in the 0x00BBGGRR form.
        QCOMPARE(canvas()->foreColor(), 0x000000FFu);
        // Yellow in between, so that the next cancel must return to the last confirmed colour, not
        // to the last colour used.
        click("Picture3");
        QCOMPARE(canvas()->foreColor(), 0x0000FFFFu);
        click("cmdColor"); // cancelled again: the last confirmed red
        QCOMPARE(canvas()->foreColor(), 0x000000FFu);
        QCOMPARE(strip->backColor(), 0x000000FFu);
    }

    void closingResetsTheControlsButNotTheTool() {
        click("Picture1");
        // Command14 is the 55-pixel pen, so the line from (20, 20) to (80, 80) covers (50, 50).
        click("Command14");
        paint().variables.currentTool = 2;
        send({'d', 1, 20, 20});
        send({'u', 1, 80, 80});
        closeWithCloseBox(paint());
        frame->showTool("paint");
        QVERIFY(paint().exists());
        // The drawing goes with the closed window: the reopened canvas is blank.
        QCOMPARE(pixel(50, 50), background());
        QCOMPARE(canvas()->foreColor(), platform::WindowText);
        QCOMPARE(canvas()->drawWidth(), 1);
        QCOMPARE(qobject_cast<PictureBox*>(control("picColor"))->backColor(), 0x00404040u);
        // The tool and the line start are kept outside the form, so they survive the close.
        QCOMPARE(paint().variables.currentTool, std::uint8_t(2));
        QCOMPARE(paint().variables.lineStartX, 308); // (20.5 px) * 15, halves to even
        // The dialog's colour went with the window: cancelled means black again.
        click("cmdColor");
        QCOMPARE(canvas()->foreColor(), 0u);
    }

    void openAGoodBitmap() {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(qRgb(10, 200, 30));
        const QString path = dir->filePath("good.bmp");
        QVERIFY(picture.save(path, "BMP"));
        paint().variables.currentTool = 1;
        // The press is never released, and opening a picture must still work and keep the tool.
        send({'d', 1, 5, 5});
        openPicture(path);
        QCOMPARE(canvas()->image().size(), QSize(40, 30));
        // The canvas keeps its laid-out position even when it takes the picture's size.
        QCOMPARE(canvas()->pos(), QPoint(96, 24));
        QCOMPARE(pixel(5, 5), qRgb(10, 200, 30));
        QCOMPARE(paint().variables.currentTool, std::uint8_t(1));
        // "new" blanks it and keeps the picture's size.
        paint().form()->runCommand("new");
        QCOMPARE(canvas()->image().size(), QSize(40, 30));
        QCOMPARE(pixel(5, 5), background());
    }

    void openFailuresLeaveTheCanvas_data() {
        // Each kind names one way an open can fail. "empty" hands an empty path to the dialog's
        // answer.
        QTest::addColumn<QString>("kind");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("text named .bmp") << "text";
        QTest::newRow("truncated bitmap") << "truncated";
        QTest::newRow("empty name") << "empty";
    }
    void openFailuresLeaveTheCanvas() {
        QFETCH(QString, kind);
        click("Picture1");
        paint().variables.currentTool = 1;
        // A red dot, so that a canvas left as it was can be told apart from a blank one.
        send({'d', 1, 30, 30});
        const QImage before = canvas()->image();
        // An answer is queued for the open dialog according to the kind; "cancel" queues none.
        if (kind == "missing")
            env->dialogs.openAnswers.enqueue(dir->filePath("nothing.bmp"));
        else if (kind == "text")
            env->dialogs.openAnswers.enqueue(writeFile("notes.bmp", "just some words\n"));
        else if (kind == "truncated") {
            QImage picture(64, 64, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            QVERIFY(picture.save(dir->filePath("full.bmp"), "BMP"));
            QFile full(dir->filePath("full.bmp"));
            QVERIFY(full.open(QIODevice::ReadOnly));
            // Only the first 400 bytes of a 64 x 64 bitmap, whose pixel data alone is 12,288
            // bytes.
            env->dialogs.openAnswers.enqueue(writeFile("cut.bmp", full.readAll().left(400)));
        } else if (kind == "empty")
            openPicture(QString());
        // The canvas is unchanged, and the check below shows that no error message was shown for
        // any of these.
        QCOMPARE(canvas()->image(), before);
        QVERIFY(env->dialogs.errors.isEmpty());
    }

    void saveIsReadBackByAnotherProgram() {
        // Looks in PATH and then in /usr/bin.
        const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        click("Picture6");
        click("Command5"); // 10 pixels
        paint().variables.currentTool = 1;
        send({'d', 1, 100, 60});
        // A name with no extension is saved as a bitmap; saveWritesTheFormatTheNameAsks checks the
        // same case.
        const QString path = dir->filePath("pic"); // no extension is added
        env->dialogs.saveAnswers.enqueue(path);
        paint().form()->runCommand("save");
        waitForLoad(paint());
        QVERIFY(env->dialogs.errors.isEmpty());
        QVERIFY(QFile::exists(path));
        if (python.isEmpty())
            SKIP_UNLESS_REQUIRED("no python3 with Pillow");
        QProcess reader;
        // Pillow prints the format, the mode, the size, the dot's pixel at (100, 60) and the
        // background at (0, 0).
        reader.start(python, {"-c",
                              "import sys\nfrom PIL import Image\n"
                              "im = Image.open(sys.argv[1])\n"
                              "print(im.format, im.mode, im.size[0], im.size[1], "
                              "im.getpixel((100, 60)), im.getpixel((0, 0)))",
                              path});
        QVERIFY(reader.waitForFinished(30000));
        const QString out = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
        if (out.isEmpty())
            SKIP_UNLESS_REQUIRED("Pillow is not installed");
        const QColor bg = platform::toQColor(platform::WindowBackground);
        // The full 693 x 445 image, a pure blue dot and the window background colour in the
        // corner.
        QCOMPARE(out, QStringLiteral("BMP RGB 693 445 (0, 0, 255) (%1, %2, %3)")
                          .arg(bg.red())
                          .arg(bg.green())
                          .arg(bg.blue()));
    }

    void saveFailuresAreReported_data() {
        QTest::addColumn<QString>("target");
        // Each target is relative to dir; an empty target answers the dialog with dir's own path,
        // a folder.
        QTest::newRow("folder that does not exist") << "missing/pic.bmp";
        QTest::newRow("a file where a folder should be") << "plain/pic.bmp";
        QTest::newRow("a folder as the name") << "";
    }
    void saveFailuresAreReported() {
        QFETCH(QString, target);
        // A plain file named "plain", so that "plain/pic.bmp" asks for a folder where a file is.
        writeFile("plain", "x");
        const QString path = dir->filePath(target);
        env->dialogs.saveAnswers.enqueue(target.isEmpty() ? dir->path() : path);
        paint().form()->runCommand("save");
        waitForLoad(paint());
        // Exactly one error. It begins with "Save File|" and names the full path that was asked
        // for.
        QCOMPARE(env->dialogs.errors.size(), 1);
        QVERIFY2(env->dialogs.errors[0].startsWith("Save File|"),
                 qPrintable(env->dialogs.errors[0]));
        QVERIFY(env->dialogs.errors[0].contains(target.isEmpty() ? dir->path() : path));
    }

    // The picture is encoded and written on a worker: the window answers
    // meanwhile, with its canvas waiting. Cancel leaves the file as it was
    // and says so; a close waits for the save and goes once it has ended.
    void saveRunsOnAWorker_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"left to finish", "Cancel", "Ctrl+W", "File > Exit"})
            QTest::newRow(how) << how;
    }
    void saveRunsOnAWorker() {
        QFETCH(QString, how);
        QApplication::setActiveWindow(frame.get());
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        // A large picture with varied pixels, so that encoding is still under way when runCommand
        // returns.
        QImage picture(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                row[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        canvas()->setPicture(picture);
        // A file with known bytes at the target path, so that a cancelled save can be shown to
        // leave them alone.
        const QByteArray earlier = "an earlier file";
        const QString path = writeFile("picture.bmp", earlier);
        env->dialogs.saveAnswers.enqueue(path);
        paint().form()->runCommand("save");
        // Checked at once, before any event processing, that the save is running and the canvas is
        // disabled.
        QVERIFY(platform::WindowTask::isRunning(paint().client())); // under way
        QVERIFY(!canvas()->isEnabled());
        if (how == "Cancel") {
            // The Cancel button belongs to the running task on the client.
            paint().client()->findChild<QPushButton*>("Cancel")->click();
            waitForLoad(paint());
            // The earlier bytes are intact, and an error says the save was cancelled.
            QCOMPARE(contents(path), earlier);
            QCOMPARE(env->dialogs.errors.size(), 1);
            QVERIFY2(env->dialogs.errors[0].startsWith("Save File|") &&
                         env->dialogs.errors[0].contains("cancelled"),
                     qPrintable(env->dialogs.errors[0]));
            QVERIFY(canvas()->isEnabled());
            return;
        }
        if (how == "Ctrl+W")
            QTest::keyClick(frame.get(), Qt::Key_W, Qt::ControlModifier);
        else if (how == "File > Exit")
            frame->exitAction()->trigger();
        if (how == "left to finish") {
            waitForLoad(paint());
        } else {
            // A close asked for during the save leaves the window in view; it goes only once the
            // save has ended.
            QVERIFY(paint().isVisible()); // in view until the save has ended
            QTRY_VERIFY_WITH_TIMEOUT(!paint().exists(), 30000);
        }
        // File > Exit closes the whole frame as well.
        if (how == "File > Exit")
            QTRY_VERIFY(!frame->isVisible());
        QVERIFY(env->dialogs.errors.isEmpty());
        // The file on disk equals the picture whether the close came before or after the save
        // ended.
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), picture);
    }

    // A picture the editor refused to open is not offered for the next
    // save: the dialogs offer the name they offered before.
    void refusedOpenKeepsTheEarlierName_data() {
        QTest::addColumn<QString>("refused");
        QTest::newRow("damaged picture") << "damaged.bmp";
        QTest::newRow("picture over the size bound") << "wide.png";
    }
    void refusedOpenKeepsTheEarlierName() {
        QFETCH(QString, refused);
        const QString first = dir->filePath("first.bmp");
        // The first save records the name that later dialogs offer.
        env->dialogs.saveAnswers.enqueue(first);
        paint().form()->runCommand("save");
        waitForLoad(paint());
        const QString path = dir->filePath(refused);
        if (refused.endsWith(".png"))
            QVERIFY(QImage(platform::MaxPictureSide + 1, 1, QImage::Format_RGB32).save(path));
        else
            writeFile(refused, "BM and nothing a picture needs");
        // The refused file's bytes, so the check at the end can show that it was not written over.
        const QByteArray photo = contents(path);
        openPicture(path);
        // No answer is queued, so this save is cancelled after the dialog has shown its initial
        // name.
        paint().form()->runCommand("save"); // answered with the name it offers
        // The name offered is that of the earlier save, not that of the refused file.
        QCOMPARE(env->dialogs.initialFileNames.last(), first);
        QCOMPARE(contents(path), photo);
    }

    // A save over a picture this window did not open or save last first
    // puts a copy of it in the desktop's trash.
    void savingOverAnotherPictureKeepsItInTheTrash_data() {
        QTest::addColumn<bool>("openedHere");
        QTest::newRow("picture opened by this window") << true;
        QTest::newRow("picture from elsewhere") << false;
    }
    void savingOverAnotherPictureKeepsItInTheTrash() {
        QFETCH(bool, openedHere);
        QImage old(30, 20, QImage::Format_RGB32);
        old.fill(Qt::green);
        const QString path = dir->filePath("photo.bmp");
        QVERIFY(old.save(path));
        const QByteArray before = contents(path);
        // Opening the file makes this window its last opener, so saving over it needs no copy in
        // the trash.
        if (openedHere) {
            openPicture(path);
        }
        env->dialogs.saveAnswers.enqueue(path);
        paint().form()->runCommand("save");
        waitForLoad(paint());
        QVERIFY(env->dialogs.errors.isEmpty());
        // trash() has the desktop trash layout: the copies in "files", and a ".trashinfo" record
        // for each in "info".
        const QStringList kept = QDir(trash() + "/files").entryList(QDir::Files);
        // Exactly one copy when the picture came from elsewhere, and none when this window opened
        // it.
        QCOMPARE(kept, openedHere ? QStringList() : QStringList{"photo.bmp"});
        if (!openedHere) {
            QCOMPARE(contents(trash() + "/files/photo.bmp"), before);
            // The record's Path= line holds the original's canonical path, on a line of its own.
            QVERIFY(contents(trash() + "/info/photo.bmp.trashinfo")
                        .contains("\nPath=" +
                                  QFile::encodeName(QFileInfo(path).canonicalFilePath()) + "\n"));
        }
    }

    void saveCancelledWritesNothing() {
        // No answer is queued, so the dialog is cancelled.
        paint().form()->runCommand("save");
        QCOMPARE(env->dialogs.calls, QStringList{"save"});
        // Nothing at all was written to the folder.
        QVERIFY(QDir(dir->path()).isEmpty());
    }

    void resize_data() {
        // An empty optional answers a prompt with Cancel. outer is the canvas size expected
        // afterwards, errors the number of error messages, and prompts the number of dialogs
        // called.
        QTest::addColumn<QList<std::optional<QString>>>("answers");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("prompts");
        using A = QList<std::optional<QString>>;
        // At 15 twips per pixel, 3000 twips is 200 pixels.
        QTest::newRow("3000 by 3000") << A{"3000", "3000"} << QSize(200, 200) << 0 << 2;
        QTest::newRow("defaults accepted") << A{"10455", "6735"} << QSize(697, 449) << 0 << 2;
        QTest::newRow("width cancelled") << A{std::nullopt} << QSize(697, 449) << 0 << 1;
        // The width is applied even when the height prompt is cancelled or given a non-number.
        QTest::newRow("height cancelled") << A{"3000", std::nullopt} << QSize(200, 449) << 0 << 2;
        QTest::newRow("not a number") << A{"wide"} << QSize(697, 449) << 1 << 1;
        QTest::newRow("height not a number") << A{"3000", "tall"} << QSize(200, 449) << 1 << 2;
        QTest::newRow("zero") << A{"0"} << QSize(697, 449) << 1 << 1;
        QTest::newRow("negative") << A{"-3000"} << QSize(697, 449) << 1 << 1;
        // Beyond the largest width, 245820 twips, which is 16388 pixels.
        QTest::newRow("beyond the largest") << A{"300000"} << QSize(697, 449) << 1 << 1;
        // 75 twips is 5 pixels, which leaves a 1 x 1 image inside the 2-pixel border.
        QTest::newRow("smallest") << A{"75", "75"} << QSize(5, 5) << 0 << 2;
        // The message names 75 as the smallest: 74 rounds to 5 pixels too,
        // yet is refused, so that the check and the message agree.
        QTest::newRow("just below the smallest") << A{"74"} << QSize(697, 449) << 1 << 1;
        // 245820 twips is 16388 pixels, the largest width accepted.
        QTest::newRow("largest") << A{"245820"} << QSize(16388, 449) << 0 << 2;
        QTest::newRow("just above the largest") << A{"245821"} << QSize(697, 449) << 1 << 1;
    }
    void resize() {
        QFETCH(QList<std::optional<QString>>, answers);
        QFETCH(QSize, outer);
        QFETCH(int, errors);
        QFETCH(int, prompts);
        for (const auto& a : answers)
            env->dialogs.promptAnswers.enqueue(a);
        paint().form()->runCommand("size");
        QCOMPARE(canvas()->size(), outer);
        // The image is 4 pixels smaller than the widget each way, inside the border.
        QCOMPARE(canvas()->image().size(), outer - QSize(4, 4));
        QCOMPARE(env->dialogs.errors.size(), errors);
        QCOMPARE(env->dialogs.calls.size(), prompts);
        // Each prompt offers the current size in twips as its default.
        QCOMPARE(env->dialogs.calls[0],
                 QStringLiteral("prompt:Resize|Please enter the new Width|10455"));
        if (prompts == 2)
            QCOMPARE(env->dialogs.calls[1],
                     QStringLiteral("prompt:Resize|Please enter the new Height|6735"));
        // Only an answer beginning with a letter ("wide", "tall") gives the not-a-number message.
        // "0", "-3000", "74" and the numbers over the bound give the range message.
        if (errors && answers.last() && answers.last()->at(0).isLetter())
            QVERIFY(env->dialogs.errors[0].endsWith("is not a number."));
        else if (errors)
            QVERIFY2(env->dialogs.errors[0].contains("from 75 to 245820 twips"),
                     qPrintable(env->dialogs.errors[0]));
    }

    void resizeKeepsTheDrawingAtTheTopLeft() {
        click("Picture1");
        paint().variables.currentTool = 1;
        send({'d', 1, 10, 10});
        // A second press with no release between them; each press leaves a red dot.
        send({'d', 1, 600, 400});
        // 15000 x 9000 twips is 1000 x 600 pixels, so a 996 x 596 image.
        env->dialogs.promptAnswers << QString("15000") << QString("9000");
        paint().form()->runCommand("size");
        QCOMPARE(canvas()->image().size(), QSize(996, 596));
        QCOMPARE(pixel(10, 10), red);
        QCOMPARE(pixel(600, 400), red);
        // The newly added area is blank.
        QCOMPARE(pixel(900, 500), background());
        env->dialogs.promptAnswers << QString("3000") << QString("3000");
        // Shrinking to 3000 x 3000 twips gives a 196 x 196 image, which keeps the top-left dot.
        paint().form()->runCommand("size");
        QCOMPARE(canvas()->image().size(), QSize(196, 196));
        QCOMPARE(pixel(10, 10), red);
    }

    void jpegScanBombIsRefusedRealProgressiveOpens() {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        QByteArray jpeg;
        {
            QBuffer b(&jpeg);
            b.open(QIODevice::WriteOnly);
            QImageWriter writer(&b, "jpeg");
            // A progressive JPEG is split into several scans, each marked FF DA.
            writer.setProgressiveScanWrite(true);
            QVERIFY(writer.write(picture));
        }
        // The last scan, repeated: a file that decoders work through scan by scan.
        const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
        // FF D9 marks the end of the image; both markers must exist, with the last scan before the
        // end.
        const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
        QVERIFY(lastScan > 0 && end > lastScan);
        // The last scan is repeated 300 times before the end marker, so a decoder works through
        // 301 copies of the same scan.
        const QByteArray bomb =
            jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(300) + jpeg.mid(end);

        // The ordinary open is measured before the canvas holds anything else.
        const double ordinaryMs = ordinaryOpenMs();
        // Named .bmp but holding a JPEG: the real progressive file must still open, at 64 x 48.
        env->dialogs.openAnswers.enqueue(writeFile("photo.bmp", jpeg)); // named as a bitmap
        paint().form()->runCommand("open");
        waitForLoad(paint());
        QCOMPARE(canvas()->image().size(), QSize(64, 48));
        // A different picture is opened next, so that the canvas after a refused bomb can be told
        // apart from the real JPEG.
        QImage other(32, 32, QImage::Format_RGB32);
        other.fill(Qt::red);
        QVERIFY(other.save(dir->filePath("other.bmp")));
        openPicture(dir->filePath("other.bmp"));
        const QImage opened = canvas()->image();

        const double bombMs = openMs(writeFile("bomb.bmp", bomb));
        // The bomb must cost no more than withinLinear allows against the ordinary million-pixel
        // open.
        QVERIFY2(withinLinear(bombMs, ordinaryMs), qPrintable(workSaid(bombMs, ordinaryMs)));
        QCOMPARE(canvas()->image(), opened); // refused: the canvas as it was
        QVERIFY(env->dialogs.errors.isEmpty());
    }

    void hostilePictures() {
        // Earlier tests held large pictures, and a sanitizer keeps what
        // they freed: only what this test adds counts.
        QVERIFY(resetPeakMemory());
        // memoryBefore must be positive for the bound at the end to count.
        const qint64 memoryBefore = currentMemory();
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray goodBmp;
        {
            QBuffer b(&goodBmp);
            b.open(QIODevice::WriteOnly);
            small.save(&b, "BMP");
        }
        QByteArray goodPng;
        {
            QBuffer b(&goodPng);
            b.open(QIODevice::WriteOnly);
            small.save(&b, "PNG");
        }
        // 8 x 8 pixels at 3 bytes each, 192 bytes, with every row a whole number of 4-byte words.
        const QByteArray rows(8 * 8 * 3, '\x7f');
        // Each file must be refused within the time bound, leaving the canvas exactly as it was
        // and showing no error.
        QList<QPair<QString, QByteArray>> corpus = {
            {"zero bytes.bmp", QByteArray()},
            {"magic only.bmp", "BM"},
            {"header cut.bmp", goodBmp.left(20)},
            {"info header cut.bmp", goodBmp.left(40)},
            {"pixels cut.bmp", goodBmp.left(goodBmp.size() - 50)},
            {"huge claim.bmp", bmp(60000, 60000, 24, 0, rows)},
            {"largest allowed claim.bmp", bmp(16384, 16384, 32, 0, rows)},
            {"negative width.bmp", bmp(-8, 8, 24, 0, rows)},
            {"zero size.bmp", bmp(0, 0, 24, 0, rows)},
            {"bad bit count.bmp", bmp(8, 8, 13, 0, rows)},
            {"header size 0.bmp", bmp(8, 8, 24, 0, rows, 0, 0)},
            {"header size huge.bmp", bmp(8, 8, 24, 0, rows, 0, 40, 0x7FFFFFF0)},
            {"palette too large.bmp", bmp(8, 8, 8, 0, QByteArray(64, '\1'), 100000)},
            {"palette beyond file.bmp", bmp(8, 8, 8, 0, QByteArray(64, '\1'), 256, 40, 20)},
            {"bad rle8.bmp", bmp(8, 8, 8, 1, QByteArray("\x00\x02\xff\xff\x05\x01\x00\x00", 8), 2)},
            {"bad bitfields.bmp", bmp(8, 8, 16, 3, rows)},
            {"png cut.png", goodPng.left(goodPng.size() / 2)},
            {"png garbage.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, '\xee')},
            {"gif header only.gif", "GIF89a\xff\xff\xff\xff"},
            {"jpeg cut.jpg", QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF", 10)},
            {"random.bmp", QByteArray(5000, '\x5a').prepend("BM")},
        };
        const double ordinaryMs = ordinaryOpenMs();
        // Blanks the canvas after the timed ordinary open, then a red dot gives before something
        // to keep.
        paint().form()->runCommand("new");
        click("Picture1");
        paint().variables.currentTool = 1;
        send({'d', 1, 30, 30});
        const QImage before = canvas()->image();
        for (const auto& [name, bytes] : corpus) {
            // Each file is written to dir and opened through the dialog, as a user would open it.
            const double ms = openMs(writeFile(name, bytes));
            QVERIFY2(withinLinear(ms, ordinaryMs), qPrintable(name + ": " + workSaid(ms, ordinaryMs)));
            QVERIFY2(canvas()->image() == before, qPrintable(name));
        }
        // Run-length data that runs over its rows or stops short is read as
        // other readers read it, at the size the file claims, the largest
        // too, within the same bounds of time and memory.
        const QList<QPair<QString, QByteArray>> readAnyway = {
            {"rle8 runs past the end.bmp", bmp(8, 8, 8, 1, QByteArray(400, '\xff'), 2)},
            {"rle4 huge claim.bmp", bmp(16000, 16000, 4, 2, QByteArray(16, '\x10'), 16)},
        };
        for (const auto& [name, bytes] : readAnyway) {
            // The side that each file's header claims.
            const int side = name.startsWith("rle8") ? 8 : 16000;
            // As long as the ordinary picture takes for as many pixels.
            const double linearMs = ordinaryMs * std::max(1.0, double(side) * side / 1e6);
            const double ms = openMs(writeFile(name, bytes));
            QVERIFY2(withinLinear(ms, linearMs), qPrintable(name + ": " + workSaid(ms, linearMs)));
            QCOMPARE(canvas()->image().size(), QSize(side, side));
        }
        // The largest claim is one 1 GB picture, never held twice.
        const qint64 added = peakMemory() - memoryBefore;
        QVERIFY2(memoryBefore > 0 && added < 1'400'000'000, qPrintable(QString::number(added)));
        QVERIFY(env->dialogs.errors.isEmpty());
    }
    // A 4000 x 3000 picture is reached in every corner by the keys and the
    // wheel, and drawn on there at every zoom: the pencil lands on the
    // picture pixel shown under the pointer, one picture pixel wide.
    void largePictureReachedAndDrawnOn_data() {
        // zoom is "1", "3", "16" or "fit"; way and corner are the names that reach() and the test
        // body test against.
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("corner");
        // Every way at the smallest and the largest whole zoom; Home and
        // End, which the other ways reach too, at the others.
        for (const char* zoom : {"1", "3", "16", "fit"})
            for (const char* way : {"Home and End", "pages", "wheel"})
                for (const char* corner : {"top left", "top right", "bottom left", "bottom right"})
                    if (QByteArray(way) == "Home and End" || QByteArray(zoom) == "1" ||
                        QByteArray(zoom) == "16")
                        QTest::addRow("zoom %s, %s, %s", zoom, way, corner)
                            << zoom << way << corner;
        QTest::newRow("zoom 1, arrows, bottom right") << "1"
                                                      << "arrows"
                                                      << "bottom right";
    }
    void largePictureReachedAndDrawnOn() {
        QFETCH(QString, zoom);
        QFETCH(QString, way);
        QFETCH(QString, corner);
        // The corner's name decides which edges the view must reach.
        const bool right = corner.endsWith("right");
        const bool bottom = corner.startsWith("bottom");
        openLargePicture();
        const QRect laidOut = canvas()->geometry();
        paint().variables.currentTool = PaintVariables::PencilTool;
        click("Picture1"); // pure red, the pen 1 pixel wide
        // A click on the canvas gives it the keys.
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(40, 40));
        QVERIFY(canvas()->hasFocus());
        zoomBy(zoom);
        // Starting from the opposite corner makes reaching the asked-for corner really move the
        // view.
        reach("Home and End", !right, !bottom); // from the far corner
        reach(way, right, bottom);
        QCOMPARE(canvas()->geometry(), laidOut); // the layout stays

        const QSize shown = shownArea().size();
        const QSize picture(4000, 3000);
        const QImage seen = screen();
        QPoint pixel; // the screen pixel to draw on: the picture's corner there
        if (zoom == "fit") {
            // The scale that fits the whole picture. For example, a shown area of 1100 x 700 gives
            // min(0.275, 0.2333) = 0.2333.
            const double fit = std::min(double(shown.width()) / picture.width(),
                                        double(shown.height()) / picture.height());
            // The device pixels the scaled picture covers. The 1e-6 keeps a product such as
            // 999.9999 from flooring one short. With the example above at ratio 1, that is 933 x
            // 700.
            const int wide = int(std::floor(picture.width() * fit * ratio() + 1e-6));
            const int high = int(std::floor(picture.height() * fit * ratio() + 1e-6));
            // The last screen pixel that still shows the picture, on the corner's side.
            pixel = QPoint(right ? wide - 1 : 0, bottom ? high - 1 : 0);
        } else {
            pixel = QPoint(right ? seen.width() - 1 : 0, bottom ? seen.height() - 1 : 0);
            const QPoint far(right ? picture.width() - 1 : 0, bottom ? picture.height() - 1 : 0);
            // The screen corner must show exactly the picture's corner, so the view reached the
            // edge without a gap or overshoot.
            QCOMPARE(decoded(seen.pixel(pixel)), far);
            // The screen reader hears the zoom and the part in view: what
            // the screen's pixels show, the last perhaps in part.
            const double square = zoom.toDouble() * ratio();
            // Picture pixels in view, with a partial one counted. At zoom 3 and ratio 1, a
            // 1000-pixel width gives ceil(333.3) = 334. The 1e-9 keeps an exact fit from rounding
            // up.
            const int across = int(std::ceil(seen.width() / square - 1e-9));
            const int down = int(std::ceil(seen.height() / square - 1e-9));
            // At the right edge, the view ends on the last column. For example, 4000 - 334 = 3666,
            // so 3666 to 3999.
            const int left = right ? picture.width() - across : 0;
            const int top = bottom ? picture.height() - down : 0;
            QCOMPARE(canvas()->accessibleDescription(),
                     QStringLiteral("Zoom %1%, pixels %2 to %3 across and %4 to %5 down of 4000 by "
                                    "3000")
                         .arg(zoom.toInt() * 100)
                         .arg(left)
                         .arg(left + across - 1)
                         .arg(top)
                         .arg(top + down - 1));
        }
        const QImage before = canvas()->image().copy();
        // A click at the centre of the chosen screen pixel.
        clickAt(pointerAt(pixel));
        const QList<QPoint> changed = changedPixels(before, canvas()->image());
        // Exactly one picture pixel changes, because the pen is 1 pixel wide at any zoom.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(canvas()->image().pixel(changed[0]), red);
        if (zoom == "fit") {
            // A screen pixel shows several picture pixels: one of them.
            const QPoint far(right ? picture.width() - 1 : 0, bottom ? picture.height() - 1 : 0);
            // Picture pixels per screen pixel, plus one. The vertical limit is twice as wide, for
            // the fit's rounding in the other direction.
            const double span = picture.width() / (shown.width() * ratio()) + 1;
            QVERIFY2(std::abs(changed[0].x() - far.x()) <= span + 1 &&
                         std::abs(changed[0].y() - far.y()) <= 2 * span + 1,
                     qPrintable(QStringLiteral("%1,%2").arg(changed[0].x()).arg(changed[0].y())));
            QVERIFY(canvas()->accessibleDescription().endsWith(
                "the whole picture of 4000 by 3000 pixels"));
        } else {
            // At whole zooms, the changed pixel is exactly the one that the screen pixel showed.
            QCOMPARE(changed[0], decoded(seen.pixel(pixel)));
        }
    }

    // A move in the middle of the picture's range, where no edge stops
    // it, shows on the screen: what was last painted there (the window's
    // backing store, not a fresh rendering) is the part the canvas says is
    // in view, and a stroke lands where the user sees the pen.
    void moveInTheMiddleRepaints_data() {
        QTest::addColumn<QString>("move");
        // Wheel moves, key moves and Home, each starting where no edge stops it.
        for (const char* move : {"wheel one notch", "wheel two notches", "Shift+wheel", "Down",
                                 "Right", "Page Down", "Home"})
            QTest::newRow(move) << move;
    }
    void moveInTheMiddleRepaints() {
        QFETCH(QString, move);
        openLargePicture();
        canvas()->setFocus(); // the keys
        // Two pages each way move the view off its top and left edges.
        for (int i = 0; i < 2; ++i) { // into the middle of both ranges
            canvasKey(Qt::Key_PageDown);
            canvasKey(Qt::Key_PageDown, Qt::ShiftModifier);
        }
        // The window must be exposed so that grabWindow reads real content.
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QCoreApplication::processEvents();
        const QRect before = canvas()->pictureInView();
        // Both coordinates must be positive, so that every move, Home included, has room to go.
        QVERIFY(before.top() > 0 && before.left() > 0);
        if (move == "wheel one notch")
            wheel(QPoint(0, -120), Qt::NoModifier);
        else if (move == "wheel two notches")
            wheel(QPoint(0, -240), Qt::NoModifier);
        else if (move == "Shift+wheel")
            wheel(QPoint(0, -120), Qt::ShiftModifier);
        else if (move == "Home")
            canvasKey(Qt::Key_Home);
        else
            canvasKey(move == "Down"        ? Qt::Key_Down
                      : move == "Right"     ? Qt::Key_Right
                                            : Qt::Key_PageDown);
        // The move must change the part in view; otherwise the check below would prove nothing.
        QVERIFY(canvas()->pictureInView() != before);
        QCoreApplication::processEvents(); // the repaint, if one was asked for
        // The part of the canvas within the window the screen holds.
        const QPoint offset = canvas()->mapTo(frame.get(), shownArea().topLeft());
        const QRect area =
            QRect(offset, shownArea().size()) & QRect(QPoint(), frame->windowHandle()->size());
        QVERIFY(area.width() > 100 && area.height() > 100);
        // grabWindow reads what the window system holds for the window, not a fresh rendering. A
        // repaint that was missed would show the old view.
        const QImage painted =
            frame->screen()
                ->grabWindow(frame->winId(), area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        // The window system's grab is in device pixels.
        QCOMPARE(painted.size(), area.size() * ratio());
        const QPoint topLeft = canvas()->pictureInView().topLeft();
        // The first painted pixel must decode to the picture position that the canvas reports as
        // its top-left.
        QCOMPARE(decoded(painted.pixel(0, 0)), topLeft);
        const QImage rendered = screen().convertToFormat(QImage::Format_RGB32);
        // What was last painted matches a fresh render of the same area.
        QCOMPARE(painted, rendered.copy(QRect(QPoint(), painted.size())));
    }

    // At whole zooms each picture pixel is a square of whole screen
    // pixels, each of them the picture pixel's own colour, also at a
    // desktop scale of 1.5 and 2 (the same test run with QT_SCALE_FACTOR).
    void wholeZoomsShowSharpSquares_data() {
        QTest::addColumn<QString>("zoom");
        for (const char* zoom : {"1", "2", "3", "4", "16"})
            QTest::newRow(zoom) << zoom;
    }
    void wholeZoomsShowSharpSquares() {
        QFETCH(QString, zoom);
        openLargePicture();
        zoomBy(zoom);
        // Seven steps each way move the view off the edges, where partial squares could confuse
        // the run check.
        for (int i = 0; i < 7; ++i) { // somewhere inside, not at the edges
            canvasKey(Qt::Key_Down);
            canvasKey(Qt::Key_Right);
        }
        const QImage seen = screen();
        const double square = zoom.toDouble() * ratio();
        // Walks every row, or every column, decoding each pixel. Neighbours must stay on the same
        // picture line and advance by 0 or 1 picture pixels. Each run after the first must be
        // floor or ceil of square: 4 or 5 at zoom 3 and ratio 1.5, exactly 2 at zoom 2 and ratio
        // 1. The first run may be cut at the edge, and the last is never closed, so neither is
        // checked. It returns the first fault found, or an empty string.
        const auto runsAlong = [&](bool rows) {
            const int lines = rows ? seen.height() : seen.width();
            const int length = rows ? seen.width() : seen.height();
            for (int line = 0; line < lines; ++line) {
                QPoint last = decoded(rows ? seen.pixel(0, line) : seen.pixel(line, 0));
                int run = 1;
                bool first = true;
                for (int i = 1; i < length; ++i) {
                    const QPoint p = decoded(rows ? seen.pixel(i, line) : seen.pixel(line, i));
                    const QPoint step = p - last;
                    const int along = rows ? step.x() : step.y();
                    const int across = rows ? step.y() : step.x();
                    if (across != 0 || along < 0 || along > 1)
                        return QStringLiteral("%1 then %2,%3 at %4 of line %5")
                            .arg(QStringLiteral("%1,%2").arg(last.x()).arg(last.y()))
                            .arg(p.x())
                            .arg(p.y())
                            .arg(i)
                            .arg(line);
                    if (along == 1) {
                        if (!first && run != int(std::floor(square)) &&
                            run != int(std::ceil(square)))
                            return QStringLiteral("a run of %1 at %2 of line %3")
                                .arg(run)
                                .arg(i)
                                .arg(line);
                        first = false;
                        run = 0;
                    }
                    last = p;
                    ++run;
                }
            }
            return QString();
        };
        const QString rows = runsAlong(true);
        QVERIFY2(rows.isEmpty(), qPrintable(rows));
        const QString columns = runsAlong(false);
        QVERIFY2(columns.isEmpty(), qPrintable(columns));
    }

    // Zoomed out, every repaint shows each part of the picture where it
    // lies, also the first at a zoom whose smaller copies are still being
    // made: on a picture of 8 x 8 blocks of one colour each, every screen
    // row shows one row of blocks, in order, from the one at the view's edge.
    void zoomedOutRepaintsShowEachBlockWhereItLies() {
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        frame->resize(1280, 800);
        // coded(x / 8, y / 8) gives every 8 x 8 block one colour, so blocks up to 500 x 375 decode
        // to block coordinates.
        QImage blocks(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < blocks.height(); ++y)
            for (int x = 0; x < blocks.width(); ++x)
                blocks.setPixel(x, y, coded(x / 8, y / 8));
        canvas()->setPicture(blocks);
        QTRY_VERIFY(shownArea().width() > 1000);
        zoomBy("fit");
        // Every copy the whole picture needs made, a repaint at a time.
        QImage seen = screen();
        for (int i = 0; i < 1000; ++i) {
            const QImage again = screen();
            if (again == seen)
                break;
            seen = again;
        }
        const auto misplaced = [&](const QImage& seen) -> QString {
            const QRect inView = canvas()->pictureInView();
            // The block at the view's top-left corner.
            const QPoint first = inView.topLeft() / 8;
            // Where the picture ends, the window's own colour begins.
            const double scale = canvas()->zoom() * ratio();
            // Stops one device pixel short of where the scaled picture ends, so the window colour
            // beyond it is never read.
            const int wide = std::min(seen.width(), int(inView.width() * scale) - 1);
            const int high = std::min(seen.height(), int(inView.height() * scale) - 1);
            int above = first.y();
            for (int y = 0; y < high; ++y) {
                QPoint last = decoded(seen.pixel(0, y));
                // Each screen row's first block row is the same as the row above, or the next one.
                if (y > 0 && (last.y() < above || last.y() > above + 1))
                    return QStringLiteral("row of blocks %1 after %2 at %3")
                        .arg(last.y())
                        .arg(above)
                        .arg(y);
                above = last.y();
                // The corner's block may differ from the expected one by at most one block in each
                // direction, to allow for rounding of the scale.
                if (y == 0 &&
                    (std::abs(last.x() - first.x()) > 1 || std::abs(last.y() - first.y()) > 1))
                    return QStringLiteral("block %1,%2 at the corner, not %3,%4")
                        .arg(last.x())
                        .arg(last.y())
                        .arg(first.x())
                        .arg(first.y());
                for (int x = 1; x < wide; ++x) {
                    const QPoint p = decoded(seen.pixel(x, y));
                    // Along a row, the block row stays the same and the block column advances by 0
                    // or 1.
                    if (p.y() != last.y() || p.x() < last.x() || p.x() > last.x() + 1)
                        return QStringLiteral("block %1,%2 after %3,%4 at %5,%6")
                            .arg(p.x())
                            .arg(p.y())
                            .arg(last.x())
                            .arg(last.y())
                            .arg(x)
                            .arg(y);
                    last = p;
                }
            }
            return {};
        };
        QString fault = misplaced(seen);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Zooms in one step at a time up to 100%, checking the first three grabs at each zoom
        // while the smaller copies may still be in the making.
        while (canvas()->zoom() < 1) {
            QTest::keyClick(canvas(), Qt::Key_Plus, Qt::ControlModifier);
            for (int i = 0; i < 3; ++i) { // the first repaints at the zoom
                fault = misplaced(screen());
                QVERIFY2(
                    fault.isEmpty(),
                    qPrintable(QStringLiteral("zoom %1: %2").arg(canvas()->zoom()).arg(fault)));
            }
        }
    }

    // Ctrl+wheel zooms about the pointer: the picture pixel under it stays.
    void ctrlWheelZoomsAboutThePointer_data() {
        // A logical point in the shown area, scaled to a device pixel below.
        QTest::addColumn<QPoint>("pixel"); // of the screen, in the shown area
        QTest::addColumn<int>("notches");
        QTest::newRow("in, near the top left") << QPoint(40, 30) << 1;
        QTest::newRow("in twice, in the middle") << QPoint(300, 200) << 2;
        QTest::newRow("out, near the bottom right") << QPoint(600, 400) << -1;
    }
    void ctrlWheelZoomsAboutThePointer() {
        QFETCH(QPoint, pixel);
        QFETCH(int, notches);
        openLargePicture();
        zoomBy("3");
        // Twenty steps each way keep the view off the edges, so the zoom about the pointer is
        // never clamped.
        for (int i = 0; i < 20; ++i) { // away from the edges, which stop the view
            canvasKey(Qt::Key_Down);
            canvasKey(Qt::Key_Right);
        }
        const QPoint device = (QPointF(pixel) * ratio()).toPoint();
        // The picture pixel that the screen shows under the pointer before the zoom.
        const QPoint under = decoded(screen().pixel(device));
        // Positive notches zoom in and negative notches zoom out, with the pointer at that device
        // pixel's centre.
        wheel(QPoint(0, 120 * notches), Qt::ControlModifier, pointerAt(device));
        // From zoom 3, one notch in gives 4, two give 6, and one out gives 2.
        QCOMPARE(canvas()->zoom(), notches == 1 ? 4.0 : notches == 2 ? 6.0 : 2.0);
        // The same picture pixel is still under the pointer after the zoom.
        QCOMPARE(decoded(screen().pixel(device)), under);
        // Ctrl+0 goes back to a pixel a pixel.
        QTest::keyClick(canvas(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(canvas()->zoom(), 1.0);
    }

    // Tab from the last pen width reaches the canvas, whose keys then move
    // the view.
    void tabReachesTheCanvas() {
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        control("Command14")->setFocus();
        // Tab moves on from Command14, the last width button, to the canvas.
        QTest::keyClick(control("Command14"), Qt::Key_Tab);
        QVERIFY(canvas()->hasFocus());
    }

    // A picture that fits shows as laid out and does not move or shrink.
    void pictureThatFitsStays() {
        frame->resize(1280, 800); // a screen the canvas fits on
        // The whole 693 x 445 image shows at once.
        QTRY_COMPARE(shownArea().size(), QSize(693, 445));
        paint().variables.currentTool = PaintVariables::PencilTool;
        send({'d', 1, 100, 100});
        send({'u', 1, 100, 100});
        const QImage before = screen();
        QCOMPARE(before.size(), QSize(693, 445) * ratio());
        canvas()->setFocus();
        // Keys and wheel that would move or zoom the view, and for a picture that fits none of
        // them may change it.
        for (int key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_End})
            canvasKey(key);
        canvasKey(Qt::Key_End, Qt::ShiftModifier);
        wheel(QPoint(0, -360), Qt::NoModifier);
        wheel(QPoint(0, -360), Qt::ShiftModifier);
        QTest::keyClick(canvas(), Qt::Key_Minus, Qt::ControlModifier);
        wheel(QPoint(0, -120), Qt::ControlModifier);
        // Neither Ctrl+minus nor Ctrl+wheel shrinks a picture that already fits.
        QCOMPARE(canvas()->zoom(), 1.0);
        QCOMPARE(screen(), before);
        QCOMPARE(canvas()->accessibleDescription(),
                 QStringLiteral("Zoom 100%, the whole picture of 693 by 445 pixels"));
    }

    // A new picture editor shows its blank canvas without making the
    // canvas's pixels, exactly as it shows them once made; the first stroke
    // makes them and draws on them.
    void blankCanvasShowsWithoutItsPixels() {
        frame->resize(1280, 800);
        QTRY_COMPARE(shownArea().size(), QSize(693, 445));
        const QImage blank = screen();
        // A new window shows its canvas without having made its pixels yet.
        QVERIFY(canvas()->document()->blankPixel());
        QCOMPARE(blank.pixel(blank.rect().center()), background());
        // pixel() reads canvas()->image(), and that read makes the pixels.
        QCOMPARE(pixel(0, 0), background()); // the pixels made
        QVERIFY(!canvas()->document()->blankPixel());
        // The screen is the same before and after the pixels are made.
        QCOMPARE(screen(), blank);
        canvas()->Cls(); // blank again
        QVERIFY(canvas()->document()->blankPixel());
        paint().variables.currentTool = PaintVariables::PencilTool;
        // A stroke makes the pixels before it draws on them.
        send({'d', 1, 100, 100});
        send({'u', 1, 100, 100});
        QVERIFY(!canvas()->document()->blankPixel());
        QCOMPARE(pixel(0, 0), background());
        QVERIFY(pixel(100, 100) != background());
    }

    // Zoomed and moved, the tools, undo and Save work on the picture.
    void lineAndUndoAndSaveWhileZoomed() {
        openLargePicture();
        zoomBy("16");
        // Thirty steps each way at zoom 16 put the view well inside the picture.
        for (int i = 0; i < 30; ++i) {
            canvasKey(Qt::Key_Down);
            canvasKey(Qt::Key_Right);
        }
        click("Picture1");
        // No tool yet: a press brings up the chooser, whatever the zoom.
        clickAt(pointerAt(QPoint(20, 20)));
        QVERIFY(chooserShown());
        click("Command2"); // Line
        const QImage seen = screen();
        const QPoint from(30, 40), to(600, 300);
        // The picture pixels that the screen shows at the two logical points, in device pixels,
        // become the line's expected ends.
        const QPoint start = decoded(seen.pixel((QPointF(from) * ratio()).toPoint()));
        const QPoint end = decoded(seen.pixel((QPointF(to) * ratio()).toPoint()));
        const QImage before = canvas()->image().copy();
        // A press and release with no move between them; the line tool draws on release.
        mouseAt(QEvent::MouseButtonPress, pointerAt((QPointF(from) * ratio()).toPoint()),
                Qt::LeftButton);
        mouseAt(QEvent::MouseButtonRelease, pointerAt((QPointF(to) * ratio()).toPoint()),
                Qt::NoButton);
        QCOMPARE(canvas()->image().pixel(start), red);
        QCOMPARE(canvas()->image().pixel(end), red);
        const QImage drawn = canvas()->image().copy();
        QTest::keyClick(paint().form(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(canvas()->image(), before);
        QTest::keyClick(paint().form(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(canvas()->image(), drawn);
        const QString path = dir->filePath("zoomed.bmp");
        env->dialogs.saveAnswers.enqueue(path);
        paint().form()->runCommand("save");
        waitForLoad(paint()); // written on a worker
        if (QStandardPaths::findExecutable("convert").isEmpty())
            SKIP_UNLESS_REQUIRED("ImageMagick's convert is not installed");
        // The line's end pixel is red in the saved file.
        QCOMPARE(magickPixel(path, end), red);
        // A pixel that was never drawn on keeps its coded colour.
        QCOMPARE(magickPixel(path, QPoint(3999, 2999)), coded(3999, 2999));
    }

    // Save File writes the format the name asks for; a bitmap as before.
    void saveWritesTheFormatTheNameAsks_data() {
        QTest::addColumn<QString>("name");
        // BMP3 is ImageMagick's name for the bitmap format that the saved files use.
        QTest::addColumn<QString>("format"); // as ImageMagick names it
        // Extensions are matched without regard to case, and only as the file name's last suffix.
        QTest::newRow(".png") << "drawing.png"
                              << "PNG";
        QTest::newRow(".PNG") << "Drawing.PNG"
                              << "PNG";
        QTest::newRow(".jpg") << "photo.jpg"
                              << "JPEG";
        QTest::newRow(".jpeg") << "photo.jpeg"
                               << "JPEG";
        QTest::newRow(".JPG") << "PHOTO.JPG"
                              << "JPEG";
        QTest::newRow(".bmp") << "picture.bmp"
                              << "BMP3";
        QTest::newRow("no ending") << "picture"
                                   << "BMP3";
        QTest::newRow("another ending") << "picture.gif"
                                        << "BMP3";
        QTest::newRow("an ending after .png") << "picture.png.old"
                                              << "BMP3";
        // A folder named folder.png does not make the file inside it a PNG.
        QTest::newRow("in a folder named .png") << "folder.png/picture"
                                                << "BMP3";
    }
    void saveWritesTheFormatTheNameAsks() {
        QFETCH(QString, name);
        QFETCH(QString, format);
        if (QStandardPaths::findExecutable("identify").isEmpty())
            SKIP_UNLESS_REQUIRED("ImageMagick's identify is not installed");
        // The folder that the last row saves into.
        QVERIFY(QDir(dir->path()).mkpath("folder.png"));
        click("Picture6"); // pure blue
        click("Command5"); // 10 pixels
        paint().variables.currentTool = PaintVariables::PencilTool;
        send({'d', 1, 100, 60});
        send({'u', 1, 100, 60});
        const QImage drawn = canvas()->image().copy();
        const QString path = dir->filePath(name);
        env->dialogs.saveAnswers.enqueue(path);
        paint().form()->runCommand("save");
        waitForLoad(paint()); // written on a worker
        QVERIFY(env->dialogs.errors.isEmpty());
        // Every format is checked at the canvas's full 693 x 445 image size.
        QCOMPARE(identify(path, "%m %w %h"), format + " 693 445");
        if (format == "JPEG") {
            // JPEG is lossy, so the test checks the quality of 90 and a dot near pure blue instead
            // of exact pixels.
            QCOMPARE(identify(path, "%Q"), QStringLiteral("90"));
            const QRgb dot = magickPixel(path, QPoint(100, 60));
            QVERIFY2(qRed(dot) < 40 && qGreen(dot) < 40 && qBlue(dot) > 215,
                     qPrintable(QString::number(dot, 16)));
            return;
        }
        // Every pixel as drawn, as ImageMagick reads it.
        QProcess convert;
        convert.start("convert", {path, "-depth", "8", "rgb:-"});
        QVERIFY(convert.waitForFinished(60000));
        const QByteArray rgb = convert.readAllStandardOutput();
        // Raw 8-bit RGB, 693 × 3 bytes per row, read as an image.
        QImage read(reinterpret_cast<const uchar*>(rgb.constData()), 693, 445, 693 * 3,
                    QImage::Format_RGB888);
        // The output must be the full image before its pixels count.
        QCOMPARE(rgb.size(), 693 * 445 * 3);
        QCOMPARE(read.convertToFormat(QImage::Format_RGB32), drawn);
        if (format == "BMP3") {
            // The 24-bit bitmap as before: a 54-byte head, rows of whole words.
            const QByteArray bytes = contents(path);
            // 693 × 3 = 2079 bytes a row, padded to 2080. 54 + 2080 × 445 = 925,654 bytes.
            QCOMPARE(bytes.size(), 54 + ((693 * 3 + 3) & ~3) * 445);
            // Bytes 28 and 29 hold the bits per pixel.
            QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
            return;
        }
        // A PNG opened again is the picture saved.
        paint().form()->runCommand("new");
        openPicture(path);
        QCOMPARE(canvas()->image(), drawn);
    }

    // The open dialog offers the bitmaps first and every picture the editor
    // reads second; the save dialog keeps the bitmaps' filter.
    void fileDialogFilters() {
        // No answers are queued, so both dialogs are cancelled once their filters have been
        // recorded.
        paint().form()->runCommand("open"); // cancelled
        paint().form()->runCommand("save"); // cancelled
        QCOMPARE(env->dialogs.filters.size(), 2);
        const QStringList open = env->dialogs.filters[0].split(";;");
        QCOMPARE(open.size(), 2);
        QCOMPARE(open[0], QStringLiteral("*.bmp"));
        QVERIFY2(open[1].startsWith("All pictures (") && open[1].endsWith(")"),
                 qPrintable(open[1]));
        // mid(14) drops the 14 characters of "All pictures (", and chopped(1) drops the closing
        // parenthesis.
        const QStringList patterns = open[1].mid(14).chopped(1).split(' ');
        for (const char* pattern : {"*.bmp", "*.png", "*.jpg", "*.jpeg", "*.gif"})
            QVERIFY2(patterns.contains(pattern), qPrintable(open[1]));
        QCOMPARE(env->dialogs.filters[1], QStringLiteral("*.bmp"));
    }
};

// Creates the QApplication and runs every private slot of TestPaint. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPaint)
#include "tst_paint.moc"
