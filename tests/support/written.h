#pragma once

#include "platform/fileerror.h"

#include <QString>

// Whether a write went through; where not, `reason` says why as a message
// box would.
inline bool wrote(const platform::FileError& error, QString* reason) {
    *reason = error.text();
    return !error.failed();
}
