#include "clip/clip.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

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
     .accessibleName = "Clipboard text"},
    {.name = "Command1",
     .kind = Kind::CommandButton,
     .caption = "Clear Clipboard",
     .left = 120,
     .top = 5160,
     .width = 8775,
     .height = 495,
     .tabIndex = 1},
}};

} // namespace

Clip::Clip(QMdiArea* area, Services& services, QObject* parent)
    : ToolWindow(area,
                 {.name = "Clip",
                  .caption = "Tavrin Clip",
                  .restoredClientTwips = QRect(1320, 1050, 9405, 6000),
                  .icon = ":/icons/clip.svg",
                  .firstFocus = "txtText"},
                 parent)
    , m_services(services) {}

QWidget* Clip::createForm() {
    return new ClipForm(m_services);
}

void Clip::Load() {
    form()->Load();
}

ClipForm::ClipForm(Services& services)
    : m_services(services) {
    const Controls c = buildLayout(this, layoutRows);
    txtText = c.get<QPlainTextEdit>("txtText");
    connect(c.get<QPushButton>("Command1"), &QPushButton::clicked, this, &ClipForm::Command1Click);
}

void ClipForm::Load() {
    if (m_services.clipboard.text().isEmpty())
        return;
    QString snapshot = m_services.clipboard.text();
    // The box shows plain text: CR LF and lone CR are its line breaks.
    snapshot.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    snapshot.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    showInSlices(std::move(snapshot));
}

void ClipForm::showInSlices(QString rest) {
    // A long text goes in a slice at a time, each a short stop of the
    // interface thread, so that the suite keeps answering while it fills.
    qsizetype slice = 128 * 1024;
    if (slice < rest.size() && rest.at(slice - 1).isHighSurrogate())
        ++slice; // a character is not cut in two
    QTextCursor end(txtText->document());
    end.movePosition(QTextCursor::End);
    end.insertText(rest.left(slice));
    txtText->moveCursor(QTextCursor::End);
    if (rest.size() <= slice)
        return;
    rest.remove(0, slice);
    QTimer::singleShot(0, this,
                       [this, rest = std::move(rest)]() mutable { showInSlices(std::move(rest)); });
}

void ClipForm::Command1Click() {
    m_services.clipboard.clear();
}
