#include "frame/orq.h"
#include "frame/realservices.h"
#include "platform/language.h"
#include "platform/onesuite.h"
#include "platform/warmup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// Exit statuses: a usage error is 2, as the shells' own tools give it.
constexpr int UsageError = 2;

struct Request {
    QStringList files; // absolute
    std::optional<int> exitNow;
};

// Read before the window: --help and --version need no display, and a
// wrong option ends with a word on standard error.
Request readCommandLine(int argc, char* argv[]) {
    const QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin Dovra to Go"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));
    platform::speakLanguageOf(QLocale::system());

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "main", "Five everyday tools in one window: a rich-text editor, a picture editor, a "
                "clipboard viewer, a notes journal and a stopwatch."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QCoreApplication::translate("main", "RTF documents and pictures to open."),
        QStringLiteral("[FILE...]"));
    // Qt's own options (-platform, -style and the others) are taken by the
    // application itself; they are no mistake here.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "style",
          "stylesheet", "qwindowgeometry", "qwindowtitle", "qwindowicon", "session"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name));
        qtOption.setValueName(QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    for (const char* name : {"reverse", "nograb", "dograb", "sync"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }

    Request request;
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(parser.errorText()),
                     qPrintable(QCoreApplication::translate("main", "Try \"%1 --help\".")
                                    .arg(QStringLiteral("tavrin"))));
        request.exitNow = UsageError;
        return request;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        request.exitNow = 0;
        return request;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        request.exitNow = 0;
        return request;
    }
    // Absolute, since a running suite that takes them has a folder of its
    // own; a file manager may give URLs.
    const QDir here = QDir::current();
    for (const QString& argument : parser.positionalArguments()) {
        const QUrl url(argument);
        request.files << (url.isLocalFile() ? url.toLocalFile()
                                            : QDir::cleanPath(here.absoluteFilePath(argument)));
    }
    return request;
}

} // namespace

int main(int argc, char* argv[]) {
#ifdef SIGXFSZ
    // A write beyond the file-size limit fails with an error we report,
    // instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const Request request = readCommandLine(argc, argv);
    if (request.exitNow)
        return *request.exitNow;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Dovra to Go"));
    QApplication::setDesktopFileName(QStringLiteral(TAVRIN_APP_ID));
    // Started without files, the suite starts as it always has.
    if (!request.files.isEmpty() && platform::handToRunningSuite(request.files))
        return 0;
    const std::jthread warmUp = platform::warmUpInBackground();
    platform::speakLanguageOf(QLocale::system());

    platform::QtServices real;

    Orq frame(real.services);
    real.dialogs.setParent(&frame);
    frame.startUp();
    platform::SuiteOnBus bus;
    QObject::connect(&bus, &platform::SuiteOnBus::filesHanded, &frame,
                     [&frame](const QStringList& files) {
                         frame.openFiles(files);
                         frame.bringForward();
                     });
    if (!request.files.isEmpty())
        frame.openFiles(request.files);
    return QApplication::exec();
}
