#pragma once

namespace platform {

// Alt, Ctrl and Meta combinations are commands, never characters: in any
// text box of the application (the tool windows' boxes, the rich text box,
// the dialogs' and prompts' boxes) such a key still does what it is bound
// to (Ctrl+A selects all, Ctrl+V pastes) but types nothing, whether or not
// an access key or a shortcut took it. AltGr, which types the third
// characters of many keyboards, still types. Safe to call more than once.
void keepCommandKeysFromTyping();

} // namespace platform
