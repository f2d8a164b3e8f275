// The canvas document without a widget: drawing, Cls, whole changes, and
// the undo history with its byte count and budget.
#include "ui/canvas.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using platform::Canvas;

namespace {

const QColor white(Qt::white);
const QColor red(Qt::red);
const QColor blue(Qt::blue);
constexpr qint64 TileBytes = 256 * 256 * 4;

QImage filled(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A canvas of `size` in white, with no history.
void blank(Canvas& canvas, QSize size) {
    canvas.resize(size, white);
}

void dot(Canvas& canvas, int x, int y, const QColor& colour = red) {
    canvas.line(QPointF(x + 0.5, y + 0.5), QPointF(x + 0.5, y + 0.5), colour, 1);
}

// The mean of each `side` x `side` block of `image`, rounded to nearest,
// counting only the pixels a block at the edge holds.
QImage blockMeans(const QImage& image, int side) {
    QImage means((image.width() + side - 1) / side, (image.height() + side - 1) / side,
                 QImage::Format_RGB32);
    for (int by = 0; by < means.height(); ++by)
        for (int bx = 0; bx < means.width(); ++bx) {
            double r = 0, g = 0, b = 0;
            int n = 0;
            for (int y = by * side; y < std::min((by + 1) * side, image.height()); ++y)
                for (int x = bx * side; x < std::min((bx + 1) * side, image.width()); ++x) {
                    const QRgb p = image.pixel(x, y);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    ++n;
                }
            means.setPixel(bx, by,
                           qRgb(int(std::floor(r / n + 0.5)), int(std::floor(g / n + 0.5)),
                                int(std::floor(b / n + 0.5))));
        }
    return means;
}

// The whole of a reduced level, as the canvas's copies give it, made a tile
// at a time with a budget of `budget` image pixels a call.
QImage reducedLevel(Canvas& canvas, int level, qint64 budget) {
    const int side = platform::ReducedCopies::TileSide;
    const QSize size((canvas.size().width() + (1 << level) - 1) >> level,
                     (canvas.size().height() + (1 << level) - 1) >> level);
    QImage whole(size, QImage::Format_RGB32);
    QPainter painter(&whole);
    for (int row = 0; row * side < size.height(); ++row)
        for (int column = 0; column * side < size.width(); ++column) {
            const QImage* tile = nullptr;
            bool finished = false;
            for (int call = 0; call < 100000 && !finished; ++call) {
                qint64 left = budget;
                tile = canvas.reducedCopies().tile(canvas.image(), level, column, row, left,
                                                   &finished);
            }
            if (!finished)
                return {};
            painter.drawImage(column * side, row * side, *tile);
        }
    return whole;
}

} // namespace

class TestCanvas : public QObject {
    Q_OBJECT

private slots:
    // Each change is one step: Ctrl+Z brings back the canvas before it,
    // Ctrl+Y the canvas after it, whatever its kind.
    void eachChangeIsOneStep_data() {
        QTest::addColumn<QString>("change");
        for (const char* change :
             {"stroke", "line", "new", "open", "size", "two sizes", "stroke, undo in the middle"})
            QTest::newRow(change) << change;
    }

    void eachChangeIsOneStep() {
        QFETCH(QString, change);
        Canvas canvas;
        blank(canvas, QSize(600, 400));
        {
            const auto first = canvas.beginChange(Canvas::Kind::Strokes);
            dot(canvas, 10, 10, blue);
        }
        const QImage before = canvas.image().copy();
        if (change == "stroke") {
            const auto stroke = canvas.beginChange(Canvas::Kind::Strokes);
            for (int i = 0; i < 40; ++i)
                dot(canvas, 100 + i * 10, 100 + i * 5);
        } else if (change == "line") {
            const auto line = canvas.beginChange(Canvas::Kind::Strokes);
            canvas.line(QPointF(5.5, 390.5), QPointF(590.5, 5.5), red, 9);
        } else if (change == "new") {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            canvas.setPicture(QImage(), white);
        } else if (change == "open") {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            canvas.setPicture(filled(QSize(300, 700), Qt::green), white);
        } else if (change == "size") {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            canvas.resize(QSize(200, 900), white);
        } else if (change == "two sizes") {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            canvas.resize(QSize(200, 400), white);
            canvas.resize(QSize(200, 100), white);
        } else {
            // Ctrl+Z in the middle of a stroke undoes what it drew so far;
            // what it draws after that is a step of its own.
            const auto stroke = canvas.beginChange(Canvas::Kind::Strokes);
            dot(canvas, 300, 300);
            QVERIFY(canvas.undo());
            QCOMPARE(canvas.image(), before);
            dot(canvas, 310, 300);
        }
        const QImage after = canvas.image().copy();
        QVERIFY(after != before);
        QCOMPARE(canvas.undoSteps(), 2);

        QVERIFY(canvas.undo());
        QCOMPARE(canvas.image(), before);
        QVERIFY(canvas.redo());
        QCOMPARE(canvas.image(), after);
        QVERIFY(canvas.undo());
        QVERIFY(canvas.undo());
        QCOMPARE(canvas.image().pixel(10, 10), white.rgb()); // the first dot went too
        QVERIFY(!canvas.undo());
        QVERIFY(canvas.redo());
        QVERIFY(canvas.redo());
        QCOMPARE(canvas.image(), after);
    }

    // A change begun while another is open makes the open one a step, and
    // the older token no longer ends the newer change.
    void aLaterChangeEndsTheOpenOne() {
        Canvas canvas;
        blank(canvas, QSize(300, 300));
        auto stroke = canvas.beginChange(Canvas::Kind::Strokes);
        dot(canvas, 20, 20);
        {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            QCOMPARE(canvas.undoSteps(), 1); // the stroke so far
            stroke.end();                    // the stroke's last button comes up meanwhile
            canvas.resize(QSize(100, 100), white);
            canvas.resize(QSize(120, 80), white);
        }
        QCOMPARE(canvas.undoSteps(), 2); // the stroke, then both sizes as one
        QVERIFY(canvas.undo());
        QCOMPARE(canvas.size(), QSize(300, 300));
        QCOMPARE(canvas.image().pixel(20, 20), red.rgb());
    }

    // Cls brings back the picture where it was drawn over and where a
    // smaller canvas cut it away; undo brings back what Cls restored.
    void clsBringsBackThePicture() {
        Canvas canvas;
        canvas.setPicture(filled(QSize(600, 300), blue), white);
        {
            const auto stroke = canvas.beginChange(Canvas::Kind::Strokes);
            canvas.line(QPointF(10.5, 10.5), QPointF(500.5, 250.5), red, 20);
        }
        {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            canvas.resize(QSize(100, 100), white);
            canvas.resize(QSize(700, 350), white);
        }
        QCOMPARE(canvas.image().pixel(400, 50), white.rgb()); // cut away, then grown back
        canvas.cls(white);
        QCOMPARE(canvas.image().pixel(400, 50), blue.rgb());
        QCOMPARE(canvas.image().pixel(20, 20), blue.rgb());
        QCOMPARE(canvas.image().pixel(650, 320), white.rgb()); // beyond the picture
    }

    // The history counts every image it holds and keeps within its budget,
    // oldest first, also when an undo makes it hold more.
    void historyKeepsWithinItsBudget_data() {
        QTest::addColumn<QString>("steps");
        QTest::newRow("strokes") << "strokes";
        QTest::newRow("whole canvases") << "whole";
    }

    void historyKeepsWithinItsBudget() {
        QFETCH(QString, steps);
        Canvas canvas;
        // One tile covers the canvas: a stroke keeps as many bytes as a
        // whole step, 200 x 200 pixels of 4 bytes.
        blank(canvas, QSize(200, 200));
        const qint64 stepBytes = 200 * 200 * 4;
        canvas.setHistoryBudget(3 * stepBytes);
        for (int i = 0; i < 5; ++i) {
            if (steps == "strokes") {
                const auto stroke = canvas.beginChange(Canvas::Kind::Strokes);
                dot(canvas, 20 + i * 3, 20);
            } else {
                const auto whole = canvas.beginChange(Canvas::Kind::Whole);
                canvas.setPicture(filled(QSize(200, 200), QColor(i * 40, 0, 0)), white);
            }
            QVERIFY(canvas.historyBytes() <= 3 * stepBytes);
        }
        QCOMPARE(canvas.undoSteps(), 3); // the two oldest dropped
        QCOMPARE(canvas.historyBytes(), 3 * stepBytes);
        // An undone stroke also keeps the tiles it covered, to redo them;
        // an undone whole step keeps the canvas it took off the screen.
        QVERIFY(canvas.undo());
        QVERIFY(canvas.historyBytes() <= 3 * stepBytes);
        QCOMPARE(canvas.undoSteps() + canvas.redoSteps(), steps == "strokes" ? 2 : 3);
        int undone = 1;
        while (canvas.undo())
            ++undone;
        QCOMPARE(undone, steps == "strokes" ? 2 : 3);
        QVERIFY(canvas.historyBytes() <= 3 * stepBytes);
    }

    // A whole change keeps the canvas it replaced and nothing else: the
    // canvas on screen is never shared with the history, so the first
    // stroke after it copies nothing large.
    void wholeChangeHoldsOneOtherCanvas() {
        Canvas canvas;
        blank(canvas, QSize(100, 100));
        dot(canvas, 50, 50); // drawn on, so that it holds its pixels
        {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            canvas.setPicture(filled(QSize(1000, 1000), blue), white);
        }
        QCOMPARE(canvas.historyBytes(), qint64(100 * 100 * 4));
        const uchar* pixels = canvas.image().constBits();
        {
            const auto stroke = canvas.beginChange(Canvas::Kind::Strokes);
            dot(canvas, 500, 500);
        }
        QCOMPARE(canvas.image().constBits(), pixels); // drawn in place, not detached
        QVERIFY(canvas.undo());                       // the stroke
        QVERIFY(canvas.undo());                       // the open
        QCOMPARE(canvas.size(), QSize(100, 100));
        // The picture, the tile of it the dot covered (kept for Cls), and the
        // stroke's tile before and after.
        QCOMPARE(canvas.historyBytes(), qint64(1000 * 1000 * 4) + 3 * TileBytes);
        const uchar* small = canvas.image().constBits();
        dot(canvas, 5, 5); // outside any change
        QCOMPARE(canvas.image().constBits(), small);
    }

    // A blank canvas holds no pixels until something needs them: the
    // history keeps none for it, Cls without a picture lets them go, and
    // once made they are its colour, a new size's area in the new colour.
    void blankCanvasHoldsNoPixels() {
        Canvas canvas;
        blank(canvas, QSize(300, 200));
        QCOMPARE(canvas.blankPixel(), std::optional<QRgb>(white.rgb()));
        QCOMPARE(canvas.size(), QSize(300, 200));
        {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            canvas.setPicture(filled(QSize(10, 10), blue), white);
        }
        QCOMPARE(canvas.historyBytes(), qint64(0)); // the blank canvas it replaced
        QVERIFY(canvas.undo());
        QCOMPARE(canvas.blankPixel(), std::optional<QRgb>(white.rgb()));
        canvas.resize(QSize(400, 250), blue);
        QImage expected = filled(QSize(400, 250), blue);
        QPainter(&expected).fillRect(0, 0, 300, 200, white);
        QCOMPARE(canvas.image(), expected);
        QVERIFY(!canvas.blankPixel());
        dot(canvas, 5, 5);
        canvas.cls(red);
        QCOMPARE(canvas.blankPixel(), std::optional<QRgb>(red.rgb()));
        QCOMPARE(canvas.image(), filled(QSize(400, 250), red));
    }

    // The reduced copies a zoomed-out view shows are the means of the
    // picture's blocks, and stay so through every change and its undo.
    void reducedCopiesFollowEveryChange_data() {
        QTest::addColumn<QString>("change");
        for (const char* change : {"none", "stroke", "undo of a stroke", "redo of a stroke", "cls",
                                   "new picture", "size", "undo of a size"})
            QTest::newRow(change) << change;
    }
    void reducedCopiesFollowEveryChange() {
        QFETCH(QString, change);
        // Odd sizes, so that blocks at the edges hold only part of a block.
        QImage noise(1201, 777, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, 0xFF000000 | random.generate());
        Canvas canvas;
        canvas.setPicture(noise, white);
        const QList<int> levels = {1, 2, 4, 6};
        // Every level made whole, as a view that shows them makes them.
        const auto shown = [&] {
            for (int level : levels)
                QVERIFY(!reducedLevel(canvas, level, qint64(1) << 40).isNull());
        };
        shown(); // before the change
        const auto stroke = [&] {
            const auto change = canvas.beginChange(Canvas::Kind::Strokes);
            canvas.line(QPointF(3.5, 700.5), QPointF(1190.5, 20.5), red, 9);
        };
        if (change == "stroke") {
            stroke();
        } else if (change == "undo of a stroke") {
            stroke();
            shown();
            QVERIFY(canvas.undo());
        } else if (change == "redo of a stroke") {
            stroke();
            QVERIFY(canvas.undo());
            shown();
            QVERIFY(canvas.redo());
        } else if (change == "cls") {
            stroke();
            shown();
            canvas.cls(white);
        } else if (change == "new picture") {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            canvas.setPicture(filled(QSize(300, 200), blue), white);
        } else if (change == "size") {
            const auto whole = canvas.beginChange(Canvas::Kind::Whole);
            canvas.resize(QSize(900, 1000), white);
        } else if (change == "undo of a size") {
            {
                const auto whole = canvas.beginChange(Canvas::Kind::Whole);
                canvas.resize(QSize(900, 1000), white);
            }
            shown();
            QVERIFY(canvas.undo());
        }
        for (int level : levels) {
            // A small budget makes a tile over several calls, a band at a time.
            for (qint64 budget : {qint64(5000), qint64(1) << 40}) {
                const QImage reduced = reducedLevel(canvas, level, budget);
                QVERIFY2(reduced == blockMeans(canvas.image(), 1 << level),
                         qPrintable(QStringLiteral("level %1, budget %2").arg(level).arg(budget)));
            }
        }
    }
};

QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
