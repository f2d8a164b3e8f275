#include "frame/orq.h"
#include "frame/realservices.h"
#include "platform/language.h"
#include "platform/warmup.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[]) {
#ifdef SIGXFSZ
    // A write beyond the file-size limit fails with an error we report,
    // instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Dovra to Go"));
    QApplication::setDesktopFileName(QStringLiteral(TAVRIN_APP_ID));
    const std::jthread warmUp = platform::warmUpInBackground();
    platform::speakLanguageOf(QLocale::system());

    platform::QtServices real;

    Orq frame(real.services);
    real.dialogs.setParent(&frame);
    frame.startUp();
    return QApplication::exec();
}
