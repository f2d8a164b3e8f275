#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace platform {

class KeyedToolbar;
class ToolWindow;

// An MDI frame whose menu bar gives way to the menus of the active tool
// window, and comes back when another child, or none, is active.
class MdiFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit MdiFrame(QWidget* parent = nullptr);
    ~MdiFrame() override;

    QMdiArea* mdiArea() const { return m_area; }
    // The frame's own menus, shown while no child brings menus of its own.
    void setFrameMenus(const QList<QMenu*>& menus);

    // No menu to hide the toolbar: it is the only way to choose a tool.
    QMenu* createPopupMenu() override { return nullptr; }

    // Gives the keyboard focus back to the active child, where it had it.
    void focusActiveChild();

protected:
    // Ctrl+F4 and Ctrl+W close the active child, whatever has the focus.
    // F6 moves the focus from the active child to the frame's toolbar,
    // then to each toolbar of the child, then back to the child.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setToolSwitcher(KeyedToolbar* toolbar);
    // The key of the switcher's button for the active child, where F6 starts.
    virtual QString activeToolKey() const { return {}; }

private:
    void focusNextToolbar();
    void showMenusFor(QMdiSubWindow* active);
    void showMenus(const QList<QMenu*>& menus);
    void menusDestroyed();

    QMdiArea* m_area;
    QList<QMenu*> m_frameMenus;
    QList<QMenu*> m_shown;
    QList<QPointer<QMenu>> m_watched;
    KeyedToolbar* m_switcher = nullptr;
};

} // namespace platform
