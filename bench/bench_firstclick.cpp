// The first toolbar click creates the four tool windows that do not exist
// yet: how long it holds the interface thread, and each window's share.

#include "frame/orq.h"
#include "frame/realservices.h"
#include "ui/toolwindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    platform::QtServices real;
    Orq frame(real.services);
    frame.startUp();
    QApplication::processEvents();

    QElapsedTimer timer;
    QList<QPair<QString, double>> created;
    double last = 0;
    for (platform::ToolWindow* w : frame.toolWindows())
        QObject::connect(w, &platform::ToolWindow::created, [&, w] {
            const double now = double(timer.nsecsElapsed()) / 1e6;
            created.append({w->settings().name, now - last});
            last = now;
        });
    timer.start();
    frame.showTool(QStringLiteral("paint"));
    const double click = double(timer.nsecsElapsed()) / 1e6;
    std::printf("first_click_ms %.1f\n", click);
    for (const auto& [name, ms] : created)
        std::printf("  %s_created_ms %.1f\n", qPrintable(name), ms);
    return 0;
}
