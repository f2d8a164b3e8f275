#pragma once

#include "platform/services.h"
#include "ui/formwindow.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QLabel;

// The stopwatch's window variables: they outlive its controls.
struct TimerVariables {
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime;
    std::optional<qint64> elapsedTime; // seconds
};

// The stopwatch's form: start, end and the time between them, to the second.
class TimerForm : public QWidget {
    Q_OBJECT
public:
    static platform::ToolWindow::Settings windowSettings();
    using Variables = TimerVariables;
    // "hh:mm:ss" of a span, whole days dropped; "-hh:mm:ss" when negative.
    static QString formatSpan(qint64 seconds);
    TimerForm(TimerVariables& variables, platform::Services& services);

    // Handlers.
    void startTiming();
    void endTiming();

private:
    TimerVariables& m_variables;
    platform::Services& m_services;
    QLabel* lblStart = nullptr;
    QLabel* lblEnd = nullptr;
    QLabel* lblElapsed = nullptr;
};

// The stopwatch.
using Timer = platform::FormWindow<TimerForm>;
