// Pasting into the text editor. First deeply nested markup, beside Qt's own
// import of the same markup (what a paste cost before the depth was
// bounded): per depth, the paste's time (it runs on the interface thread,
// so it is also the longest stall) and the peer's. Then a large plain text
// (lines of about 60 characters) through the whole suite, beside
// QPlainTextEdit::paste of the same text from the same clipboard: per size
// in MB (the arguments; 1, 10 and 100 by default), the time until the text
// is all in and the longest stall of the interface thread meanwhile; then
// the time one undo of the whole paste takes, and Cancel half way through.
// `bench_paste ours|peer|qtextedit MB`: one paste in a process of its own,
// with its memory (bench/run_benchmarks.py BUILD paste).

#include "frame/orq.h"
#include "frame/realservices.h"
#include "stallprobe.h"
#include "text/text.h"
#include "ui/layoutpacer.h"
#include "ui/richtextbox.h"
#include "ui/windowtask.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <optional>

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

// A line of /proc/self/status (VmHWM, VmRSS), in KiB.
long statusKib(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The interface thread's own processor time, in ms: what other programs
// on the machine add to the clock does not count.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Timing {
    double ms = 0;
    double longestStallMs = 0;
    bool whole = false;
    double processorMs = 0;     // of the interface thread
    long residentBeforeKib = 0; // at the start
    long residentKib = 0;       // at the end, and the peak so far
    long peakKib = 0;
};

// Starts `work` on the next turn, then turns the event loop until `done`
// holds or `limitMs` has passed.
template <class Work, class Done> Timing measure(Work work, Done done, qint64 limitMs) {
    StallProbe probe;
    const long before = statusKib("VmRSS:");
    const double processor = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    probe.start();
    QTimer::singleShot(0, work);
    QApplication::processEvents();
    while (!done() && timer.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool whole = done();
    return {double(timer.nsecsElapsed()) / 1e6,
            probe.longestMs(),
            whole,
            threadCpuMs() - processor,
            before,
            statusKib("VmRSS:"),
            statusKib("VmHWM:")};
}

void print(const char* what, int megabytes, const Timing& t) {
    std::printf("%s_%dmb_ms %.1f%s\n%s_%dmb_longest_stall_ms %.1f\n", what, megabytes, t.ms,
                t.whole ? "" : " (unfinished)", what, megabytes, t.longestStallMs);
    std::fflush(stdout);
}

// The peer: Qt's plain text box pastes the clipboard in one call (it lays
// out only what it shows), in a window that fills the screen as the frame
// does. With a QTextEdit, the same in Qt's rich text box, which lays all
// of it out at once: a reference, not a peer.
// With `above`, the box already holds the same text, and the paste goes
// at its top.
template <class Box> Timing qtPaste(const QString& text, qint64 limitMs, bool above = false) {
    QMainWindow window;
    auto* box = new Box;
    box->setLineWrapMode(Box::NoWrap);
    window.setCentralWidget(box);
    window.showMaximized();
    if (above)
        box->setPlainText(text);
    box->setFocus();
    QApplication::processEvents();
    const qsizetype whole = above ? 2 * text.size() : text.size();
    return measure([box] { box->paste(); },
                   [&] { return box->document()->characterCount() - 1 == whole; }, limitMs);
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
        print("peer_paste", megabytes, qtPaste<QPlainTextEdit>(text, limitMs));
    }
}

// One paste of a plain text of `megabytes` MB in a process of its own, so
// that its memory is its own. "ours": as a user does it, the text is
// already on the clipboard at the first toolbar click (so the clipboard
// viewer takes it as its snapshot, hidden), then Ctrl+V's command in the
// text editor. "peer" and "qtextedit" as qtPaste. "ours-above" and
// "peer-above": the box already holds the same text, laid out, and the
// paste goes at its top. Printed: the time until all of it is in the
// document and until the editor is given back, the interface thread's
// processor time meanwhile, the longest stall, and the resident memory
// before the paste (the text on the clipboard, the window up) and once it
// has ended, with the peak so far.
int onePaste(QByteArray who, int megabytes) {
    const bool above = who.endsWith("-above");
    who.replace("-above", "");
    const QString text = plainLines(qsizetype(megabytes) * 1000 * 1000);
    QGuiApplication::clipboard()->setText(text);
    constexpr qint64 limitMs = 600'000;
    Timing t;
    std::optional<double> inMs; // the text all in the document: at once for Qt's boxes
    if (who == "peer") {
        t = qtPaste<QPlainTextEdit>(text, limitMs, above);
    } else if (who == "qtextedit") {
        t = qtPaste<QTextEdit>(text, limitMs);
    } else {
        platform::QtServices real;
        Orq frame(real.services);
        frame.startUp();
        frame.showTool(QStringLiteral("text")); // the first click: the viewer's snapshot
        QApplication::processEvents();
        TextForm* form = frame.text().form();
        platform::RichTextBox* box = form->richTextBox();
        if (above) {
            box->setPlainText(text);
            const auto* pacer = box->findChild<platform::LayoutPacer*>();
            while (pacer->isPacing() ||
                   platform::LayoutPacer::qtLayoutTimerRuns(box->document()->documentLayout()))
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            box->moveCursor(QTextCursor::Start);
        }
        box->setFocus();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        t = measure([form] { form->pasteClipboard(); },
                    [&] {
                        const bool in =
                            box->document()->characterCount() - 1 == (above ? 2 : 1) * text.size();
                        if (in && !inMs)
                            inMs = double(clock.nsecsElapsed()) / 1e6;
                        return in && !platform::WindowTask::isRunning(form);
                    },
                    limitMs);
    }
    std::printf("in_ms %.1f\n", inMs.value_or(t.ms));
    std::printf("paste_ms %.1f%s\npaste_cpu_ms %.1f\nlongest_stall_ms %.1f\n", t.ms,
                t.whole ? "" : " (unfinished)", t.processorMs, t.longestStallMs);
    std::printf("resident_before_kib %ld\npeak_kib %ld\nresident_kib %ld\n", t.residentBeforeKib,
                t.peakKib, t.residentKib);
    std::fflush(stdout);
    return t.whole ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[2]).toInt() > 0 && !QByteArray(argv[1]).toInt())
        return onePaste(argv[1], QByteArray(argv[2]).toInt());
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
