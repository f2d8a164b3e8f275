#pragma once

#include "platform/services.h"
#include "platform/toolwindow.h"

#include <QDateTime>

#include <optional>

class QLabel;
class QPushButton;

// The stopwatch: start, end and the time between them, to the second.
class Timer : public platform::ToolWindow {
    Q_OBJECT
public:
    Timer(QMdiArea* area, platform::Services& services, QObject* parent = nullptr);

    // Window variables: they outlive the window's controls.
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime;
    std::optional<qint64> elapsedTime; // seconds

    // "hh:mm:ss" of a span, whole days dropped; "-hh:mm:ss" when negative.
    static QString formatSpan(qint64 seconds);

    // Handlers.
    void cmdStartClick();
    void cmdEndClick();

protected:
    void createControls(QWidget* client) override;
    void controlsDestroyed() override;

private:
    platform::Services& m_services;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdEnd = nullptr;
    QLabel* lblStart = nullptr;
    QLabel* lblEnd = nullptr;
    QLabel* lblElapsed = nullptr;
};
