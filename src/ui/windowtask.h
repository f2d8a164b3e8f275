#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace platform {

class ProgressPanel;

// Long work for one window, run so that the window keeps repainting and
// answering while the other windows stay usable: opening a document or a
// picture, saving one, bringing back a kept copy, a long paste. The work
// runs on a worker thread (decoding, reading, writing), or a part at a
// time in turns of the interface thread's event loop (work that must touch
// the window's own objects), or first the one and then the other. Its
// form's controls wait (disabled) until it ends, and get back their state
// and the focus after. A ProgressPanel shows over the form after a moment,
// with Cancel (or Escape), which leaves everything as it was: the result
// is dropped, or `cancelled` takes back what the parts did. A save is the
// exception: once its worker writes, it ends before its window goes.
class WindowTask final : public QObject {
    Q_OBJECT
public:
    // What the work reports and reads: how far it got, and whether to stop.
    struct Progress {
        std::atomic<bool> cancelled{false};
        std::atomic<qint64> done{0};
        std::atomic<qint64> total{0}; // 0: the amount is not known
    };

    // Starts `work` on a worker thread for `form`. `finished` runs on the
    // interface thread when the work is done, `cancelled` when the user
    // cancels; neither runs once the form is gone. False when the form
    // already has a task running.
    static bool start(QWidget* form, const QString& what, std::function<void(Progress&)> work,
                      std::function<void()> finished, std::function<void()> cancelled = {});
    // As above, with work that starts on the interface thread: `prepare`
    // runs there, a part at a time in turns of the event loop, until it
    // returns true; the worker's work (if any) follows.
    static bool start(QWidget* form, const QString& what, std::function<bool(Progress&)> prepare,
                      std::function<void(Progress&)> work, std::function<void()> finished,
                      std::function<void()> cancelled = {});
    // Work done only on the interface thread, a step a turn: `step` as
    // `prepare` above. Each step should be short, so the window answers
    // between them; no step runs after `finished` or `cancelled`, nor once
    // the form is gone.
    static bool startInSteps(QWidget* form, const QString& what,
                             std::function<bool(Progress&)> step, std::function<void()> finished,
                             std::function<void()> cancelled = {});
    // A save: as start(), but once begun it ends before its window goes
    // (see closeWhenDone()). Cancel while the worker writes waits for its
    // word, as the file may be in place already: `finished` then runs, and
    // the save's own outcome says whether it was written. Cancel before the
    // worker starts runs `cancelled`.
    static bool startSave(QWidget* form, const QString& what,
                          std::function<bool(Progress&)> prepare,
                          std::function<void(Progress&)> work, std::function<void()> finished,
                          std::function<void()> cancelled);
    static bool isRunning(const QWidget* form);
    static bool isSaving(const QWidget* form);
    // Where `form` has a save running, `close` runs once the save has ended
    // (after its `finished` or `cancelled`), and true is returned: the
    // window waits for it. False, and nothing runs, otherwise.
    static bool closeWhenDone(QWidget* form, std::function<void()> close);

    // As the panel's Cancel does.
    void cancel();

    ~WindowTask() override;

private:
    struct Shared;
    WindowTask(QWidget* form, const QString& what);
    static WindowTask* of(const QWidget* form);
    static bool begin(bool save, QWidget* form, const QString& what,
                      std::function<bool(Progress&)> prepare, std::function<void(Progress&)> work,
                      std::function<void()> finished, std::function<void()> cancelled);
    void finish();
    // Gives the form its controls back, goes, then runs `then`.
    void end(std::function<void()> then);
    void holdControls(QWidget* form);
    void releaseControls();
    void prepareAPart();
    void startWork();

    std::shared_ptr<Shared> m_shared;
    std::function<void()> m_finished;
    std::function<void()> m_cancelled;
    std::function<bool(Progress&)> m_prepare;
    std::function<void(Progress&)> m_work;
    std::function<void()> m_afterEnd; // a close that waits for a save
    bool m_save = false;
    bool m_working = false; // the worker has its part
    QPointer<ProgressPanel> m_panel;
    QTimer* m_preparing;
    QList<QPair<QPointer<QWidget>, bool>> m_disabled; // the form's controls, as they were
    QPointer<QWidget> m_focus;                        // where the focus goes back to
};

} // namespace platform
