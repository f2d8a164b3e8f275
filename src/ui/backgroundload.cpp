#include "ui/backgroundload.h"

#include "platform/units.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

namespace platform {

namespace {

// Pixels at the design font: room for a file name beside the bar.
constexpr int PanelMinimumWidth = 260;
constexpr int RefreshMs = 50;  // the bar moves twenty times a second
constexpr int BarSteps = 1000; // the bar counts in tenths of a percent

} // namespace

// What the worker and the panel share. The panel may go first (its form
// closed); the worker then finds no one to tell.
struct BackgroundLoad::Shared {
    std::mutex mutex;
    BackgroundLoad* owner = nullptr;
    Progress progress;
};

BackgroundLoad::BackgroundLoad(QWidget* form, const QString& what)
    : QFrame(form)
    , m_shared(std::make_shared<Shared>())
    , m_bar(new QProgressBar(this))
    , m_showPanel(new QTimer(this))
    , m_refresh(new QTimer(this))
    , m_preparing(new QTimer(this)) {
    setObjectName(QStringLiteral("BackgroundLoad"));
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
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("Cancel"));
    layout->addWidget(m_cancelButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &BackgroundLoad::cancel);
    hide();

    m_shared->owner = this;
    if (QWidget* focus = QApplication::focusWidget(); focus && form->isAncestorOf(focus))
        m_focus = focus;
    // The form's controls wait for the work; this panel answers meanwhile.
    for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == this)
            continue;
        m_disabled.append({control, control->isEnabled()});
        control->setEnabled(false);
    }
    m_showPanel->setSingleShot(true);
    connect(m_showPanel, &QTimer::timeout, this, &BackgroundLoad::showPanel);
    m_showPanel->start(ShowAfterMs);
    connect(m_refresh, &QTimer::timeout, this, &BackgroundLoad::refresh);
}

BackgroundLoad::~BackgroundLoad() {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->progress.cancelled = true;
}

BackgroundLoad* BackgroundLoad::of(const QWidget* form) {
    return form->findChild<BackgroundLoad*>(QString(), Qt::FindDirectChildrenOnly);
}

bool BackgroundLoad::isRunning(const QWidget* form) {
    return of(form) != nullptr;
}

bool BackgroundLoad::isSaving(const QWidget* form) {
    const BackgroundLoad* load = of(form);
    return load && load->m_save;
}

bool BackgroundLoad::closeWhenDone(QWidget* form, std::function<void()> close) {
    BackgroundLoad* load = of(form);
    if (!load || !load->m_save)
        return false;
    load->m_afterEnd = std::move(close);
    return true;
}

bool BackgroundLoad::start(QWidget* form, const QString& what, std::function<void(Progress&)> work,
                           std::function<void()> finished, std::function<void()> cancelled) {
    return start(form, what, {}, std::move(work), std::move(finished), std::move(cancelled));
}

bool BackgroundLoad::start(QWidget* form, const QString& what,
                           std::function<bool(Progress&)> prepare,
                           std::function<void(Progress&)> work, std::function<void()> finished,
                           std::function<void()> cancelled) {
    return begin(false, form, what, std::move(prepare), std::move(work), std::move(finished),
                 std::move(cancelled));
}

bool BackgroundLoad::startSave(QWidget* form, const QString& what,
                               std::function<bool(Progress&)> prepare,
                               std::function<void(Progress&)> work, std::function<void()> finished,
                               std::function<void()> cancelled) {
    return begin(true, form, what, std::move(prepare), std::move(work), std::move(finished),
                 std::move(cancelled));
}

bool BackgroundLoad::begin(bool save, QWidget* form, const QString& what,
                           std::function<bool(Progress&)> prepare,
                           std::function<void(Progress&)> work, std::function<void()> finished,
                           std::function<void()> cancelled) {
    if (isRunning(form))
        return false;
    auto* load = new BackgroundLoad(form, what);
    load->m_save = save;
    load->m_finished = std::move(finished);
    load->m_cancelled = std::move(cancelled);
    load->m_work = std::move(work);
    load->m_prepare = std::move(prepare);
    if (load->m_prepare) {
        load->m_preparing->setInterval(0);
        connect(load->m_preparing, &QTimer::timeout, load, &BackgroundLoad::prepareAPart);
        load->m_preparing->start();
    } else {
        load->startWork();
    }
    return true;
}

void BackgroundLoad::prepareAPart() {
    if (!m_prepare(m_shared->progress))
        return;
    m_preparing->stop();
    startWork();
}

void BackgroundLoad::startWork() {
    m_working = true;
    if (!m_work) {
        finish(); // all of it was done on the interface thread
        return;
    }
    QThreadPool::globalInstance()->start([shared = m_shared, work = std::move(m_work)] {
        work(shared->progress);
        const std::lock_guard lock(shared->mutex);
        if (BackgroundLoad* owner = shared->owner)
            QMetaObject::invokeMethod(owner, &BackgroundLoad::finish, Qt::QueuedConnection);
    });
}

bool BackgroundLoad::startInSteps(QWidget* form, const QString& what,
                                  std::function<bool(Progress&)> step,
                                  std::function<void()> finished, std::function<void()> cancelled) {
    return start(form, what, std::move(step), {}, std::move(finished), std::move(cancelled));
}

void BackgroundLoad::showPanel() {
    const QSize size = sizeHint().expandedTo(QSize(scaledPixels(PanelMinimumWidth), 0));
    const QWidget* form = parentWidget();
    setGeometry(QRect(
        QPoint((form->width() - size.width()) / 2, (form->height() - size.height()) / 2), size));
    refresh();
    show();
    raise();
    m_cancelButton->setFocus(Qt::OtherFocusReason);
    m_refresh->start(RefreshMs);
}

void BackgroundLoad::refresh() {
    const qint64 total = m_shared->progress.total;
    if (total <= 0) {
        m_bar->setRange(0, 0); // busy: the amount is not known
        return;
    }
    m_bar->setRange(0, BarSteps);
    m_bar->setValue(int(BarSteps * std::min(m_shared->progress.done.load(), total) / total));
}

void BackgroundLoad::releaseControls() {
    for (const auto& [control, enabled] : std::as_const(m_disabled))
        if (control)
            control->setEnabled(enabled);
    m_disabled.clear();
    if (m_focus)
        m_focus->setFocus(Qt::OtherFocusReason);
}

void BackgroundLoad::end(std::function<void()> then) {
    // `then` may open a message box, whose event loop would otherwise run
    // these for a panel that has left its form.
    m_showPanel->stop();
    m_refresh->stop();
    m_preparing->stop();
    releaseControls();
    hide();
    deleteLater();
    setParent(nullptr); // the form has no load running from here on
    const std::function<void()> afterwards = std::move(m_afterEnd);
    if (then)
        then();
    if (afterwards)
        afterwards();
}

void BackgroundLoad::finish() {
    // The work's end, reported after Cancel: a load's result is dropped; a
    // save's says what became of the file.
    if (m_shared->progress.cancelled && !m_save)
        return;
    end(std::move(m_finished));
}

void BackgroundLoad::cancel() {
    if (m_save && m_working) {
        // The worker stops at its next step, or has put the file in place
        // already; finish() follows either way.
        m_shared->progress.cancelled = true;
        m_cancelButton->setEnabled(false);
        return;
    }
    {
        // From here on the worker reports to no one.
        const std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
        m_shared->progress.cancelled = true;
    }
    end(std::move(m_cancelled));
}

void BackgroundLoad::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace platform
