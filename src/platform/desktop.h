#pragma once

class QWidget;

namespace platform {

// Shows a top-level window maximised. Without a window manager nothing
// would act on the request, so the window then takes the screen's
// available area itself.
void showMaximized(QWidget* window);

// Brings a top-level window forward with the keys, at the user's request
// from outside the suite (files handed over by a second start).
void bringForward(QWidget* window);

// Whether a window manager runs on this display. Always true outside X11,
// where the compositor is the window manager.
bool windowManagerRunning();

// Whether the program that holds the clipboard answers within `waitMs`. A
// program that took the clipboard and then stopped answering would hold
// every read for many seconds; the suite asks it first, on a connection of
// its own, and reads only when it answers. True where there is nothing to
// ask: no owner, the suite itself, or a platform other than X11.
bool clipboardOwnerAnswers(int waitMs);
// How long a read or a paste waits for the clipboard's owner.
inline constexpr int ClipboardPatienceMs = 1000;

} // namespace platform
