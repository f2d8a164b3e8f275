#pragma once

// The interface-stall probe: a 1 ms timer on the interface thread, and the
// longest gap between its ticks while it runs. A gap is time the thread
// spent on something else: what a user sees as a window that does not
// answer.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class StallProbe {
public:
    StallProbe() {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_longestMs = 0;
        m_sinceTick.start();
        m_ticker.start();
    }
    // The longest gap so far, the one still open included.
    double longestMs() const {
        return std::max(m_longestMs, double(m_sinceTick.nsecsElapsed()) / 1e6);
    }

private:
    void tick() {
        m_longestMs = longestMs();
        m_sinceTick.restart();
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
};
