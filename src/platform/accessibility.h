#pragma once

namespace platform {

// Installs the accessibility interfaces the suite adds to Qt's own:
// clickable picture boxes (the swatches) as buttons with a press action,
// and the minimise, restore and close buttons that a maximised child puts
// at the right of the menu bar, which Qt draws in one widget and leaves
// out of the accessibility tree. Safe to call more than once.
void installAccessibility();

} // namespace platform
