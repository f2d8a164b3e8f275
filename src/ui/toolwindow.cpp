#include "ui/toolwindow.h"

#include "platform/modal.h"
#include "ui/imagelist.h"
#include "ui/keyedtoolbar.h"
#include "ui/windowtask.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace platform {

namespace {

bool isInToolbar(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<const KeyedToolbar*>(widget))
            return true;
    return false;
}

} // namespace

ToolWindow::ToolWindow(QMdiArea* area, Settings settings, QObject* parent)
    : QObject(parent)
    , m_area(area)
    , m_settings(std::move(settings)) {
    // Each Show gives the focus back to the control that had it last. Only
    // the user's own moves count: a window being hidden passes the focus on
    // down its chain, and a toolbar is only visited on the way (F6, Escape).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_window && m_window->isAncestorOf(now) && m_window->isVisible() &&
            m_area->activeSubWindow() == m_window && !isInToolbar(now))
            m_focus = now;
    });
}

ToolWindow::~ToolWindow() {
    // The form's handlers use this instance's variables: it goes first.
    delete m_window;
}

ToolWindow* ToolWindow::of(const QMdiSubWindow* window) {
    return window ? qobject_cast<ToolWindow*>(window->property("toolWindow").value<QObject*>())
                  : nullptr;
}

namespace {

QMdiSubWindow* subWindowOf(const QWidget* form) {
    for (QWidget* w = form ? form->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* window = qobject_cast<QMdiSubWindow*>(w))
            return window;
    return nullptr;
}

} // namespace

bool ToolWindow::isOpen(const QWidget* form) {
    const QMdiSubWindow* window = subWindowOf(form);
    if (!window)
        return true; // a form on its own is never closed under its handlers
    return of(window) && of(window)->client() == form;
}

void ToolWindow::closeWindowOf(QWidget* form) {
    if (QMdiSubWindow* window = subWindowOf(form))
        window->close();
}

bool ToolWindow::isVisible() const {
    return m_window && m_window->isVisible();
}

void ToolWindow::create() {
    QWidget* client = createForm();
    client->setObjectName(m_settings.name);
    client->setAccessibleName(m_settings.caption);
    const QRect r = m_settings.restoredClientTwips;
    client->resize(twipsToPixels(r.width()), twipsToPixels(r.height()));

    auto* window = new QMdiSubWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWidget(client);
    window->setWindowTitle(m_settings.caption);
    window->setWindowIcon(ImageList::drawnIcon(m_settings.icon, QSize(32, 32)));
    window->setObjectName(m_settings.name + QStringLiteral("Window"));
    window->setAccessibleName(m_settings.caption);
    window->setProperty("toolWindow", QVariant::fromValue<QObject*>(this));
    window->adjustSize();
    window->installEventFilter(this);

    m_window = window;
    m_client = client;
    m_focus = m_settings.firstFocus.isEmpty() ? nullptr
                                              : client->findChild<QWidget*>(m_settings.firstFocus);
    emit created();
    Load();
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event) {
    // A close the form lets through is the end of the window, though Qt
    // deletes it only at the next turn of the event loop; only a save that
    // has begun delays it, and a question about work that cannot be kept.
    if (event->type() == QEvent::Close && watched == m_window) {
        // The save ends first: the window stays, in view with its progress,
        // and closes once the save has ended.
        if (WindowTask::closeWhenDone(m_client, [window = m_window] {
                if (window)
                    window->close();
            })) {
            event->ignore();
            if (!isVisible())
                Show();
            return true;
        }
        // While the form asks about it, a second close waits for the
        // answer to the first.
        if (m_asking) {
            event->ignore();
            return true;
        }
        m_asking = true;
        const bool may = mayClose();
        m_asking = false;
        if (!may || !m_window) {
            event->ignore();
            return true;
        }
        // A handler waiting in a dialog still holds the form.
        if (ModalScope::isOpen()) {
            m_window->setAttribute(Qt::WA_DeleteOnClose, false);
            ModalScope::deleteWhenClosed(m_window);
        }
        m_window = nullptr;
        m_client = nullptr;
    }
    return false;
}

void ToolWindow::Show() {
    if (!exists())
        create();
    // Showing, restoring and activating move the focus about inside the
    // child; none of that is the user's choice.
    const QPointer<QWidget> focus = m_focus;
    if (!m_window->mdiArea()) {
        // A hidden child joins the area only when first shown: the area
        // activates (and maximises) whatever it adds. It is shown restored
        // first, so that the area remembers its restored place and size.
        m_area->addSubWindow(m_window);
        m_window->showNormal();
        // Shown while another child is maximised, the area maximises it at
        // once, before it has its restored size; restore it to place it.
        if (m_window->isMaximized())
            m_window->showNormal();
        placeRestored();
    }
    // One tool fills the frame at a time. The area may have restored a
    // maximised child when another was activated, or the user may have
    // restored or minimised it; each Show maximises it again.
    if (!m_window->isVisible())
        m_window->show();
    m_window->showMaximized();
    m_area->setActiveSubWindow(m_window);
    // A child maximised while it was hidden can keep a stale size.
    const QRect area = m_area->viewport()->rect();
    if (m_window->geometry() != area)
        m_window->setGeometry(area);
    m_focus = focus;
    restoreFocus();
    // The area hands the focus to the child's next control once the
    // activation has gone through; take it back after that.
    QMetaObject::invokeMethod(
        this,
        [this, focus] {
            if (m_window && m_window->isVisible() && m_area->activeSubWindow() == m_window) {
                m_focus = focus;
                restoreFocus();
            }
        },
        Qt::QueuedConnection);
}

void ToolWindow::restoreFocus() {
    if (m_focus && m_focus->isVisibleTo(m_window) && m_focus->isEnabled()) {
        m_focus->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Nothing had it yet: the first control that Tab would reach.
    for (QWidget* w = m_client->nextInFocusChain(); w && w != m_client; w = w->nextInFocusChain()) {
        if (m_client->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
            w->isVisibleTo(m_client) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void ToolWindow::placeRestored() {
    // The layout gives the client area; the window's frame and title bar
    // come around it.
    const QRect r = m_settings.restoredClientTwips;
    const QMargins frame = m_window->contentsMargins();
    m_window->setGeometry(twipsToPixels(r.left()), twipsToPixels(r.top()),
                          twipsToPixels(r.width()) + frame.left() + frame.right(),
                          twipsToPixels(r.height()) + frame.top() + frame.bottom());
}

void ToolWindow::createOrHide() {
    if (!exists()) {
        create();
        return;
    }
    m_window->hide();
}

void ToolWindow::Unload() {
    if (m_window)
        m_window->close();
}

} // namespace platform
