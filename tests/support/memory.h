#pragma once

#include <QFile>

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:"); -1 where the
// system does not say.
inline qint64 statusMemory(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// What the process holds now, in bytes.
inline qint64 currentMemory() {
    return statusMemory("VmRSS:");
}

// The most memory the process held since the peak was last reset, in bytes.
inline qint64 peakMemory() {
    return statusMemory("VmHWM:");
}

// Starts the peak afresh at what the process holds now; false where the
// system cannot.
inline bool resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}
