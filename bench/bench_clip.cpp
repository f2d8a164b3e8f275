// Creating the clipboard viewer over the real clipboard: time from the
// toolbar click to the snapshot shown. Run on X11 with text already on the
// clipboard (the driver puts it there with xclip).

#include "frame/orq.h"
#include "frame/realservices.h"
#include "stallprobe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    platform::QtServices real;
    Orq frame(real.services);
    frame.startUp();
    QApplication::processEvents();

    // The longest stall while the viewer is created and filled.
    StallProbe probe;
    const qint64 expected = argc > 1 ? QByteArray(argv[1]).toLongLong() : 0;

    QElapsedTimer timer;
    timer.start();
    probe.start();
    // Answered: the click is handled and the interface turns again.
    double answeredMs = 0;
    QTimer::singleShot(0, [&] {
        frame.showTool(QStringLiteral("clip"));
        QTimer::singleShot(0, [&] { answeredMs = double(timer.nsecsElapsed()) / 1e6; });
    });
    const auto shown = [&] {
        const auto* box = frame.findChild<QPlainTextEdit*>(QStringLiteral("txtText"));
        return box && box->document()->characterCount() - 1 >= expected;
    };
    QApplication::processEvents();
    while (!shown() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("clip_answered_ms %.1f\nclip_create_ms %.1f\nclip_longest_stall_ms %.1f\n",
                answeredMs, ms, probe.longestMs());

    // A reference, not a peer: the same text put into a new box of the same
    // kind in one call, the least any text box of this toolkit takes for it.
    const QString shownText =
        frame.findChild<QPlainTextEdit*>(QStringLiteral("txtText"))->toPlainText();
    QPlainTextEdit reference;
    reference.setLineWrapMode(QPlainTextEdit::NoWrap);
    reference.show();
    QApplication::processEvents();
    timer.restart();
    reference.setPlainText(shownText);
    QApplication::processEvents();
    std::printf("set_plain_text_ms %.1f\n", double(timer.nsecsElapsed()) / 1e6);
    return 0;
}
