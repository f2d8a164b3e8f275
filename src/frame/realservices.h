/*
 * Owns one of each real service, plus a Services built from those members, so all of them live and
 * end together.
 */
#pragma once

#include "kept/recovery.h"
#include "platform/qtservices.h"

namespace platform {

// Every real service, wired together.
struct QtServices {
    QtDialogs dialogs;
    QtClipboard clipboard;
    QtPrinter printer;
    SystemClock clock;
    Recovery recovery{Recovery::defaultRoot()};
    DesktopBrowser browser;
    // Declared last: members are built in declaration order, so every member named here already
    // exists when it is built.
    Services services{dialogs, clipboard, printer, clock, recovery, browser};
};

} // namespace platform
