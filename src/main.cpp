#include "frame/orq.h"
#include "platform/qtservices.h"

#include <QApplication>
#include <QImageReader>

#include <csignal>

int main(int argc, char* argv[])
{
#ifdef SIGXFSZ
    // A write beyond the file-size limit fails with an error we report,
    // instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Dovra to Go"));
    QApplication::setDesktopFileName(QStringLiteral("tavrin"));
    // Pictures up to 16384 pixels a side may be opened.
    QImageReader::setAllocationLimit(1100);

    platform::QtDialogs dialogs;
    platform::QtClipboard clipboard;
    platform::QtPrinter printer;
    platform::SystemClock clock;
    platform::Services services{dialogs, clipboard, printer, clock};

    Orq frame(services);
    dialogs.setParent(&frame);
    frame.startUp();
    return QApplication::exec();
}
