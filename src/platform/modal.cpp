#include "platform/modal.h"

#include <QApplication>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

int depth = 0;
QList<QPointer<QWidget>>& waiting() {
    static QList<QPointer<QWidget>> widgets;
    return widgets;
}
// Where the keys went before the outermost dialog opened.
QPointer<QWidget>& focusBefore() {
    static QPointer<QWidget> widget;
    return widget;
}

} // namespace

ModalScope::ModalScope() {
    if (depth++ == 0)
        focusBefore() = QApplication::focusWidget();
}

ModalScope::~ModalScope() {
    if (--depth > 0)
        return;
    // The keys go back where the user was. The window manager gives the
    // window its activation back only later, and Qt would then hand the
    // keys to whatever the dialog's handler left focused (a toolbar
    // button, the window itself): the window's focus is set now, so that
    // activation brings the keys to it.
    giveFocusBack(std::exchange(focusBefore(), nullptr));
    for (const QPointer<QWidget>& widget : std::exchange(waiting(), {}))
        if (widget)
            widget->deleteLater();
}

bool ModalScope::isOpen() {
    return depth > 0;
}

void giveFocusBack(QWidget* focus) {
    if (!focus || !focus->isVisible() || !focus->isEnabled())
        return;
    const QMdiSubWindow* window = nullptr;
    for (QWidget* w = focus; w && !window; w = w->parentWidget())
        window = qobject_cast<QMdiSubWindow*>(w);
    if (window && window->mdiArea() && window->mdiArea()->currentSubWindow() != window)
        return;
    focus->setFocus(Qt::OtherFocusReason);
}

void ModalScope::deleteWhenClosed(QWidget* widget) {
    if (depth > 0)
        waiting().append(widget);
    else
        widget->deleteLater();
}

} // namespace platform
