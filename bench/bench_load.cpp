// Opening a large file as the windows open it (decoded on a worker, the
// result taken on the interface thread), beside the same open done the old
// way, on the interface thread: for each, the total time and the longest
// gap between ticks of a 1 ms timer on the interface thread.
//
//     bench_load picture FILE [synchronous|background]   the picture editor's "open"
//     bench_load text FILE [synchronous|background]      the text editor's File > Open
//     bench_load text FILE peer                           Qt's own text edit taking it
//     bench_load text FILE layout                         its layout's own time, laid out at once
//     bench_load save FILE [synchronous|background]      the text editor's Save of it
//     bench_load kept FILE [synchronous|background]      a change to it, then its kept copy
//     bench_load picture-save WxH [synchronous|background]
//                         the picture editor's Save of a W x H canvas, beside
//                         SavePicture on the interface thread (the save before workers)
//
// Without the last argument both run, the old way first; the driver runs
// each in a process of its own, taking turns, so that neither inherits the
// other's memory.

#include "formats/pictures.h"
#include "kept/recovery.h"
#include "paint/paint.h"
#include "platform/files.h"
#include "stallprobe.h"
#include "support/fixture.h"
#include "text/text.h"
#include "ui/picturebox.h"
#include "ui/richtextbox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Figures {
    double totalMs = 0;
    double longestStallMs = 0;
    double longestStallAfterMs = 0; // after: a layout done a part at a time
    double settledMs = -1;          // until `settled` held, from the start
};

// Runs `operation`, which returns once its work is started, then turns the
// event loop until `done` holds, and on for a second or until `settled`
// holds (the whole document laid out), whichever is later.
Figures probe(const std::function<void()>& operation, const std::function<bool()>& done,
              const std::function<bool()>& settled = {}) {
    StallProbe stalls;
    QElapsedTimer total;
    total.start();
    stalls.start();
    QTimer::singleShot(0, operation);
    QApplication::processEvents();
    while (!done() && total.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Whatever the result left for the next turn (a repaint) counts too.
    QApplication::processEvents();
    const double ms = double(total.nsecsElapsed()) / 1e6;
    const double during = stalls.longestMs();
    stalls.start();
    QElapsedTimer after;
    after.start();
    double settledMs = -1;
    while (after.elapsed() < 1000 || (settled && settledMs < 0 && total.elapsed() < 600000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (settled && settledMs < 0 && settled())
            settledMs = double(total.nsecsElapsed()) / 1e6;
    }
    return {ms, during, stalls.longestMs(), settledMs};
}

// The suite on scripted dialogs that answer at once, so that the figures
// are the work's own and not a dialog held open as for a person.
void startAnswering(SuiteFixture& suite, const char* key) {
    suite.start(key);
    suite.env->dialogs.openMs = 0;
}

// The last paragraph has its line ahead of its turn; the one before it has
// its own once the layout has reached the end.
bool laidOutToTheEnd(const QTextDocument& document) {
    const QTextBlock before = document.lastBlock().previous();
    return !before.isValid() || before.layout()->lineCount() > 0; // one paragraph: no wait
}

// The text editor with FILE opened through its own command and laid out.
Text& openLaidOut(SuiteFixture& suite, const QString& path) {
    startAnswering(suite, "text");
    Text& text = suite.frame->text();
    text.Show();
    suite.env->dialogs.openAnswers.enqueue(path);
    text.form()->openDocument();
    while (platform::WindowTask::isRunning(text.form()) ||
           !laidOutToTheEnd(*text.form()->richTextBox()->document()))
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return text;
}

void print(const char* what, const char* how, const Figures& f) {
    std::printf("%s_%s_total_ms %.0f\n%s_%s_longest_stall_ms %.0f\n"
                "%s_%s_longest_stall_after_ms %.0f\n",
                what, how, f.totalMs, what, how, f.longestStallMs, what, how,
                f.longestStallAfterMs);
    if (f.settledMs >= 0)
        std::printf("%s_%s_laid_out_ms %.0f\n%s_%s_laid_out_after_open_ms %.0f\n", what, how,
                    f.settledMs, what, how, f.settledMs - f.totalMs);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_load picture|text|save FILE\n");
        return 2;
    }
    const QByteArray kind = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QByteArray only = argc > 3 ? argv[3] : "";
    const bool synchronously = only != "background", inBackground = only != "synchronous";
    SuiteFixture suite;

    if (kind == "picture") {
        startAnswering(suite, "paint");
        Paint& paint = suite.frame->paint();
        paint.Show();
        auto* canvas = paint.form()->canvas();
        const QSize blank = canvas->image().size();
        if (synchronously) {
            print("picture", "synchronous",
                  probe([&] { canvas->setPicture(platform::LoadPicture(path, 0xFFFFFFFF)); },
                        [&] { return canvas->image().size() != blank; }));
            paint.form()->runCommand(QStringLiteral("new"));
            QApplication::processEvents();
        }
        if (inBackground) {
            suite.env->dialogs.openAnswers.enqueue(path);
            bool started = false;
            print("picture", "background",
                  probe(
                      [&] {
                          paint.form()->runCommand(QStringLiteral("open"));
                          started = true;
                      },
                      [&] { return started && !platform::WindowTask::isRunning(paint.form()); }));
        }
        std::printf("picture %dx%d\n", canvas->image().width(), canvas->image().height());
    } else if (kind == "text") {
        startAnswering(suite, "text");
        Text& text = suite.frame->text();
        text.Show();
        platform::RichTextBox* box = text.form()->richTextBox();
        const auto laidOut = [&] { return laidOutToTheEnd(*box->document()); };
        if (only == "layout") {
            // The layout's own processor time: the same document laid out
            // whole, at once, in a text edit of the box's size.
            QTextEdit edit;
            edit.setLineWrapMode(QTextEdit::NoWrap);
            edit.resize(box->size());
            auto read =
                platform::RichTextBox::readFile(path, box->document()->defaultFont(), nullptr);
            edit.setDocument(read.get());
            QElapsedTimer layout;
            layout.start();
            edit.document()->documentLayout()->documentSize(); // lays out to the end
            std::printf("text_layout_whole_ms %.0f\n", double(layout.nsecsElapsed()) / 1e6);
            edit.setDocument(nullptr);
            return 0;
        }
        if (only == "peer") {
            // Qt's own text edit taking the same document as read, with no
            // wrapping, as the box lays out.
            QTextEdit peer;
            peer.setLineWrapMode(QTextEdit::NoWrap);
            peer.resize(box->size());
            peer.show();
            auto read =
                platform::RichTextBox::readFile(path, box->document()->defaultFont(), nullptr);
            QTextDocument* document = read.get();
            print("text", "peer",
                  probe([&] { peer.setDocument(read.release()); },
                        [&] { return peer.document() == document; },
                        [&] { return document->lastBlock().layout()->lineCount() > 0; }));
            delete document;
            return 0;
        }
        if (synchronously) {
            print("text", "synchronous",
                  probe(
                      [&] {
                          // The whole open on the interface thread, as before workers.
                          box->takeDocument(platform::RichTextBox::readFile(
                              path, box->document()->defaultFont(), nullptr));
                      },
                      [&] { return box->document()->characterCount() > 1; }, laidOut));
            text.form()->newDocument();
            QApplication::processEvents();
        }
        if (inBackground) {
            suite.env->dialogs.openAnswers.enqueue(path);
            bool started = false;
            print("text", "background",
                  probe(
                      [&] {
                          text.form()->openDocument();
                          started = true;
                      },
                      [&] { return started && !platform::WindowTask::isRunning(text.form()); },
                      laidOut));
        }
        std::printf("text characters %d\n", box->document()->characterCount());
    } else if (kind == "save") {
        Text& text = openLaidOut(suite, path);
        platform::RichTextBox* box = text.form()->richTextBox();
        const QString target = suite.dir->filePath(QStringLiteral("saved.rtf"));
        if (synchronously) {
            // The whole save on the interface thread, as before.
            print("save", "synchronous",
                  probe([&] { static_cast<void>(platform::replaceFile(target, box->toRtf())); },
                        [] { return true; }));
            QFile::remove(target);
        }
        if (inBackground) {
            suite.env->dialogs.saveAnswers.enqueue(target);
            bool started = false;
            print("save", "background",
                  probe(
                      [&] {
                          text.form()->saveDocument();
                          started = true;
                      },
                      [&] { return started && !platform::WindowTask::isRunning(text.form()); }));
        }
        std::printf("save bytes %lld\n", QFileInfo(target).size());
    } else if (kind == "kept") {
        // A change to an opened document, then its kept copy a moment later:
        // made at once as before (the RTF of the whole document on the
        // interface thread), beside the copy made a part at a time.
        Text& text = openLaidOut(suite, path);
        platform::RichTextBox* box = text.form()->richTextBox();
        if (synchronously)
            print("kept", "at_once", probe([&] { box->toRtf(); }, [] { return true; }));
        if (inBackground) {
            // The change itself (a key's worth of layout) apart from the copy.
            QElapsedTimer since;
            print("kept", "change",
                  probe(
                      [&] {
                          since.start();
                          QTextCursor(box->document()).insertText(QStringLiteral("x"));
                      },
                      [&] { return since.isValid() && since.elapsed() > 500; }));
            print(
                "kept", "in_parts",
                probe([] {}, [&] { return since.elapsed() > platform::Recovery::DelayMs + 3000; }));
        }
    } else if (kind == "picture-save") {
        const QStringList sides = path.split(u'x');
        const QSize size(sides.value(0).toInt(), sides.value(1).toInt());
        suite.start("paint");
        Paint& paint = suite.frame->paint();
        paint.Show();
        auto* canvas = paint.form()->canvas();
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(qRgb(30, 120, 200));
        canvas->setPicture(std::move(picture));
        QApplication::processEvents();
        const QString target = suite.dir->filePath(QStringLiteral("saved.bmp"));
        if (synchronously) {
            print("picture_save", "synchronous",
                  probe([&] { static_cast<void>(platform::SavePicture(canvas->image(), target)); },
                        [] { return true; }));
            QFile::remove(target);
        }
        if (inBackground) {
            suite.env->dialogs.openMs = 0; // the dialog's moment is not the save's
            suite.env->dialogs.saveAnswers.enqueue(target);
            bool started = false;
            print("picture_save", "background",
                  probe(
                      [&] {
                          paint.form()->runCommand(QStringLiteral("save"));
                          started = true;
                      },
                      [&] { return started && !platform::WindowTask::isRunning(paint.form()); }));
        }
        std::printf("picture_save bytes %lld\n", QFileInfo(target).size());
    } else {
        std::fprintf(stderr, "unknown kind %s\n", kind.constData());
        return 2;
    }
    return 0;
}
