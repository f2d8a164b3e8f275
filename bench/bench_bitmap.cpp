// Opens a bitmap into a canvas as the picture editor does, draws a stroke
// on it and saves it; prints the time and the peak resident memory of the
// whole run (the driver script runs ImageMagick on the same file beside it).

#include "formats/pictures.h"
#include "ui/picturebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

long peakKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_bitmap IN.bmp OUT.bmp\n");
        return 2;
    }
    platform::PictureBox canvas(nullptr, true);
    canvas.setBackColor(0x00FFFFFF);
    canvas.setForeColor(0x000000FF);
    canvas.setDrawWidth(20);

    QElapsedTimer timer;
    timer.start();
    QImage picture = platform::LoadPicture(QString::fromLocal8Bit(argv[1]), 0xFFFFFFFF);
    if (picture.isNull()) {
        std::printf("open failed\n");
        return 1;
    }
    canvas.setPicture(std::move(picture));
    const double opened = double(timer.nsecsElapsed()) / 1e6;
    for (int i = 0; i < 200; ++i) // a stroke across a corner
        canvas.Line(float(i * 150), float(i * 90), float(i * 150 + 150), float(i * 90 + 90));
    timer.restart();
    if (const platform::FileError error =
            platform::SavePicture(canvas.image(), QString::fromLocal8Bit(argv[2]));
        error.failed()) {
        std::printf("save failed: %s\n", qPrintable(error.text()));
        return 1;
    }
    const double saved = double(timer.nsecsElapsed()) / 1e6;
    std::printf("bitmap_open_ms %.0f\nbitmap_save_ms %.0f\nbitmap_open_save_ms %.0f\n"
                "bitmap_peak_mb %.0f\n",
                opened, saved, opened + saved, double(peakKilobytes()) / 1024.0);
    return 0;
}
