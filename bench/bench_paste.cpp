// Pasting deeply nested markup into the text editor, beside Qt's own import
// of the same markup (what a paste cost before the depth was bounded).
// Prints, per depth, the paste's time (it runs on the interface thread, so
// it is also the longest stall) and the peer's.

#include "platform/richtextbox.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTextDocument>

#include <cstdio>

namespace {

QString nested(int depth) {
    static const char* const tags[] = {"div", "span", "b", "i", "font"};
    QString markup = QStringLiteral("<p>before <b>bold ");
    for (int level = 0; level < depth; ++level)
        markup += QStringLiteral("<%1>").arg(QLatin1String(tags[level % 5]));
    markup += QStringLiteral("deep");
    for (int level = depth - 1; level >= 0; --level)
        markup += QStringLiteral("</%1>").arg(QLatin1String(tags[level % 5]));
    return markup + QStringLiteral(" after</b></p>");
}

double pasteMs(const QString& markup) {
    platform::RichTextBox box;
    auto* data = new QMimeData;
    data->setHtml(markup);
    QGuiApplication::clipboard()->setMimeData(data);
    QElapsedTimer timer;
    timer.start();
    box.pasteIfAnswered();
    return double(timer.nsecsElapsed()) / 1e6;
}

double qtImportMs(const QString& markup) {
    QTextDocument document;
    QElapsedTimer timer;
    timer.start();
    document.setHtml(markup);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    for (const int depth : {1000, 3000, 10000, 30000}) {
        const QString markup = nested(depth);
        std::printf("deep_paste_%d_ms %.1f\n", depth, pasteMs(markup));
        // Qt's import grows with the square of the depth: the peer stops
        // where it would take minutes.
        if (depth <= 10000)
            std::printf("qt_import_%d_ms %.1f\n", depth, qtImportMs(markup));
    }
    return 0;
}
