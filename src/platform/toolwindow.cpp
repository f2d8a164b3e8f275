#include "platform/toolwindow.h"

#include "platform/imagelist.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace platform {

ToolWindow::ToolWindow(QMdiArea* area, Form form, QObject* parent)
    : QObject(parent)
    , m_area(area)
    , m_form(std::move(form)) {
    // Each Show gives the focus back to the control that had it last.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_window && m_window->isAncestorOf(now))
            m_focus = now;
    });
}

ToolWindow::~ToolWindow() {
    if (QMdiSubWindow* window = m_window) {
        // The instance goes first at process end; its controls must not
        // call back into it while they are torn down.
        disconnectContent(window);
        delete window;
    }
}

void ToolWindow::disconnectContent(QMdiSubWindow* window) {
    window->removeEventFilter(this);
    QObject::disconnect(window, nullptr, this, nullptr);
    for (QObject* child : window->findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

bool ToolWindow::isVisible() const {
    return m_window && m_window->isVisible();
}

void ToolWindow::create() {
    auto* client = new QWidget;
    client->setObjectName(m_form.name);
    client->setAccessibleName(m_form.caption);
    const QRect r = m_form.restoredClientTwips;
    client->resize(twipsToPixels(r.width()), twipsToPixels(r.height()));

    auto* window = new QMdiSubWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWidget(client);
    window->setWindowTitle(m_form.caption);
    window->setWindowIcon(ImageList::drawnIcon(m_form.icon, QSize(32, 32)));
    window->setObjectName(m_form.name + QStringLiteral("Window"));
    window->setAccessibleName(m_form.caption);
    window->adjustSize();

    m_window = window;
    m_client = client;
    window->installEventFilter(this);

    createControls(client);
    m_focus =
        m_form.firstFocus.isEmpty() ? nullptr : client->findChild<QWidget*>(m_form.firstFocus);
    emit created();
    Load();
    emit loaded();
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event) {
    // Nothing in the suite refuses a close, so a close is the end of the
    // content; the widgets themselves go at the next turn of the event loop.
    if (event->type() == QEvent::Close && watched == m_window)
        detach();
    return false;
}

void ToolWindow::detach() {
    QMdiSubWindow* window = m_window;
    if (!window)
        return;
    disconnectContent(window);
    m_window = nullptr;
    m_client = nullptr;
    controlsDestroyed();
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
    const QRect r = m_form.restoredClientTwips;
    const QMargins frame = m_window->contentsMargins();
    m_window->setGeometry(twipsToPixels(r.left()), twipsToPixels(r.top()),
                          twipsToPixels(r.width()) + frame.left() + frame.right(),
                          twipsToPixels(r.height()) + frame.top() + frame.bottom());
}

void ToolWindow::Hide() {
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
