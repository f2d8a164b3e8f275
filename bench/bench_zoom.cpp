// Repaints of the largest canvas, 16384 x 16384, while its view is moved
// and zoomed, beside today's repaint of the same canvas: the part of the
// picture the window shows, drawn a pixel a pixel. QT_SCALE_FACTOR sets
// the desktop scale to measure at.
//
// Each repaint is timed from the key, the wheel or the stroke that asks
// for it to the end of the painting, on the interface thread: on the clock,
// and in the thread's own processor time, which other programs on a busy
// machine do not add to.

#include "ui/picturebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int Side = 16384;
constexpr int Repaints = 120;

// The canvas's repaint before the view: the visible part of the image,
// drawn as it is.
class TodaysCanvas : public QWidget {
public:
    explicit TodaysCanvas(const QImage& image, QWidget* parent)
        : QWidget(parent)
        , m_image(image) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(image.size());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.drawImage(event->rect(), m_image, event->rect());
    }

private:
    QImage m_image;
};

struct Timing {
    double clock; // milliseconds
    double processor;
};

double processorMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void report(const char* name, const std::vector<Timing>& timings) {
    std::vector<double> clock, processor;
    for (const Timing& t : timings) {
        clock.push_back(t.clock);
        processor.push_back(t.processor);
    }
    std::sort(clock.begin(), clock.end());
    std::sort(processor.begin(), processor.end());
    const auto at = [](const std::vector<double>& v, double share) {
        return v[std::min(v.size() - 1, std::size_t(double(v.size()) * share))];
    };
    std::printf("%-34s clock: median %6.2f p90 %6.2f max %6.2f ms; processor: median %6.2f p90 "
                "%6.2f max %6.2f ms (%zu repaints)\n",
                name, at(clock, 0.5), at(clock, 0.9), clock.back(), at(processor, 0.5),
                at(processor, 0.9), processor.back(), timings.size());
}

// From `ask` to the end of the repaint it asks for.
Timing timed(QWidget* widget, const std::function<void()>& ask) {
    QElapsedTimer t;
    t.start();
    const double processor = processorMs();
    ask();
    widget->repaint();
    return {double(t.nsecsElapsed()) / 1e6, processorMs() - processor};
}

void key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w, &press);
}

void wheel(QWidget* w, int notches, Qt::KeyboardModifiers modifiers) {
    const QPointF at(400, 300);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Moves the view a step at a time, back and forth, timing each repaint.
std::vector<Timing> moving(platform::PictureBox* canvas) {
    std::vector<Timing> ms;
    for (int i = 0; i < Repaints; ++i) {
        const int direction = (i / 20) % 2 ? 1 : -1;
        ms.push_back(timed(canvas, [&] {
            if (i % 2)
                wheel(canvas, direction, Qt::NoModifier);
            else
                key(canvas, direction > 0 ? Qt::Key_Right : Qt::Key_Left);
        }));
    }
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QImage picture(Side, Side, QImage::Format_RGB32);
    for (int y = 0; y < Side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < Side; ++x)
            line[x] = qRgb(x * 7, y * 3, x ^ y);
    }

    QWidget form;
    form.resize(1280, 800);
    std::printf("desktop scale %.2f, the canvas's visible part about %d x %d\n",
                form.devicePixelRatioF(), 1280 - 96, 800 - 24);

    {
        auto* today = new TodaysCanvas(picture, &form);
        today->move(96, 24);
        form.show();
        QApplication::processEvents();
        std::vector<Timing> ms;
        for (int i = 0; i < Repaints; ++i)
            ms.push_back(timed(today, [] {}));
        report("today: repaint at 100%", ms);
        delete today;
    }

    auto* canvas = new platform::PictureBox(&form, true);
    canvas->move(96, 24);
    canvas->show();
    canvas->setPicture(picture);
    picture = QImage(); // held once, by the canvas
    QApplication::processEvents();
    canvas->setFocus();

    report("ours: moving at 100%", moving(canvas));
    canvas->zoomIn();
    canvas->zoomIn();
    report("ours: moving at 300%", moving(canvas));
    for (int i = 0; i < 5; ++i)
        canvas->zoomIn();
    report("ours: moving at 1600%", moving(canvas));

    // Zoomed out for the first time: the reduced copies are made within
    // each repaint's share, the picture itself shown meanwhile.
    std::vector<Timing> firstOut;
    while (canvas->pictureInView().size() != QSize(Side, Side))
        firstOut.push_back(timed(canvas, [&] { wheel(canvas, -1, Qt::ControlModifier); }));
    report("ours: zooming out to the whole", firstOut);
    std::vector<Timing> atWhole;
    for (int i = 0; i < 100; ++i)
        atWhole.push_back(timed(canvas, [] {}));
    report("ours: the next 100 at the whole", atWhole);

    // Drawing while the whole picture shows: the reduced copies follow.
    canvas->setDrawWidth(55);
    canvas->setForeColor(0x000000FF);
    std::vector<Timing> drawing;
    for (int i = 0; i < Repaints; ++i) {
        const float x = float(2000 + i * 97) * 15;
        const float y = float(3000 + i * 61) * 15;
        drawing.push_back(timed(canvas, [&] { canvas->Line(x, y, x + 10, y + 10); }));
    }
    report("ours: pencil moves at the whole", drawing);

    std::vector<Timing> zooming;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 12; ++i)
            zooming.push_back(timed(canvas, [&] { wheel(canvas, 1, Qt::ControlModifier); }));
        for (int i = 0; i < 12; ++i)
            zooming.push_back(timed(canvas, [&] { wheel(canvas, -1, Qt::ControlModifier); }));
    }
    report("ours: zooming in and out", zooming);
    std::printf("reduced copies held: %.1f MB\n",
                double(canvas->document()->reducedCopies().bytes()) / (1 << 20));
    return 0;
}
