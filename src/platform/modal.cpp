#include "platform/modal.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

int depth = 0;
QList<QPointer<QWidget>>& waiting() {
    static QList<QPointer<QWidget>> widgets;
    return widgets;
}

} // namespace

ModalScope::ModalScope() {
    ++depth;
}

ModalScope::~ModalScope() {
    if (--depth > 0)
        return;
    for (const QPointer<QWidget>& widget : std::exchange(waiting(), {}))
        if (widget)
            widget->deleteLater();
}

bool ModalScope::isOpen() {
    return depth > 0;
}

void ModalScope::deleteWhenClosed(QWidget* widget) {
    if (depth > 0)
        waiting().append(widget);
    else
        widget->deleteLater();
}

} // namespace platform
