// Creating the clipboard viewer over the real clipboard: time from the
// toolbar click to the snapshot shown. Run on X11 with text already on the
// clipboard (the driver puts it there with xclip).

#include "frame/orq.h"
#include "platform/qtservices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    platform::QtServices real;
    Orq frame(real.services);
    frame.startUp();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    frame.Toolbar1ButtonClick(QStringLiteral("clip"));
    QApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const auto* box = frame.findChild<QPlainTextEdit*>(QStringLiteral("txtText"));
    std::printf("clip_create_ms %.1f chars %lld\n", ms,
                box ? static_cast<long long>(box->toPlainText().size()) : -1LL);
    return 0;
}
