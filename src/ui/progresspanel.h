#pragma once

#include <QFrame>

#include <functional>

class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {

// The panel a window shows over its form while long work runs: what the
// work is, a bar of how far it got, and Cancel (or Escape). It stays
// unseen for a moment, so that short work shows nothing, then reads the
// amount done several times a second. It knows nothing of the work: a
// Cancel is a request that the work's owner answers.
class ProgressPanel final : public QFrame {
    Q_OBJECT
public:
    // How far the work got; a total of 0 when the amount is not known.
    struct Amount {
        qint64 done = 0;
        qint64 total = 0;
    };

    // A panel over `form`, hidden until ShowAfterMs have passed; `amount`
    // is read on the interface thread while it shows.
    ProgressPanel(QWidget* form, const QString& what, std::function<Amount()> amount);

    // How long the work goes unseen before the panel shows.
    static constexpr int ShowAfterMs = 300;

    // Cancel stays visible but cannot be pressed: the work can no longer
    // stop, and the panel waits for its end.
    void refuseCancel();
    // Stops showing and reading: the work has ended.
    void stop();

signals:
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showOverForm();
    void refresh();

    std::function<Amount()> m_amount;
    QProgressBar* m_bar;
    QPushButton* m_cancelButton;
    QTimer* m_showAfter;
    QTimer* m_refresh;
};

} // namespace platform
