#pragma once

class QWidget;

namespace platform {

// Marks the time a modal dialog or message box is open. The handler that
// opened it waits inside, while events, timers and queued calls go on, and
// one of them may close the handler's own window. Such a window is deleted
// only once the last dialog has closed, so that the handler comes back to a
// form that still exists, sees that it was closed, and stops.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    static bool isOpen();
    // Deletes `widget` at the next turn of the event loop once no modal
    // dialog is open.
    static void deleteWhenClosed(QWidget* widget);
};

// Gives the keys back to `focus` where the user was, once a dialog or
// long work no longer holds them: only while it shows, takes input and its
// tool window is the one in view (a window the user left meanwhile is not
// brought back).
void giveFocusBack(QWidget* focus);

} // namespace platform
