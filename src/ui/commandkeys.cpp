#include "ui/commandkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace platform {

namespace {

// Whether a key press is a command combination whose text a box would type.
bool typesCommandText(const QKeyEvent& key) {
    if (key.text().isEmpty())
        return false;
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    // AltGr comes as its own modifier, or as none at all with its character.
    if (modifiers & Qt::GroupSwitchModifier)
        return false;
#ifdef Q_OS_WIN
    // There AltGr arrives as Ctrl and Alt together.
    if ((modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier))
        return false;
#endif
    return (modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

// Sees every key press before the widget it is for. A box that takes typed
// text gets the press without its text: the box still runs what the key is
// bound to, from the key and its modifiers, and has nothing to insert.
// Menus and lists keep the text, which picks their items by access key.
class CommandKeyGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!static_cast<QWidget*>(watched)->testAttribute(Qt::WA_InputMethodEnabled) ||
            !typesCommandText(*key))
            return false;
        QKeyEvent textless(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                           key->nativeVirtualKey(), key->nativeModifiers(), QString(),
                           key->isAutoRepeat(), key->count(), key->device());
        QCoreApplication::sendEvent(watched, &textless);
        // The text-less press went its own way up to the parents; the
        // original goes no further.
        event->accept();
        return true;
    }
};

} // namespace

void keepCommandKeysFromTyping() {
    const QString name = QStringLiteral("commandKeyGuard");
    if (!qApp || qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new CommandKeyGuard(qApp);
    guard->setObjectName(name);
    qApp->installEventFilter(guard);
}

} // namespace platform
