// Drawing cost on a small and a very large canvas, and open and save of a
// large bitmap. Prints figures; the driver script compares them with peers.

#include "formats/pictures.h"
#include "ui/canvas.h"
#include "ui/picturebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double pencilMoves(QSize inner, int events) {
    // The canvas widget sits inside a 900 by 700 scroll area, so on the large canvas only part of
    // it is on screen while it is drawn on.
    QScrollArea view; // a canvas larger than the window is cut off, as in the editor
    view.resize(900, 700);
    auto* canvas = new platform::PictureBox(nullptr, true);
    canvas->setBackColor(0x00FFFFFF);
    canvas->setForeColor(0x000000FF);
    canvas->setDrawWidth(55);
    canvas->resize(inner + QSize(4, 4));
    view.setWidget(canvas);
    view.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < events; ++i) {
        // Positions step by 15 pixels. x runs from 0 to 8985 and y from 0 to 5985, so the strokes
        // spread over the whole 8000 by 6000 canvas. For example, i = 100 gives x = (700 % 600) *
        // 15 = 1500 and y = 300 * 15 = 4500.
        const float x = float((i * 7) % 600) * 15;
        const float y = float((i * 3) % 400) * 15;
        canvas->Line(x, y, x + 10, y + 10);
        QApplication::processEvents(); // the repaint of what changed
    }
    // Total nanoseconds divided by the event count and then by 1000 gives microseconds per event.
    // For example, 2e9 ns over 10000 events is 200 µs.
    return double(timer.nsecsElapsed()) / events / 1000.0; // microseconds
}

// With undo recording: microseconds a pencil move costs on a canvas of
// `inner`, the milliseconds to undo one 1,000-move stroke, and the history's
// bytes after 100 strokes of 100 moves each.
struct Recorded {
    double perMoveUs;
    double undoMs;
    double historyMb;
};

// The braces around the first stroke end its Change before the undo, so one undo takes back all
// 1000 moves. Ending the Change counts toward the per-move time.
Recorded recordedStrokes(QSize inner) {
    platform::Canvas canvas;
    QImage blank(inner, QImage::Format_RGB32);
    blank.fill(Qt::white);
    canvas.setPicture(std::move(blank), Qt::white);
    const QColor red(Qt::red);
    QElapsedTimer timer;
    timer.start();
    {
        const platform::Canvas::Change stroke = canvas.beginChange(platform::Canvas::Kind::Strokes);
        for (int i = 0; i < 1000; ++i) {
            // Starts range over x 100.5 to 599.5 and y 100.5 to 399.5, and ends reach 10 pixels
            // further. Every move therefore stays inside the 640 by 480 picture and the same spot
            // of the huge one.
            const QPointF at(100 + (i * 7) % 500 + 0.5, 100 + (i * 3) % 300 + 0.5);
            canvas.line(at, at + QPointF(10, 10), red, 5);
        }
    }
    // The elapsed nanoseconds are divided by the 1000 moves and then by 1000, which gives
    // microseconds per move.
    const double perMove = double(timer.nsecsElapsed()) / 1000 / 1000.0;
    timer.restart();
    canvas.undo();
    const double undoMs = double(timer.nsecsElapsed()) / 1e6;
    // Each outer pass opens its own Change, so the history gains 100 separate strokes. Their
    // points stay within x 0.5 to 496.5 and y 200.5 to 300.5.
    for (int stroke = 0; stroke < 100; ++stroke) {
        const platform::Canvas::Change change = canvas.beginChange(platform::Canvas::Kind::Strokes);
        for (int i = 0; i < 100; ++i)
            canvas.line(QPointF(stroke * 4 + i + 0.5, 200 + i + 0.5),
                        QPointF(stroke * 4 + i + 1.5, 200 + i + 1.5), red, 5);
    }
    // History bytes divided by 2^20 give the MB figure.
    return {perMove, undoMs, double(canvas.historyBytes()) / (1 << 20)};
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString bmp = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    // Both sizes get the same 10000 moves, so the ratio compares the cost per event on the two
    // canvas sizes.
    const double small = pencilMoves(QSize(640, 480), 10000);
    const double large = pencilMoves(QSize(8000, 6000), 10000);
    std::printf("pencil_small_us_per_event %.2f\n", small);
    std::printf("pencil_large_us_per_event %.2f\n", large);
    std::printf("pencil_ratio_large_small %.2f\n", large / small);

    const Recorded smallRecorded = recordedStrokes(QSize(640, 480));
    const Recorded hugeRecorded = recordedStrokes(QSize(16384, 16384));
    std::printf("recorded_pencil_small_us_per_move %.2f\n", smallRecorded.perMoveUs);
    std::printf("recorded_pencil_huge_us_per_move %.2f\n", hugeRecorded.perMoveUs);
    std::printf("recorded_pencil_ratio_huge_small %.2f\n",
                hugeRecorded.perMoveUs / smallRecorded.perMoveUs);
    std::printf("undo_1000_move_stroke_huge_ms %.2f\n", hugeRecorded.undoMs);
    std::printf("history_100_strokes_small_mb %.1f\nhistory_100_strokes_huge_mb %.1f\n",
                smallRecorded.historyMb, hugeRecorded.historyMb);

    if (!bmp.isEmpty()) {
        std::vector<double> open, save;
        // Three open-and-save runs are sorted, and index 1 of each list is the median.
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            const QImage picture = platform::LoadPicture(bmp, 0xFFFFFFFF);
            open.push_back(double(t.nsecsElapsed()) / 1e6);
            if (picture.isNull()) {
                std::printf("open failed\n");
                return 1;
            }
            t.restart();
            // The copy goes to a separate ".out.bmp" path, so the input survives for the next run.
            // It is removed once all runs end.
            if (const platform::FileError error =
                    platform::SavePicture(picture, bmp + QStringLiteral(".out.bmp"));
                error.failed()) {
                std::printf("save failed: %s\n", qPrintable(error.text()));
                return 1;
            }
            save.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(open.begin(), open.end());
        std::sort(save.begin(), save.end());
        std::printf("bmp_open_ms %.0f\nbmp_save_ms %.0f\nbmp_open_save_ms %.0f\n", open[1], save[1],
                    open[1] + save[1]);
        QFile::remove(bmp + QStringLiteral(".out.bmp"));
    }
    return 0;
}
