/*
 * Builds a raised panel centred over its form, with a label, a progress bar and a Cancel button. A
 * single-shot timer shows it after ShowAfterMs, and from then on a repeating timer reads the
 * amount callback every RefreshMs. Calling stop before the delay ends means the panel never
 * appears. Cancel and Escape only emit cancelRequested.
 */
#include "ui/progresspanel.h"

#include "platform/units.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace platform {

namespace {

// Pixels at the design font: room for a file name beside the bar.
constexpr int PanelMinimumWidth = 260;
constexpr int RefreshMs = 50;  // the bar moves twenty times a second
constexpr int BarSteps = 1000; // the bar counts in tenths of a percent

} // namespace

ProgressPanel::ProgressPanel(QWidget* form, const QString& what, std::function<Amount()> amount)
    : QFrame(form)
    , m_amount(std::move(amount))
    , m_bar(new QProgressBar(this))
    , m_cancelButton(new QPushButton(tr("Cancel"), this))
    , m_showAfter(new QTimer(this))
    , m_refresh(new QTimer(this)) {
    setObjectName(QStringLiteral("ProgressPanel"));
    setAccessibleName(what);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(what, this);
    layout->addWidget(label);
    m_bar->setAccessibleName(what);
    m_bar->setTextVisible(true);
    layout->addWidget(m_bar);
    m_cancelButton->setObjectName(QStringLiteral("Cancel"));
    layout->addWidget(m_cancelButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressPanel::cancelRequested);
    // Stays hidden until m_showAfter fires, so short work shows nothing.
    hide();

    m_showAfter->setSingleShot(true);
    connect(m_showAfter, &QTimer::timeout, this, &ProgressPanel::showOverForm);
    m_showAfter->start(ShowAfterMs);
    connect(m_refresh, &QTimer::timeout, this, &ProgressPanel::refresh);
}

void ProgressPanel::refuseCancel() {
    m_cancelButton->setEnabled(false);
}

void ProgressPanel::stop() {
    m_showAfter->stop();
    m_refresh->stop();
    hide();
}

void ProgressPanel::showOverForm() {
    // The height comes from the size hint, and the width is at least the scaled minimum.
    const QSize size = sizeHint().expandedTo(QSize(scaledPixels(PanelMinimumWidth), 0));
    const QWidget* form = parentWidget();
    setGeometry(QRect(
        QPoint((form->width() - size.width()) / 2, (form->height() - size.height()) / 2), size));
    // Reads the amount before showing, so the first frame shows the current progress rather than
    // an empty bar.
    refresh();
    show();
    raise();
    m_cancelButton->setFocus(Qt::OtherFocusReason);
    m_refresh->start(RefreshMs);
}

void ProgressPanel::refresh() {
    const Amount amount = m_amount();
    // A total of zero or below means the amount is unknown, and a 0..0 range makes QProgressBar
    // show a busy indicator.
    if (amount.total <= 0) {
        m_bar->setRange(0, 0); // busy: the amount is not known
        return;
    }
    m_bar->setRange(0, BarSteps);
    // Clamping done to total keeps the value within BarSteps; for example, done 3 of total 8 gives
    // 1000*3/8 = 375, shown as 37.5%.
    m_bar->setValue(int(BarSteps * std::min(amount.done, amount.total) / amount.total));
}

void ProgressPanel::keyPressEvent(QKeyEvent* event) {
    // Escape requests a cancel just as the button does, and other keys go on to QFrame.
    if (event->key() == Qt::Key_Escape) {
        emit cancelRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace platform
