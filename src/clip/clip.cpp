#include "clip/clip.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace platform;

namespace {

const std::array<Control, 2> layoutRows = {{
    {.name = "txtText",
     .kind = Kind::TextBox,
     .left = 120,
     .top = 120,
     .width = 8775,
     .height = 4935,
     .flags = MultiLine | ScrollVertical | ScrollHorizontal,
     .tabIndex = 0,
     .accessibleName = QT_TRANSLATE_NOOP("ClipForm", "Clipboard text")},
    {.name = "Command1",
     .kind = Kind::CommandButton,
     .caption = QT_TRANSLATE_NOOP("ClipForm", "Clear Clipboard"),
     .left = 120,
     .top = 5160,
     .width = 8775,
     .height = 495,
     .tabIndex = 1},
}};

} // namespace

ToolWindow::Settings ClipForm::windowSettings() {
    return {.name = "Clip",
            .caption = "Tavrin Clip",
            .restoredClientTwips = QRect(1320, 1050, 9405, 6000),
            .icon = ":/icons/clip.svg",
            .firstFocus = "txtText"};
}

ClipForm::ClipForm(Services& services)
    : m_services(services) {
    const Controls c = buildLayout(this, layoutRows);
    txtText = c.get<QPlainTextEdit>("txtText");
    connect(c.get<QPushButton>("Command1"), &QPushButton::clicked, this, &ClipForm::clearClipboard);
}

namespace {

// A long text goes into the box in slices of this many characters, as many
// as fit in a turn of the event loop.
constexpr qsizetype SliceLength = 64 * 1024;
constexpr qint64 TurnMs = 20;

// The box shows plain text: CR LF and lone CR are its line breaks. One pass
// in place (QString::replace takes ten times as long on a long text).
void withLineFeeds(QString& text) {
    qsizetype at = text.indexOf(QLatin1Char('\r'));
    if (at < 0)
        return;
    QChar* const data = text.data();
    const qsizetype size = text.size();
    qsizetype out = at;
    for (; at < size; ++at) {
        if (data[at] != u'\r') {
            data[out++] = data[at];
            continue;
        }
        data[out++] = u'\n';
        if (at + 1 < size && data[at + 1] == u'\n')
            ++at;
    }
    text.truncate(out);
}

} // namespace

void ClipForm::Load() {
    // One read: a large text on the clipboard is fetched from its owner
    // each time it is asked for.
    const std::optional<QString> read = m_services.clipboard.text();
    if (!read) {
        // Shown greyed in the empty box: it is no part of the snapshot.
        txtText->setPlaceholderText(
            tr("The program that holds the clipboard did not answer, so nothing is shown."));
        return;
    }
    auto text = std::make_shared<const QString>(*read);
    if (text->isEmpty())
        return;
    // A short text is in the box when the window appears; a long one
    // starts filling it on the next turn, as the reading already took time.
    if (text->size() <= SliceLength)
        showInSlices(text, 0);
    else
        QTimer::singleShot(0, this, [this, text] { showInSlices(text, 0); });
}

void ClipForm::showInSlices(std::shared_ptr<const QString> text, qsizetype from) {
    // A long text goes in a part at a time, each a short stop of the
    // interface thread, so that the suite keeps answering while it fills.
    QElapsedTimer turn;
    turn.start();
    // The snapshot is no edit: filling it leaves nothing to undo, and an
    // undo step per part would let Ctrl+Z take it apart.
    txtText->setUndoRedoEnabled(false);
    QTextCursor end(txtText->document());
    end.movePosition(QTextCursor::End);
    do {
        qsizetype slice = std::min(SliceLength, text->size() - from);
        // Neither a character nor a CR LF is cut in two.
        while (from + slice < text->size() && (text->at(from + slice - 1).isHighSurrogate() ||
                                               text->at(from + slice - 1) == u'\r'))
            ++slice;
        QString part = text->mid(from, slice);
        withLineFeeds(part);
        end.insertText(part);
        from += slice;
    } while (from < text->size() && turn.elapsed() < TurnMs);
    if (from < text->size())
        QTimer::singleShot(0, this, [this, text, from] { showInSlices(text, from); });
    else
        txtText->moveCursor(QTextCursor::End); // after the text, as the box's own insert leaves it
    txtText->setUndoRedoEnabled(true);
}

void ClipForm::clearClipboard() {
    m_services.clipboard.clear();
}
