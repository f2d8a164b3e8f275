#pragma once

class QWidget;

namespace platform {

// Shows a top-level window maximised. Without a window manager nothing
// would act on the request, so the window then takes the screen's
// available area itself.
void showMaximized(QWidget* window);

// Whether a window manager runs on this display. Always true outside X11,
// where the compositor is the window manager.
bool windowManagerRunning();

} // namespace platform
