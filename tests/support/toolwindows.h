#pragma once

#include "ui/toolwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QWidget>

// Closes a tool window as its close box does, then lets the deferred
// deletions and the work queued behind them run.
inline void closeWithCloseBox(platform::ToolWindow& window) {
    window.subWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
}

// The control that Tab moves to from `widget`.
inline QWidget* nextInTabOrder(QWidget* widget) {
    do
        widget = widget->nextInFocusChain();
    while (!(widget->focusPolicy() & Qt::TabFocus));
    return widget;
}
