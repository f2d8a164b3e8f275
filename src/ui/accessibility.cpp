/*
 * Installs a Qt accessibility factory that replaces the interfaces of four kinds of widget:
 * buttons marked as on/off, clickable picture boxes, MDI child windows and the viewports of rich
 * text boxes. Child windows get three more children for the minimise, restore and close buttons
 * that a maximised child draws in the menu bar's corner. Viewports get one child for each run of
 * linked text in the document, found again whenever the document's revision changes. These element
 * children have no QObject, so their parent registers them and deletes them by unique id.
 * showsOnOffState marks a button and drops the interface Qt already made for it, so the factory's
 * interface is the one made next.
 */
#include "ui/accessibility.h"

#include "ui/picturebox.h"
#include "ui/richtextbox.h"

#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QStyleOptionComplex>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

#include <array>
#include <mutex>

namespace platform {

namespace {

// A picture box that reacts to a click: a button to assistive technology.
class ClickableBoxAccessible final : public QAccessibleWidget {
public:
    // Offers a single press action, which calls the box's click().
    explicit ClickableBoxAccessible(PictureBox* box)
        : QAccessibleWidget(box, QAccessible::Button) {
        addControllingSignal(QStringLiteral("Click()"));
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Any other action name does nothing.
    void doAction(const QString& name) override {
        if (name == pressAction())
            static_cast<PictureBox*>(widget())->click();
    }
};

// Marks the buttons that stand for an on/off state.
constexpr char onOffStateProperty[] = "tavrinShowsOnOffState";

// A button that shows a state while its click runs a command: Qt would
// offer a checkable button as a check box whose action toggles it, which
// is not what a click on it does. It stays a push button, checked while on.
class OnOffButtonAccessible final : public QAccessibleWidget {
public:
    // The click is reported as the signal that controls other objects.
    explicit OnOffButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    // When Qt finds no name, the caption is used with its mnemonic marks removed: "&Bold" becomes
    // "Bold".
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = button()->text().remove(u'&');
        return text;
    }
    // Always checkable; checked follows the button's checked state, and pressed holds only while
    // the button is held down.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }
    // Press comes first, ahead of Qt's own actions for the widget.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // A press on a disabled button does nothing; every other action name goes to Qt.
    void doAction(const QString& name) override {
        if (name != pressAction())
            QAccessibleWidget::doAction(name);
        else if (button()->isEnabled())
            button()->animateClick(); // as a person's click looks, and after the answer
    }
    // No key binding is reported for any action.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// The minimise, restore and close buttons of a maximised child, which Qt
// draws in one widget at the right of the frame's menu bar and leaves out
// of the tree. They are offered as buttons of the child window itself.
struct WindowButton {
    QStyle::SubControl control;
    const char* name;
    // Called by name through QMetaObject, so it must stay a slot or invokable method of
    // QMdiSubWindow.
    const char* slot; // of the child window
};
// The order here is the order of these buttons among the child window's accessible children.
constexpr std::array<WindowButton, 3> windowButtons = {{
    {QStyle::SC_MdiMinButton, QT_TRANSLATE_NOOP("platform::WindowButton", "Minimize"),
     "showMinimized"},
    {QStyle::SC_MdiNormalButton, QT_TRANSLATE_NOOP("platform::WindowButton", "Restore"),
     "showNormal"},
    {QStyle::SC_MdiCloseButton, QT_TRANSLATE_NOOP("platform::WindowButton", "Close"), "close"},
}};

// The widget that draws the buttons, while `window` is the maximised child.
QWidget* windowButtonsOf(const QMdiSubWindow* window) {
    // Null unless the window is maximised, visible, inside an MDI area and the active child of
    // that area, and the area's top window is a QMainWindow that has a menu bar. Null means the
    // buttons are not shown, so callers report them as invisible, with no rectangle, and ignore
    // presses.
    if (!window || !window->isMaximized() || !window->isVisible() || !window->mdiArea() ||
        window->mdiArea()->activeSubWindow() != window)
        return nullptr;
    const auto* frame = qobject_cast<QMainWindow*>(window->mdiArea()->window());
    QMenuBar* bar = frame ? frame->menuBar() : nullptr;
    return bar ? bar->cornerWidget(Qt::TopRightCorner) : nullptr;
}

// An element drawn inside a widget, with no object and no children of its
// own, that a press acts on.
class PressableElement : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The parent is not guarded, and every call to window() goes through it.
    explicit PressableElement(QAccessibleInterface* parent)
        : m_parent(parent) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_parent->window(); }
    QAccessibleInterface* parent() const override { return m_parent; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    // Only the action interface is offered; every other interface type gives null.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAccessibleInterface* m_parent;
};

class WindowButtonAccessible final : public PressableElement {
public:
    WindowButtonAccessible(QMdiSubWindow* window, QAccessibleInterface* parent,
                           const WindowButton& button)
        : PressableElement(parent)
        , m_window(window)
        , m_button(button) {}

    // The QPointer turns null when the child window is destroyed, and from then on this element is
    // invalid.
    bool isValid() const override { return !m_window.isNull(); }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name
                   ? QCoreApplication::translate("platform::WindowButton", m_button.name)
                   : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    // No state is set apart from invisible, which follows windowButtonsOf.
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = windowButtonsOf(m_window) == nullptr;
        return s;
    }
    // The style is asked where this button lies inside the corner widget, with all three buttons
    // in the option, and that local rectangle is mapped to screen coordinates.
    QRect rect() const override {
        QWidget* controls = windowButtonsOf(m_window);
        if (!controls)
            return {};
        QStyleOptionComplex option;
        option.initFrom(controls);
        option.subControls =
            QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
        const QRect local = controls->style()->subControlRect(QStyle::CC_MdiControls, &option,
                                                              m_button.control, controls);
        return QRect(controls->mapToGlobal(local.topLeft()), local.size());
    }
    // Queued, so the window is minimised, restored or closed only after this call has returned,
    // not while it is still running.
    void doAction(const QString& name) override {
        if (name == pressAction() && windowButtonsOf(m_window))
            QMetaObject::invokeMethod(m_window, m_button.slot, Qt::QueuedConnection);
    }

private:
    QPointer<QMdiSubWindow> m_window;
    WindowButton m_button;
};

class SubWindowAccessible final : public QAccessibleWidget {
public:
    // The three button elements are registered here so that they get unique ids, and the
    // destructor deletes them by those ids.
    explicit SubWindowAccessible(QMdiSubWindow* window)
        : QAccessibleWidget(window, QAccessible::Window) {
        for (const WindowButton& button : windowButtons) {
            auto* child = new WindowButtonAccessible(window, this, button);
            QAccessible::registerAccessibleInterface(child);
            m_buttons.push_back(child);
        }
    }
    ~SubWindowAccessible() override {
        for (QAccessibleInterface* button : m_buttons)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(button));
    }
    int childCount() const override {
        return QAccessibleWidget::childCount() + int(m_buttons.size());
    }
    // Qt's own children come first, then the buttons. Example: with two widget children, index 2
    // is Minimize, 4 is Close, and 5 gives null.
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const auto i = std::size_t(index - own);
        return i < m_buttons.size() ? m_buttons[i] : nullptr;
    }
    // The buttons are matched by pointer before Qt's own search.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            if (m_buttons[i] == child)
                return QAccessibleWidget::childCount() + int(i);
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    std::vector<QAccessibleInterface*> m_buttons;
};

// A link in a document: its text, with its target, and a press that follows
// it as Ctrl+click does.
struct Link {
    int start;
    // Start and length are positions in the document; a link covers one or more touching
    // fragments.
    int length;
    QString target;
    // Lets links() tell whether a new scan found exactly the links it found before.
    bool operator==(const Link&) const = default;
};

class LinkAccessible final : public PressableElement {
public:
    LinkAccessible(RichTextBox* box, QAccessibleInterface* parent, const Link& link)
        : PressableElement(parent)
        , m_box(box)
        , m_link(link) {}

    bool isValid() const override { return !m_box.isNull(); }
    // The name is the linked text, read by selecting the link's range with a cursor; the
    // description and value are the target.
    QString text(QAccessible::Text t) const override {
        if (!m_box)
            return {};
        if (t == QAccessible::Name) {
            QTextCursor c(m_box->document());
            c.setPosition(m_link.start);
            c.setPosition(m_link.start + m_link.length, QTextCursor::KeepAnchor);
            return c.selectedText();
        }
        return t == QAccessible::Description || t == QAccessible::Value ? m_link.target : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    // Invisible follows only whether the box exists and is shown.
    QAccessible::State state() const override {
        QAccessible::State s;
        s.linked = true;
        s.invisible = !m_box || !m_box->isVisible();
        return s;
    }
    // The rectangle spans the cursor rectangles at the link's two ends, which are in viewport
    // coordinates, and is then moved to the screen by the viewport's origin. A link that wraps
    // onto a new line covers both lines' spans.
    QRect rect() const override {
        if (!m_box)
            return {};
        QTextCursor c(m_box->document());
        c.setPosition(m_link.start);
        QRect r = m_box->cursorRect(c);
        c.setPosition(m_link.start + m_link.length);
        r = r.united(m_box->cursorRect(c));
        return r.translated(m_box->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    // Emits the box's linkFollowed signal with the target; what happens next is up to whatever is
    // connected to it.
    void doAction(const QString& name) override {
        if (name == pressAction() && m_box)
            emit m_box->linkFollowed(m_link.target);
    }

private:
    QPointer<RichTextBox> m_box;
    Link m_link;
};

// The page of a rich text box, holding its links.
class DocumentPageAccessible final : public QAccessibleWidget {
public:
    explicit DocumentPageAccessible(QWidget* viewport)
        : QAccessibleWidget(viewport, QAccessible::Client) {}
    // Deletes every link interface this page made.
    ~DocumentPageAccessible() override { forget(); }

    // Calls links(), so asking for the count may scan the document again.
    int childCount() const override {
        return QAccessibleWidget::childCount() + int(links().size());
    }
    // A link's interface is made and registered only the first time it is asked for, and then kept
    // at the same index in m_made.
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const auto i = std::size_t(index - own);
        if (i >= links().size())
            return nullptr;
        if (!m_made[i]) {
            m_made[i] =
                new LinkAccessible(box(), const_cast<DocumentPageAccessible*>(this), m_links[i]);
            QAccessible::registerAccessibleInterface(m_made[i]);
        }
        return m_made[i];
    }
    // Only interfaces already made can be found; the others do not exist yet.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < m_made.size(); ++i)
            if (m_made[i] == child)
                return QAccessibleWidget::childCount() + int(i);
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    // The factory makes this page only for a viewport whose parent is a RichTextBox, so the cast
    // holds.
    RichTextBox* box() const { return static_cast<RichTextBox*>(widget()->parentWidget()); }

    // The document's links, found again once it has changed: none, at
    // once, in a document that has no link format.
    const std::vector<Link>& links() const {
        // The cached list is reused while both the document and its revision are the same ones it
        // was built from.
        const QTextDocument* document = box()->document();
        if (document == m_document && document->revision() == m_revision)
            return m_links;
        std::vector<Link> found;
        const QList<QTextFormat> formats = document->allFormats();
        // When no character format is an anchor, the loop starts at an invalid block and scans
        // nothing.
        const bool any = std::any_of(formats.cbegin(), formats.cend(), [](const QTextFormat& f) {
            return f.isCharFormat() && f.toCharFormat().isAnchor();
        });
        for (QTextBlock b = any ? document->begin() : QTextBlock(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const QTextCharFormat format = f.charFormat();
                // Anchors that have no target are skipped.
                if (!format.isAnchor() || format.anchorHref().isEmpty())
                    continue;
                // Fragments split wherever the formatting changes: in "click here" with "here" in
                // bold, two fragments with the same target that touch become one link of length
                // 10.
                if (!found.empty() && found.back().target == format.anchorHref() &&
                    found.back().start + found.back().length == f.position())
                    found.back().length += f.length();
                else
                    found.push_back({f.position(), f.length(), format.anchorHref()});
            }
        }
        // An edit that changes no link's position or target keeps the interfaces and their ids.
        // Typing before a link moves its start, so every interface is dropped and made again.
        if (found != m_links) {
            forget();
            m_links = std::move(found);
            m_made.assign(m_links.size(), nullptr);
        }
        m_document = document;
        m_revision = document->revision();
        return m_links;
    }
    // Deletes by unique id and empties m_made, so links() has to size it again before child() can
    // use it.
    void forget() const {
        for (QAccessibleInterface* made : m_made)
            if (made)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        m_made.clear();
    }

    // Mutable because the const methods childCount() and child() refresh this cache.
    mutable const QTextDocument* m_document = nullptr;
    mutable int m_revision = -1;
    mutable std::vector<Link> m_links;
    mutable std::vector<QAccessibleInterface*> m_made;
};

// The on/off mark is checked first and on any object, so a marked button gets that interface
// whatever its class. A picture box that is not clickable, and any object not matched here, give
// null, which leaves them to Qt's other factories and its own interfaces.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (object && object->property(onOffStateProperty).toBool())
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            return new OnOffButtonAccessible(button);
    if (className == QLatin1String("platform::PictureBox")) {
        auto* box = static_cast<PictureBox*>(object);
        return box->isClickable() ? new ClickableBoxAccessible(box) : nullptr;
    }
    if (className == QLatin1String("QMdiSubWindow"))
        return new SubWindowAccessible(static_cast<QMdiSubWindow*>(object));
    if (className == QLatin1String("QWidget") &&
        object->objectName() == QLatin1String("qt_scrollarea_viewport") &&
        qobject_cast<RichTextBox*>(object->parent()))
        return new DocumentPageAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void installAccessibility() {
    // However often it is called, and from however many threads, the factory is installed only
    // once.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

// The factory is installed first, so that once Qt's earlier interface is dropped, the next one
// made for the button comes from this factory.
void showsOnOffState(QAbstractButton* button) {
    installAccessibility();
    button->setCheckable(true);
    button->setProperty(onOffStateProperty, true);
    // Qt made the button's interface when the button was built, before it
    // was marked: dropped, so that the next one asked for is the one above.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace platform
