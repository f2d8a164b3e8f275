/*
 * Builds a fixed toolbar from entries. Each button entry becomes an action whose widget is named
 * "button:" plus its key, so button, buttons, focusButton and setChecked find widgets by that name
 * instead of holding pointers. A click emits ButtonClick with the entry's key. The buttons take no
 * focus by themselves; once focusButton puts focus on one, eventFilter moves it along the bar with
 * wrap-around, presses the focused button, or asks to leave. setChecked makes a button checkable
 * the first time it is called for that button.
 */
#include "ui/keyedtoolbar.h"

#include "ui/accessibility.h"
#include "ui/imagelist.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QToolButton>

namespace platform {

KeyedToolbar::KeyedToolbar(const QList<ToolbarEntry>& entries, const ImageList& images,
                           QSize buttonSize, QWidget* parent)
    : QToolBar(parent)
    , m_entries(entries) {
    // The toolbars belong to the layouts: they cannot be moved, floated or
    // hidden, and offer no menu to do so.
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    toggleViewAction()->setEnabled(false);
    // The buttons fill the bar edge to edge, so the bar is exactly as high
    // as its buttons.
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    setIconSize(images.size());
    // One captioned entry puts every button in text-under-icon style, so captionless buttons keep
    // the same layout.
    const bool captioned = std::any_of(entries.begin(), entries.end(),
                                       [](const ToolbarEntry& e) { return !e.caption.isEmpty(); });
    setToolButtonStyle(captioned ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // The button that shows the buttons a narrow bar cannot hold.
    if (auto* more = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More buttons"));
    for (const ToolbarEntry& entry : entries) {
        if (entry.kind == ToolbarEntry::Kind::Separator) {
            addSeparator();
            continue;
        }
        QAction* action = addAction(images.icon(entry.imageKey), entry.caption);
        action->setIconText(entry.caption); // as given, trailing blanks included
        action->setToolTip(entry.tooltip);
        action->setData(entry.key);
        QWidget* w = widgetForAction(action);
        // Two entries with the same key would share this name, and button() would find only one of
        // them.
        w->setObjectName(QStringLiteral("button:") + entry.key);
        w->setFixedSize(buttonSize);
        // Screen readers hear the caption, or the tooltip of a picture-only button.
        w->setAccessibleName(entry.caption.isEmpty() ? entry.tooltip : entry.caption);
        // Without a tooltip of its own, the action would offer its caption as one; an empty
        // tooltip here shows none.
        if (entry.tooltip.isEmpty())
            w->setToolTip(QString());
        // NoFocus keeps the buttons out of the tab order, so focus reaches them only through
        // focusButton. The event filter installed next handles their keys once focus is there.
        w->setFocusPolicy(Qt::NoFocus);
        w->installEventFilter(this);
        connect(action, &QAction::triggered, this,
                [this, key = entry.key] { emit ButtonClick(key); });
    }
}

QList<QToolButton*> KeyedToolbar::buttons() const {
    QList<QToolButton*> list;
    for (const ToolbarEntry& entry : m_entries)
        if (entry.kind == ToolbarEntry::Kind::Button)
            list.append(button(entry.key));
    return list;
}

void KeyedToolbar::focusButton(const QString& key) {
    QToolButton* target = button(key);
    // An unknown key falls back to the first button; a bar with no buttons takes no focus.
    if (!target && !buttons().isEmpty())
        target = buttons().first();
    if (target)
        target->setFocus(Qt::ShortcutFocusReason);
}

bool KeyedToolbar::hasButtonFocus() const {
    return buttons().contains(qobject_cast<QToolButton*>(QApplication::focusWidget()));
}

bool KeyedToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const QList<QToolButton*> all = buttons();
    // Key presses on anything but this bar's buttons pass through unhandled.
    const auto index = all.indexOf(qobject_cast<QToolButton*>(watched));
    if (index < 0)
        return false;
    // The index wraps: with 5 buttons, Left at 0 gives (-1 + 5) % 5 = 4, and Right at 4 gives (5 +
    // 5) % 5 = 0.
    const auto moveTo = [&](qsizetype i) {
        all[(i + all.size()) % all.size()]->setFocus(Qt::TabFocusReason);
        return true;
    };
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return moveTo(index - 1);
    case Qt::Key_Right:
    case Qt::Key_Down:
        return moveTo(index + 1);
    case Qt::Key_Home:
        return moveTo(0);
    case Qt::Key_End:
        return moveTo(all.size() - 1);
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        all[index]->click();
        return true;
    case Qt::Key_Escape:
    // The key is consumed, so Tab does not move focus by itself; whoever listens to leaveRequested
    // decides where focus goes.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        emit leaveRequested();
        return true;
    default:
        return false;
    }
}

void KeyedToolbar::setChecked(const QString& key, bool checked) {
    QToolButton* target = button(key);
    if (!target)
        return;
    QAction* action = target->defaultAction();
    // This branch runs only on the first call for a button. Later calls just set the state, and a
    // click does not toggle it back, since the caller sets it again.
    if (!action->isCheckable()) {
        // The button copies the action's state, so the action carries it.
        action->setCheckable(true);
        showsOnOffState(target);
    }
    action->setChecked(checked);
}

QToolButton* KeyedToolbar::button(const QString& key) const {
    return findChild<QToolButton*>(QStringLiteral("button:") + key);
}

} // namespace platform
