#pragma once

#include "platform/layout.h"

#include <QIcon>
#include <QList>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QRect>

class QMdiArea;
class QMenu;

namespace platform {

// A tool window is two objects: this process-wide instance, which keeps the
// window variables for the life of the process, and its content (the MDI
// child and its controls), which exists from creation to the close box.
class ToolWindow : public QObject {
    Q_OBJECT
public:
    struct Form {
        QString name;
        QString caption;
        QRect restoredClientTwips; // left, top, width, height
        QString icon;              // resource path
        QString firstFocus = {};   // the control that has the focus at first
    };

    ToolWindow(QMdiArea* area, Form form, QObject* parent = nullptr);
    ~ToolWindow() override;

    // Creates the content when it is absent, then makes it visible and the
    // active child.
    void Show();
    // Creates the content when it is absent and leaves it invisible;
    // otherwise makes it invisible, keeping everything.
    void Hide();
    // Destroys the content, as the close box does.
    void Unload();

    // Gives the keyboard focus back to the control that had it last, or
    // to the first control.
    void restoreFocus();

    bool exists() const { return !m_window.isNull(); }
    bool isVisible() const;
    QMdiSubWindow* subWindow() const { return m_window; }
    QWidget* client() const { return m_client; }
    const Form& form() const { return m_form; }

    // The menus that replace the frame's while this window is the active
    // child; none by default.
    virtual QList<QMenu*> menus() const { return {}; }

signals:
    void created();
    void loaded();

protected:
    // Builds the controls into the client area and wires their handlers.
    virtual void createControls(QWidget* client) = 0;
    // The load action, run once per creation after the layout.
    virtual void Load() {}
    // The controls are gone; forget every pointer to them.
    virtual void controlsDestroyed() {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create();
    void placeRestored();
    void detach();
    void disconnectContent(QMdiSubWindow* window);

    QMdiArea* m_area;
    Form m_form;
    QPointer<QMdiSubWindow> m_window;
    QPointer<QWidget> m_client;
    QPointer<QWidget> m_focus; // where the keyboard focus goes back to
};

} // namespace platform
