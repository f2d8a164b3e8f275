// Typing at the top of a large document: the text editor's box beside a
// plain QTextEdit holding the same text (the floor Qt sets). Prints the
// median milliseconds per key, each key with what it makes Qt lay out.

#include "platform/richtextbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString largeText(int lines) {
    QString text;
    text.reserve(lines * 52);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("line %1 of plain words that run on for a while\n").arg(i, 6);
    return text;
}

double medianKeyMs(QTextEdit& box, const QString& text) {
    box.resize(800, 600);
    box.show();
    box.setPlainText(text);
    QApplication::processEvents();
    box.moveCursor(QTextCursor::Start);
    box.setFocus();
    std::vector<double> ms;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&box, &press);
        QApplication::processEvents(); // the repaint, and the layout it needs
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString text = largeText(200'000); // about 10 MB
    platform::RichTextBox ours;
    QTextEdit plain;
    plain.setLineWrapMode(QTextEdit::NoWrap);
    std::printf("typing_top_10mb_ms %.2f\n", medianKeyMs(ours, text));
    std::printf("plain_qtextedit_typing_top_10mb_ms %.2f\n", medianKeyMs(plain, text));
    return 0;
}
