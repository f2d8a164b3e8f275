#pragma once

#include "ui/layout.h"

#include <QList>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QRect>

class QMdiArea;
class QMenu;

namespace platform {

// A tool window is two objects: this process-wide instance, which offers
// Show, createOrHide and Unload and owns the window variables for the life of the
// process, and its form (a QWidget made by createForm at each creation),
// which owns the controls, their handlers and the window's menus. The close
// box deletes the MDI child and the form with it; nothing else is cleared.
class ToolWindow : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString name;
        QString caption;           // the window's name: the same in every language
        QRect restoredClientTwips; // left, top, width, height
        QString icon;              // resource path
        QString firstFocus = {};   // the control that has the focus at first
    };

    ToolWindow(QMdiArea* area, Settings settings, QObject* parent = nullptr);
    ~ToolWindow() override;

    // Creates the window when it is absent, then makes it visible, maximised
    // and the active child, with the focus where it was.
    void Show();
    // Creates the window when it is absent and leaves it invisible;
    // otherwise makes it invisible, keeping everything.
    void createOrHide();
    // Closes the window, as the close box does.
    void Unload();

    // Gives the keyboard focus back to the control that had it last, or
    // to the first control.
    void restoreFocus();

    bool exists() const { return !m_window.isNull(); }
    bool isVisible() const;
    QMdiSubWindow* subWindow() const { return m_window; }
    // The form while the window exists; null otherwise.
    QWidget* client() const { return m_client; }
    const Settings& settings() const { return m_settings; }

    // The menus that replace the frame's while this window is the active
    // child; none by default.
    virtual QList<QMenu*> menus() const { return {}; }

    // The tool window an MDI child belongs to, if any.
    static ToolWindow* of(const QMdiSubWindow* window);
    // Whether `form` is still its tool window's form: false once the window
    // was closed, even while a dialog keeps the form from being deleted. A
    // form outside any tool window is always open.
    static bool isOpen(const QWidget* form);
    // Closes the tool window that holds `form`, as its close box does.
    static void closeWindowOf(QWidget* form);

signals:
    void created();

protected:
    // Makes the form: its controls from the layout, their handlers, menus.
    virtual QWidget* createForm() = 0;
    // The load action, run once per creation after the form is made.
    virtual void Load() {}
    // Whether the window may close now; a form whose work would be lost
    // asks first. Asked once per close, never while it is asking.
    virtual bool mayClose() { return true; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create();
    void placeRestored();

    QMdiArea* m_area;
    Settings m_settings;
    QPointer<QMdiSubWindow> m_window;
    QPointer<QWidget> m_client;
    QPointer<QWidget> m_focus; // where the keyboard focus goes back to
    bool m_asking = false;     // whether the form is asking before a close
};

} // namespace platform
