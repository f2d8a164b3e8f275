#pragma once

// Bounds on the work a piece of code does, which a busy machine does not
// move: CPU time measured against a case of known, linear cost run in the
// same test, with a wide margin.

#include <QString>

#include <ctime>

// CPU time the whole process has spent, in milliseconds: the workers' too,
// and none of the time it waited while other programs ran.
inline double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU time the calling thread has spent, in milliseconds: what the
// interface thread did itself, without its workers.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The CPU time `work` takes, in milliseconds.
template <typename Work>
double cpuMsOf(Work&& work) {
    const double start = processCpuMs();
    work();
    return processCpuMs() - start;
}

// At most `margin` times the linear case and a floor for the fixed costs
// that a small case leaves unseen. Blow-ups (a square of the input, a
// hang) exceed it by far; an ordinary slow machine does not.
inline bool withinLinear(double work, double linear, double margin = 8, double floorMs = 250) {
    return work <= margin * linear + floorMs;
}

inline QString workSaid(double work, double linear) {
    return QStringLiteral("%1 ms of CPU against %2 ms for the linear case")
        .arg(work, 0, 'f', 1)
        .arg(linear, 0, 'f', 1);
}
