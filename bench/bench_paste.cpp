// Pasting into the text editor. First deeply nested markup, beside Qt's own
// import of the same markup (what a paste cost before the depth was
// bounded): per depth, the paste's time (it runs on the interface thread,
// so it is also the longest stall) and the peer's. Then a large plain text
// (lines of about 60 characters) through the whole suite, beside the
// clipboard viewer showing the same text from the same clipboard: per size
// in MB (the arguments; 1, 10 and 100 by default), the time until the text
// is all in and the longest stall of the interface thread meanwhile; then
// the time one undo of the whole paste takes, and Cancel half way through.

#include "clip/clip.h"
#include "frame/orq.h"
#include "frame/realservices.h"
#include "stallprobe.h"
#include "text/text.h"
#include "ui/richtextbox.h"
#include "ui/windowtask.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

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

QString plainLines(qsizetype length) {
    QString text;
    text.reserve(length + 80);
    for (int n = 0; text.size() < length; ++n)
        text += QStringLiteral("The quick brown fox jumps over the lazy dog, line %1.\n")
                    .arg(n, 7, 10, QLatin1Char('0'));
    return text;
}

struct Timing {
    double ms = 0;
    double longestStallMs = 0;
    bool whole = false;
};

// Starts `work` on the next turn, then turns the event loop until `done`
// holds or `limitMs` has passed.
template <class Work, class Done> Timing measure(Work work, Done done, qint64 limitMs) {
    StallProbe probe;
    QElapsedTimer timer;
    timer.start();
    probe.start();
    QTimer::singleShot(0, work);
    QApplication::processEvents();
    while (!done() && timer.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool whole = done();
    return {double(timer.nsecsElapsed()) / 1e6, probe.longestMs(), whole};
}

void print(const char* what, int megabytes, const Timing& t) {
    std::printf("%s_%dmb_ms %.1f%s\n%s_%dmb_longest_stall_ms %.1f\n", what, megabytes, t.ms,
                t.whole ? "" : " (unfinished)", what, megabytes, t.longestStallMs);
    std::fflush(stdout);
}

void plainPastes(const QList<int>& sizes) {
    platform::QtServices real;
    Orq frame(real.services);
    frame.startUp();
    frame.showTool(QStringLiteral("text"));
    QApplication::processEvents();
    TextForm* form = frame.text().form();
    platform::RichTextBox* box = form->richTextBox();
    // A paste that has not finished by then is reported unfinished.
    const int limitS = qEnvironmentVariableIntValue("BENCH_PASTE_LIMIT_S");
    const qint64 limitMs = qint64(limitS > 0 ? limitS : 600) * 1000;
    for (const int megabytes : sizes) {
        const QString text = plainLines(qsizetype(megabytes) * 1000 * 1000);
        QGuiApplication::clipboard()->setText(text);
        box->clear();
        box->document()->clearUndoRedoStacks();
        box->setFocus();
        QApplication::processEvents();
        print("paste", megabytes,
              measure([form] { form->pasteClipboard(); },
                      [&] {
                          return !platform::WindowTask::isRunning(form) &&
                                 box->document()->characterCount() - 1 == text.size();
                      },
                      limitMs));
        // Qt undoes an edit in one go: one Ctrl+Z of the whole paste, and
        // Cancel half way (which undoes the half that went in).
        QElapsedTimer undo;
        undo.start();
        box->undo();
        std::printf("undo_%dmb_ms %.1f\n", megabytes, double(undo.nsecsElapsed()) / 1e6);
        form->pasteClipboard();
        while (box->document()->characterCount() < text.size() / 2 &&
               platform::WindowTask::isRunning(form))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (auto* task = form->findChild<platform::WindowTask*>()) {
            undo.restart();
            task->cancel();
            std::printf("cancel_half_%dmb_ms %.1f\n", megabytes, double(undo.nsecsElapsed()) / 1e6);
        }
        std::fflush(stdout);
        box->clear();
        box->document()->clearUndoRedoStacks();
        // The peer: the clipboard viewer opened over the same clipboard (a
        // viewer the text editor hid took its snapshot earlier).
        frame.clip().Unload();
        QApplication::processEvents();
        print("clip_viewer", megabytes,
              measure([&frame] { frame.showTool(QStringLiteral("clip")); },
                      [&] {
                          const ClipForm* viewer = frame.clip().form();
                          const auto* shown =
                              viewer ? viewer->findChild<QPlainTextEdit*>(QStringLiteral("txtText"))
                                     : nullptr;
                          return shown && shown->document()->characterCount() - 1 == text.size();
                      },
                      limitMs));
        frame.showTool(QStringLiteral("text"));
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc > 1) { // sizes given: the plain pastes alone
        QList<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes << QByteArray(argv[i]).toInt();
        plainPastes(sizes);
        return 0;
    }
    plainPastes({1, 10, 100});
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
