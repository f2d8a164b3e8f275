#include "platform/toolwindow.h"

#include "platform/imagelist.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace platform {

ToolWindow::ToolWindow(QMdiArea* area, Form form, QObject* parent)
    : QObject(parent)
    , m_area(area)
    , m_form(std::move(form)) {}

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
    if (!m_window->mdiArea()) {
        // A hidden child joins the area only when first shown: the area
        // activates (and maximises) whatever it adds.
        m_area->addSubWindow(m_window);
        const QRect r = m_form.restoredClientTwips;
        m_window->move(twipsToPixels(r.left()), twipsToPixels(r.top()));
    }
    // One tool fills the frame at a time: the MDI area restores a maximised
    // child when another is activated, so each Show maximises again.
    m_window->showMaximized();
    m_area->setActiveSubWindow(m_window);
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
