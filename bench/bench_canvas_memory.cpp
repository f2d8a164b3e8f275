// The largest canvas: the peak memory of opening a 16384 x 16384 picture
// and drawing on it, beside the size of one 32-bit image of it (the floor),
// and how long the first press takes after the open and after its undo.
//
//     bench_canvas_memory make KIND PATH   writes the picture (KIND: rgb,
//                                          rgba, grey, palette, bmp)
//     bench_canvas_memory measure PATH     opens it in a fresh process
//     bench_canvas_memory start            the first press on the canvas
//                                          the editor starts with, beside
//                                          one whose pixels were made before
//
// Each measurement runs in its own process, so that its peak is its own.

#include "formats/pictures.h"
#include "support/memory.h"
#include "ui/canvas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>

namespace {

constexpr int Side = 16384;

int make(const QString& kind, const QString& path) {
    QImage picture;
    if (kind == QLatin1String("grey")) {
        picture = QImage(Side, Side, QImage::Format_Grayscale8);
    } else if (kind == QLatin1String("palette")) {
        picture = QImage(Side, Side, QImage::Format_Indexed8);
        picture.setColorCount(256);
        for (int i = 0; i < 256; ++i)
            picture.setColor(i, qRgb(i, 255 - i, (i * 7) % 256));
    } else {
        picture =
            QImage(Side, Side,
                   kind == QLatin1String("rgba") ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    for (int y = 0; y < Side; ++y) {
        uchar* line = picture.scanLine(y);
        for (qsizetype x = 0; x < picture.bytesPerLine(); ++x)
            line[x] = uchar((x / 64 + y / 64) * 37);
    }
    const bool bmp = kind == QLatin1String("bmp");
    if (bmp) {
        return platform::SavePicture(picture, path).failed() ? 1 : 0;
    }
    return picture.save(path, "PNG", 90) ? 0 : 1;
}

double firstPressMs(platform::Canvas& canvas) {
    QElapsedTimer timer;
    timer.start();
    const platform::Canvas::Change stroke = canvas.beginChange(platform::Canvas::Kind::Strokes);
    canvas.line(QPointF(100.5, 100.5), QPointF(100.5, 100.5), Qt::red, 5);
    return double(timer.nsecsElapsed()) / 1e6;
}

int measure(const QString& path) {
    platform::Canvas canvas;
    canvas.resize(QSize(697, 449), Qt::white); // the canvas the editor starts with
    {
        const platform::Canvas::Change open = canvas.beginChange(platform::Canvas::Kind::Whole);
        canvas.setPicture(platform::LoadPicture(path, qRgb(255, 255, 255)), Qt::white);
    }
    const double afterOpen = firstPressMs(canvas);
    const qint64 oneImage = qint64(Side) * Side * 4;
    std::printf("peak_over_one_image %.2f\n", double(peakMemory()) / double(oneImage));
    std::printf("first_press_after_open_ms %.2f\n", afterOpen);
    canvas.undo(); // the press
    canvas.undo(); // the open
    std::printf("first_press_after_undo_of_open_ms %.2f\n", firstPressMs(canvas));
    std::printf("redo_of_open_kept %d\n", canvas.redoSteps() > 1 ? 1 : 0);
    std::printf("peak_over_one_image_at_end %.2f\n", double(peakMemory()) / double(oneImage));
    return 0;
}

// A blank canvas makes its pixels at the first press; the same press on a
// canvas whose pixels were made before is what it cost before. Once a
// process: a later canvas would reuse memory the first one gave back.
int start() {
    platform::Canvas blank;
    blank.resize(QSize(693, 445), Qt::white); // the canvas the editor starts with
    platform::Canvas made;
    made.resize(QSize(693, 445), Qt::white);
    made.image();
    const double onBlank = firstPressMs(blank);
    std::printf("first_press_on_blank_canvas_ms %.3f\nfirst_press_on_made_canvas_ms %.3f\n",
                onBlank, firstPressMs(made));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("make"))
        return make(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("measure"))
        return measure(args[2]);
    if (args.size() == 2 && args[1] == QLatin1String("start"))
        return start();
    std::fprintf(stderr, "usage: bench_canvas_memory make KIND PATH | measure PATH | start\n");
    return 2;
}
