#pragma once

#include "platform/fileerror.h"

#include <QFile>
#include <QString>
#include <QTest>

// Whether a write went through; where not, `reason` says why as a message
// box would.
inline bool wrote(const platform::FileError& error, QString* reason) {
    *reason = error.text();
    return !error.failed();
}

// What a file holds; "<unreadable>" where it cannot be read.
inline QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Makes the file hold `bytes`: a new one, or one that is there written
// where it is, keeping its inode.
inline void writeWhole(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}
