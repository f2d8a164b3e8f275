#include "ui/windowtask.h"

#include "platform/modal.h"
#include "ui/progresspanel.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <mutex>

namespace platform {

// What the worker and the task share. The task may go first (its form
// closed); the worker then finds no one to tell.
struct WindowTask::Shared {
    std::mutex mutex;
    WindowTask* owner = nullptr;
    Progress progress;
};

WindowTask::WindowTask(QWidget* form, const QString& what)
    : QObject(form)
    , m_shared(std::make_shared<Shared>())
    , m_preparing(new QTimer(this)) {
    m_shared->owner = this;
    // The focus in the form, also where its window is not active yet
    // (a dialog has just closed and the window manager has not given the
    // window back its activation).
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !form->isAncestorOf(focus))
        focus = form->window()->focusWidget();
    if (focus && form->isAncestorOf(focus))
        m_focus = focus;
    holdControls(form);
    // Made after the controls are held: the panel answers meanwhile.
    m_panel = new ProgressPanel(form, what, [shared = m_shared] {
        return ProgressPanel::Amount{shared->progress.done, shared->progress.total};
    });
    connect(m_panel, &ProgressPanel::cancelRequested, this, &WindowTask::cancel);
}

WindowTask::~WindowTask() {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->progress.cancelled = true;
}

WindowTask* WindowTask::of(const QWidget* form) {
    return form->findChild<WindowTask*>(QString(), Qt::FindDirectChildrenOnly);
}

bool WindowTask::isRunning(const QWidget* form) {
    return of(form) != nullptr;
}

bool WindowTask::isSaving(const QWidget* form) {
    const WindowTask* task = of(form);
    return task && task->m_save;
}

bool WindowTask::closeWhenDone(QWidget* form, std::function<void()> close) {
    WindowTask* task = of(form);
    if (!task || !task->m_save)
        return false;
    task->m_afterEnd = std::move(close);
    return true;
}

bool WindowTask::start(QWidget* form, const QString& what, std::function<void(Progress&)> work,
                       std::function<void()> finished, std::function<void()> cancelled) {
    return start(form, what, {}, std::move(work), std::move(finished), std::move(cancelled));
}

bool WindowTask::start(QWidget* form, const QString& what, std::function<bool(Progress&)> prepare,
                       std::function<void(Progress&)> work, std::function<void()> finished,
                       std::function<void()> cancelled) {
    return begin(false, form, what, std::move(prepare), std::move(work), std::move(finished),
                 std::move(cancelled));
}

bool WindowTask::startSave(QWidget* form, const QString& what,
                           std::function<bool(Progress&)> prepare,
                           std::function<void(Progress&)> work, std::function<void()> finished,
                           std::function<void()> cancelled) {
    return begin(true, form, what, std::move(prepare), std::move(work), std::move(finished),
                 std::move(cancelled));
}

bool WindowTask::begin(bool save, QWidget* form, const QString& what,
                       std::function<bool(Progress&)> prepare, std::function<void(Progress&)> work,
                       std::function<void()> finished, std::function<void()> cancelled) {
    if (isRunning(form))
        return false;
    auto* task = new WindowTask(form, what);
    task->m_save = save;
    task->m_finished = std::move(finished);
    task->m_cancelled = std::move(cancelled);
    task->m_work = std::move(work);
    task->m_prepare = std::move(prepare);
    if (task->m_prepare) {
        task->m_preparing->setInterval(0);
        connect(task->m_preparing, &QTimer::timeout, task, &WindowTask::prepareAPart);
        task->m_preparing->start();
    } else {
        task->startWork();
    }
    return true;
}

void WindowTask::prepareAPart() {
    if (!m_prepare(m_shared->progress))
        return;
    m_preparing->stop();
    startWork();
}

void WindowTask::startWork() {
    m_working = true;
    if (!m_work) {
        finish(); // all of it was done on the interface thread
        return;
    }
    QThreadPool::globalInstance()->start([shared = m_shared, work = std::move(m_work)] {
        work(shared->progress);
        const std::lock_guard lock(shared->mutex);
        if (WindowTask* owner = shared->owner)
            QMetaObject::invokeMethod(owner, &WindowTask::finish, Qt::QueuedConnection);
    });
}

bool WindowTask::startInSteps(QWidget* form, const QString& what,
                              std::function<bool(Progress&)> step, std::function<void()> finished,
                              std::function<void()> cancelled) {
    return start(form, what, std::move(step), {}, std::move(finished), std::move(cancelled));
}

void WindowTask::holdControls(QWidget* form) {
    // The form's controls wait for the work.
    for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        m_disabled.append({control, control->isEnabled()});
        control->setEnabled(false);
    }
}

void WindowTask::releaseControls() {
    for (const auto& [control, enabled] : std::as_const(m_disabled))
        if (control)
            control->setEnabled(enabled);
    m_disabled.clear();
    giveFocusBack(m_focus);
}

void WindowTask::end(std::function<void()> then) {
    // `then` may open a message box, whose event loop would otherwise run
    // these for a task that has left its form.
    m_preparing->stop();
    releaseControls(); // the focus goes back before the panel that holds it hides
    if (m_panel) {
        m_panel->stop();
        m_panel->deleteLater();
        m_panel->setParent(nullptr);
    }
    deleteLater();
    setParent(nullptr); // the form has no task running from here on
    const std::function<void()> afterwards = std::move(m_afterEnd);
    if (then)
        then();
    if (afterwards)
        afterwards();
}

void WindowTask::finish() {
    // The work's end, reported after Cancel: a load's result is dropped; a
    // save's says what became of the file.
    if (m_shared->progress.cancelled && !m_save)
        return;
    end(std::move(m_finished));
}

void WindowTask::cancel() {
    if (m_save && m_working) {
        // The worker stops at its next step, or has put the file in place
        // already; finish() follows either way.
        m_shared->progress.cancelled = true;
        if (m_panel)
            m_panel->refuseCancel();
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

} // namespace platform
