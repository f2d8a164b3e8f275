// Typing in large documents: the text editor's box beside a plain QTextEdit
// holding the same document (the floor Qt sets), in the same run. Each key
// is timed to the end of the repaint it causes: the time that passed, and
// the interface thread's own processor time, which a machine busy with
// other work inflates far less; the median, the 90th percentile and the
// largest of 41 keys.
//
//     bench_typing [lines|realistic|background] [ours|plain]
//
// lines       200,000 one-line paragraphs (about 10 MB), typed at the top.
// realistic   the RTF LibreOffice writes of a document of mixed paragraph
//             lengths and formatted runs, about 100 KB and 10 MB, typed at
//             the top and inside a long paragraph in the middle. The box
//             opens the file as File > Open does; the peer takes the same
//             RTF read by the same reader into a document of Qt's defaults:
//             the same text and formats.
// background  1,000,000 bare paragraphs opened, then keys pressed ten a
//             second while the box still lays the document out: at the top,
//             and (opened again) at the end after Ctrl+End; the box alone,
//             as Qt's text edit does not finish laying out 600,000
//             paragraphs.
//
// Without arguments every kind runs; "ours" or "plain" runs only that box,
// for a profile of it alone.

#include "documents.h"
#include "formats/rtfreader.h"
#include "stallprobe.h"
#include "ui/layoutpacer.h"
#include "ui/richtextbox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <thread>
#include <vector>

namespace {

constexpr int Keys = 41;

QString largeText(int lines) {
    QString text;
    text.reserve(lines * 52);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("line %1 of plain words that run on for a while\n").arg(i, 6);
    return text;
}

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The keys' times: from the press to the end of the repaint after it (a
// key pressed during a slice of background layout waits for it) and the
// processor time from its delivery to that end; and the time the key's
// own handling took (Qt's layout of the change included), as it passed and
// of the processor.
struct Samples {
    std::vector<double> elapsed, cpu, handling, handlingCpu;
    int whileLayingOut = 0; // keys delivered while layout was still to do
};

// A box that times each key it takes to the end of the repaint after it.
// The press times come from whoever presses the keys, in order.
template <class Box> class Timed final : public Box {
public:
    std::vector<qint64> pressedNs = std::vector<qint64>(Keys + 1); // Ctrl+End and the keys
    Samples samples;
    int delivered = 0;

    int answered() const { return m_answered; }
    void restart() {
        samples = {};
        delivered = 0;
        m_answered = 0;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const Delivery d{pressedNs[delivered++], nowNs(), threadCpuMs()};
        if (platform::LayoutPacer::qtLayoutTimerRuns(Box::document()->documentLayout()))
            ++samples.whileLayingOut;
        Box::keyPressEvent(event);
        samples.handling.push_back(double(nowNs() - d.deliveredNs) / 1e6);
        samples.handlingCpu.push_back(threadCpuMs() - d.cpuMs);
        m_pending.push_back(d);
    }
    void paintEvent(QPaintEvent* event) override {
        Box::paintEvent(event);
        const qint64 end = nowNs();
        const double cpu = threadCpuMs();
        for (const Delivery& d : m_pending) {
            samples.elapsed.push_back(double(end - d.pressedNs) / 1e6);
            samples.cpu.push_back(cpu - d.cpuMs);
        }
        m_answered += int(m_pending.size());
        m_pending.clear();
    }

private:
    struct Delivery {
        qint64 pressedNs, deliveredNs;
        double cpuMs;
    };
    std::deque<Delivery> m_pending;
    std::atomic<int> m_answered = 0; // read by a typist's thread
};

QKeyEvent* letter(char c) {
    return new QKeyEvent(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(c));
}

// Turns the event loop until the document is laid out to its end: Qt's
// layout has stopped, and the paragraph before the last (which is laid out
// ahead of its turn) has its lines.
void waitForLayout(QTextEdit& box) {
    QElapsedTimer patience;
    patience.start();
    const auto laidOut = [&] {
        const QTextBlock before = box.document()->lastBlock().previous();
        return !platform::LayoutPacer::qtLayoutTimerRuns(box.document()->documentLayout()) &&
               (!before.isValid() || before.layout()->lineCount() > 0);
    };
    while (!laidOut() && patience.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
}

// Keys typed one after another at `position`, each sent at once and timed
// to the end of its repaint.
template <class Box> Samples typeAt(Timed<Box>& box, int position) {
    QTextCursor at = box.textCursor();
    at.setPosition(position);
    box.setTextCursor(at);
    box.ensureCursorVisible();
    waitForLayout(box);
    box.restart();
    for (int i = 0; i < Keys; ++i) {
        box.pressedNs[i] = nowNs();
        std::unique_ptr<QKeyEvent> press(letter('a'));
        QApplication::sendEvent(&box, press.get());
        QElapsedTimer patience;
        patience.start();
        while (box.answered() <= i && patience.elapsed() < 10000)
            QApplication::processEvents(); // the repaint, and the layout it needs
    }
    return box.samples;
}

double percentile(std::vector<double> ms, double share) {
    if (ms.empty())
        return NAN;
    std::sort(ms.begin(), ms.end());
    return ms[std::max<size_t>(1, size_t(std::ceil(share * double(ms.size())))) - 1];
}

void print(const QByteArray& name, const std::vector<double>& elapsed,
           const std::vector<double>& cpu) {
    std::printf("%-52s %7.2f (processor %7.2f)  p90 %7.2f (%7.2f)  largest %7.2f (%7.2f)\n",
                name.constData(), percentile(elapsed, 0.5), percentile(cpu, 0.5),
                percentile(elapsed, 0.9), percentile(cpu, 0.9), percentile(elapsed, 1),
                percentile(cpu, 1));
}

void shown(QTextEdit& box) {
    box.resize(800, 600);
    box.show();
    box.setFocus();
    QApplication::processEvents();
}

void typeInLines(bool ours, bool plain) {
    const QString text = largeText(200'000); // about 10 MB
    if (ours) {
        Timed<platform::RichTextBox> box;
        shown(box);
        box.setPlainText(text);
        const Samples s = typeAt(box, 0);
        print("typing_top_10mb_ms", s.elapsed, s.cpu);
    }
    if (plain) {
        Timed<QTextEdit> box;
        box.setLineWrapMode(QTextEdit::NoWrap);
        shown(box);
        box.setPlainText(text);
        const Samples s = typeAt(box, 0);
        print("plain_qtextedit_typing_top_10mb_ms", s.elapsed, s.cpu);
    }
}

// At the start of the document, then halfway through the longest of the
// ten paragraphs from its middle on, where each key lays a long paragraph
// of many runs out again.
template <class Box> void typeTopAndMiddle(Timed<Box>& box, const QByteArray& name) {
    const Samples top = typeAt(box, 0);
    print(name + "_top_ms", top.elapsed, top.cpu);
    QTextBlock longest = box.document()->findBlockByNumber(box.document()->blockCount() / 2);
    for (QTextBlock b = longest; b.isValid() && b.blockNumber() < longest.blockNumber() + 10;
         b = b.next())
        longest = b.length() > longest.length() ? b : longest;
    const Samples middle = typeAt(box, longest.position() + longest.length() / 2);
    print(name + "_middle_ms", middle.elapsed, middle.cpu);
}

void typeInRealistic(bool ours, bool plain) {
    QTemporaryDir dir;
    // Sixty paragraphs make about 100 KB of LibreOffice's RTF; the 10 MB
    // document repeats their body.
    const QByteArray office =
        bench::rtfByLibreOffice(bench::realisticHtml(60, bench::Lengths::Mixed), dir);
    if (office.isEmpty()) {
        std::printf("realistic documents: no soffice, skipped\n");
        return;
    }
    for (const auto& [times, size] : {std::pair{1, "100kb"}, std::pair{100, "10mb"}}) {
        const QByteArray rtf = bench::repeatedBody(office, times);
        const QString path = dir.filePath(QStringLiteral("typing.rtf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size()) {
            std::printf("realistic documents: %s\n", qPrintable(file.errorString()));
            return;
        }
        file.close();
        const QByteArray name = QByteArray("typing_realistic_") + size;
        if (ours) {
            Timed<platform::RichTextBox> box;
            shown(box);
            QString reason;
            box.takeDocument(
                platform::RichTextBox::readFile(path, box.document()->defaultFont(), &reason));
            std::printf("realistic %s: %lld KiB of RTF, %d paragraphs, %d characters\n", size,
                        static_cast<long long>(rtf.size() / 1024), box.document()->blockCount(),
                        box.document()->characterCount());
            typeTopAndMiddle(box, name);
        }
        if (plain) {
            Timed<QTextEdit> box;
            box.setLineWrapMode(QTextEdit::NoWrap);
            shown(box);
            auto* document = new QTextDocument(&box);
            platform::rtf::read(rtf, *document);
            box.setDocument(document);
            typeTopAndMiddle(box, "plain_qtextedit_" + name);
        }
    }
}

// Keys pressed by a typist ten a second, from a thread of their own so that
// each arrives whatever the interface thread is doing, as input does: at
// the top of a document of a million bare paragraphs just opened, or at its
// end after Ctrl+End (once that has shown), while the box lays it out.
void typeInBackground(bool atEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.rtf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::printf("background: %s\n", qPrintable(file.errorString()));
        return;
    }
    file.write("{\\rtf1\\ansi " + QByteArray("\\par\n").repeated(1'000'000) + "}");
    file.close();
    Timed<platform::RichTextBox> box;
    shown(box);
    QString reason;
    auto read = platform::RichTextBox::readFile(path, box.document()->defaultFont(), &reason);
    // Made here: the first key event makes the keyboard's device, a child
    // of the application, which only its thread may do.
    const int total = atEnd ? Keys + 1 : Keys;
    std::vector<QKeyEvent*> presses;
    for (int i = 0; i < total; ++i)
        presses.push_back(atEnd && i == 0
                              ? new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier)
                              : letter('a'));
    StallProbe stalls;
    QElapsedTimer sinceOpen;
    box.takeDocument(std::move(read));
    sinceOpen.start();
    stalls.start();
    std::thread typist([&] {
        for (int i = 0; i < total; ++i) {
            // 90 to 110 ms apart, so that keys meet the layout's slices at
            // every point of their turn.
            std::this_thread::sleep_for(std::chrono::milliseconds(90 + (i * 37) % 21));
            while (atEnd && i == 1 && box.answered() < 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            box.pressedNs[i] = nowNs();
            QApplication::postEvent(&box, presses[i]);
        }
    });
    while (box.answered() < total && sinceOpen.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double typedMs = double(sinceOpen.nsecsElapsed()) / 1e6, gapMs = stalls.longestMs();
    typist.join();
    const Samples s = box.samples;
    const QByteArray name = atEnd ? "typing_background_end" : "typing_background_top";
    const int first = atEnd ? 1 : 0;
    const auto keys = [&](const std::vector<double>& all, int from) {
        return std::vector<double>(all.begin() + std::min<int>(from, all.size()), all.end());
    };
    if (atEnd)
        print("typing_background_ctrl_end_ms", {s.elapsed.front()}, {s.cpu.front()});
    print(name + "_ms", keys(s.elapsed, first), keys(s.cpu, first));
    print(name + "_handling_ms", keys(s.handling, first), keys(s.handlingCpu, first));
    std::printf("%s_keys %d of %d answered, %d while the layout ran, in %.0f ms; longest gap "
                "between ticks of a 1 ms timer %.1f ms\n",
                name.constData(), box.answered(), total, s.whileLayingOut, typedMs, gapMs);
    waitForLayout(box);
    std::printf("%s_laid_out_ms %.0f (after the open)\n", name.constData(),
                double(sinceOpen.nsecsElapsed()) / 1e6);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QByteArray kind, only;
    for (int i = 1; i < argc; ++i)
        (QByteArray(argv[i]) == "ours" || QByteArray(argv[i]) == "plain" ? only : kind) = argv[i];
    const bool ours = only != "plain", plain = only != "ours";
    if (kind.isEmpty() || kind == "lines")
        typeInLines(ours, plain);
    if (kind.isEmpty() || kind == "realistic")
        typeInRealistic(ours, plain);
    if ((kind.isEmpty() || kind == "background") && ours) {
        typeInBackground(false);
        typeInBackground(true);
    }
    return 0;
}
