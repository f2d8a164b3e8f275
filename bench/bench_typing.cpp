// Typing at the top of a large document: the text editor's box beside a
// plain QTextEdit holding the same text (the floor Qt sets). Prints the
// median milliseconds per key, each key with what it makes Qt lay out:
// the time that passed, and the interface thread's own processor time,
// which a machine busy with other work inflates far less.

#include "ui/richtextbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

QString largeText(int lines) {
    QString text;
    text.reserve(lines * 52);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("line %1 of plain words that run on for a while\n").arg(i, 6);
    return text;
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> ms) {
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

struct KeyMs {
    double elapsed;
    double cpu;
};

KeyMs medianKeyMs(QTextEdit& box, const QString& text) {
    box.resize(800, 600);
    box.show();
    box.setPlainText(text);
    QApplication::processEvents();
    box.moveCursor(QTextCursor::Start);
    box.setFocus();
    std::vector<double> elapsed, cpu;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&box, &press);
        QApplication::processEvents(); // the repaint, and the layout it needs
        elapsed.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuBefore);
    }
    return {median(elapsed), median(cpu)};
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString text = largeText(200'000); // about 10 MB
    platform::RichTextBox ours;
    QTextEdit plain;
    plain.setLineWrapMode(QTextEdit::NoWrap);
    // "ours" or "plain" runs only that box, for a profile of it alone.
    const QByteArray only = argc > 1 ? argv[1] : "";
    if (only != "plain") {
        const KeyMs key = medianKeyMs(ours, text);
        std::printf("typing_top_10mb_ms %.2f (processor %.2f)\n", key.elapsed, key.cpu);
    }
    if (only != "ours") {
        const KeyMs key = medianKeyMs(plain, text);
        std::printf("plain_qtextedit_typing_top_10mb_ms %.2f (processor %.2f)\n", key.elapsed,
                    key.cpu);
    }
    return 0;
}
