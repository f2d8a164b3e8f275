/*
 * Runs an MDI main window whose menu bar shows the active child's menus, or the frame's own when
 * the child brings none, and handles Ctrl+F4, Ctrl+W and F6 in an application-wide event filter.
 * Activating a subwindow calls showMenusFor, which picks the menus, and showMenus then swaps the
 * bar only when the list differs from the one shown. A child's menus are watched, and their
 * destruction queues a rebuild of the bar. F6 cycles the focus through the switcher toolbar, then
 * the active child's toolbars, then back to the child.
 */
#include "ui/mdiframe.h"

#include "ui/accessibility.h"
#include "ui/commandkeys.h"
#include "ui/keyedtoolbar.h"
#include "ui/toolwindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace platform {

MdiFrame::MdiFrame(QWidget* parent)
    : QMainWindow(parent)
    , m_area(new QMdiArea(this)) {
    installAccessibility();
    keepCommandKeysFromTyping();
    m_area->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_area);
    connect(m_area, &QMdiArea::subWindowActivated, this, &MdiFrame::showMenusFor);
    // Seen before any widget's own shortcuts, so that the child windows'
    // built-in close keys cannot make these ambiguous.
    qApp->installEventFilter(this);
}

bool MdiFrame::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only key presses and shortcut overrides reaching this frame, with no popup open, are handled
    // here; every other event passes on unchanged.
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) ||
        QApplication::activeWindow() != this || QApplication::activePopupWidget())
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeyCombination combination = key->keyCombination();
    const bool close =
        combination == (Qt::CTRL | Qt::Key_F4) || combination == (Qt::CTRL | Qt::Key_W);
    const bool switcher = combination == QKeyCombination(Qt::Key_F6);
    if (!close && !switcher)
        return QMainWindow::eventFilter(watched, event);
    event->accept();
    // An auto-repeated key is swallowed without acting, so holding Ctrl+F4 closes one child rather
    // than each in turn.
    if (type == QEvent::ShortcutOverride || key->isAutoRepeat())
        return true; // the key comes back as a key press
    if (close) {
        QMdiSubWindow* active = m_area->currentSubWindow();
        if (active && active->isVisible())
            active->close();
    } else {
        focusNextToolbar();
    }
    return true;
}

void MdiFrame::setToolSwitcher(KeyedToolbar* toolbar) {
    m_switcher = toolbar;
    connect(toolbar, &KeyedToolbar::leaveRequested, this, &MdiFrame::focusActiveChild);
}

void MdiFrame::focusNextToolbar() {
    QList<KeyedToolbar*> bars;
    if (m_switcher)
        bars.append(m_switcher);
    QMdiSubWindow* active = m_area->currentSubWindow();
    if (active && active->isVisible() && !active->isMinimized())
        bars.append(active->widget()->findChildren<KeyedToolbar*>());
    // When no bar has button focus, at ends equal to bars.size() and next becomes 0, so the cycle
    // starts at the first bar. For example, with the switcher and two child bars and the focus on
    // the second child bar (at = 2), next is 3, which is past the end, so the focus returns to the
    // child.
    qsizetype at = 0;
    while (at < bars.size() && !bars[at]->hasButtonFocus())
        ++at;
    const qsizetype next = at < bars.size() ? at + 1 : 0;
    if (next >= bars.size()) {
        focusActiveChild();
        return;
    }
    KeyedToolbar* bar = bars[next];
    // UniqueConnection keeps repeated F6 presses from connecting the same bar more than once.
    connect(bar, &KeyedToolbar::leaveRequested, this, &MdiFrame::focusActiveChild,
            Qt::UniqueConnection);
    bar->focusButton(bar == m_switcher ? activeToolKey() : QString());
}

void MdiFrame::focusActiveChild() {
    QMdiSubWindow* active = m_area->currentSubWindow();
    if (!active || !active->isVisible())
        return;
    m_area->setActiveSubWindow(active);
    if (ToolWindow* window = ToolWindow::of(active))
        window->restoreFocus();
    else
        active->setFocus(Qt::OtherFocusReason);
}

MdiFrame::~MdiFrame() {
    // The children are torn down after this object; their last activation
    // changes must not reach it.
    disconnect(m_area, nullptr, this, nullptr);
    for (const QPointer<QMenu>& menu : std::as_const(m_watched))
        if (menu)
            disconnect(menu, nullptr, this, nullptr);
}

void MdiFrame::setFrameMenus(const QList<QMenu*>& menus) {
    m_frameMenus = menus;
    showMenusFor(m_area->activeSubWindow());
}

void MdiFrame::showMenusFor(QMdiSubWindow* active) {
    const ToolWindow* window = ToolWindow::of(active);
    // An empty list from a ToolWindow, a child that is not a ToolWindow, or no child at all each
    // fall back to the frame's menus.
    const QList<QMenu*> own = window ? window->menus() : QList<QMenu*>{};
    showMenus(own.isEmpty() ? m_frameMenus : own);
}

void MdiFrame::menusDestroyed() {
    // The destroyed menu's QPointer is null by now. Clearing m_shown makes showMenus rebuild the
    // bar even when the new list compares equal.
    m_watched.removeAll(nullptr);
    m_shown.clear();
    showMenusFor(m_area->activeSubWindow());
}

void MdiFrame::showMenus(const QList<QMenu*>& menus) {
    // The comparison is of pointers in order, so the same menus in another order still rebuild the
    // bar.
    if (menus == m_shown)
        return;
    // clear() only takes the menus off the bar; their owners keep them.
    menuBar()->clear();
    for (QMenu* menu : menus) {
        menuBar()->addMenu(menu);
        // A child's menus go with its controls; the frame's own come back.
        if (!m_frameMenus.contains(menu) && !m_watched.contains(menu)) {
            // Queued: the menu is only half torn down when it says so.
            connect(menu, &QObject::destroyed, this, &MdiFrame::menusDestroyed,
                    Qt::QueuedConnection);
            // Listing the menu here keeps its destroyed signal from being connected a second time
            // when it is shown again.
            m_watched.append(menu);
        }
    }
    m_shown = menus;
}

} // namespace platform
