#pragma once

#include <QTest>

// A check that needs a peer program, root or a device this machine lacks.
// Run by hand it skips; scripts/test sets TAVRIN_REQUIRE_ALL, as it installs
// every peer and runs as root, so there a skip would hide a lost check and
// fails instead. A macro, as QSKIP and QFAIL return from the test function.
#define SKIP_UNLESS_REQUIRED(reason)                                                               \
    do {                                                                                           \
        if (qEnvironmentVariableIntValue("TAVRIN_REQUIRE_ALL") != 0)                               \
            QFAIL(reason " (TAVRIN_REQUIRE_ALL is set)");                                          \
        else                                                                                       \
            QSKIP(reason);                                                                         \
    } while (false)
