#pragma once

class QAbstractButton;

namespace platform {

// Installs the accessibility interfaces the suite adds to Qt's own:
// clickable picture boxes (the swatches) as buttons with a press action,
// and the minimise, restore and close buttons that a maximised child puts
// at the right of the menu bar, which Qt draws in one widget and leaves
// out of the accessibility tree. Safe to call more than once.
void installAccessibility();

// Makes `button` show an on/off state: it looks pressed while checked, and
// assistive technology hears a push button that is checked or not. Its
// click still runs its command only; whoever calls this sets the state
// again after every change (a click toggles it first, as Qt's do).
void showsOnOffState(QAbstractButton* button);

} // namespace platform
