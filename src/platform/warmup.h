#pragma once

#include <thread>

namespace platform {

// Fills two of Qt's process-wide caches on a helper thread while the main
// thread builds the first window, mostly while it waits for the session bus
// that accessibility connects to:
// - the font database: fontconfig parses its whole configuration and Qt
//   lists every font the first time any text is measured;
// - the image-format plugins: the style loads all of them the first time it
//   looks up one of its own icons.
// Both caches are thread-safe; a main-thread user waits for whatever part
// is still being filled. The helper runs at a lower priority than the main
// thread and joins when the returned object goes. Needs a QGuiApplication.
[[nodiscard]] std::jthread warmUpInBackground();

} // namespace platform
