#include "platform/mdiframe.h"

#include "platform/toolwindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace platform {

MdiFrame::MdiFrame(QWidget* parent)
    : QMainWindow(parent)
    , m_area(new QMdiArea(this)) {
    m_area->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_area);
    connect(m_area, &QMdiArea::subWindowActivated, this, &MdiFrame::showMenusFor);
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

void MdiFrame::registerToolWindow(ToolWindow* window) {
    m_windows.append(window);
}

void MdiFrame::showMenusFor(QMdiSubWindow* active) {
    for (ToolWindow* window : m_windows) {
        if (active && window->subWindow() == active && !window->menus().isEmpty()) {
            showMenus(window->menus());
            return;
        }
    }
    showMenus(m_frameMenus);
}

void MdiFrame::menusDestroyed() {
    m_watched.removeAll(nullptr);
    m_shown.clear();
    showMenusFor(m_area->activeSubWindow());
}

void MdiFrame::showMenus(const QList<QMenu*>& menus) {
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
            m_watched.append(menu);
        }
    }
    m_shown = menus;
}

} // namespace platform
