#pragma once

// Entries for the tests that append to a notes file from several
// processes: each says which entry it is and how long, all along its body,
// so that a file can be read back as whole entries or shown not to be.
#include <QByteArray>
#include <QList>

#include <optional>

// A header naming the entry, a body of `size` bytes of one letter, and the
// notes' blank line.
inline QByteArray noteEntry(int id, int size) {
    const QByteArray head = QByteArray::number(id) + " " + QByteArray::number(size) + "\r\n";
    return head + QByteArray(size, char('a' + id % 26)) + "\r\n\r\n";
}

// The entries of a file made of noteEntry(), in order, or nullopt where
// anything in it is not a whole entry.
inline std::optional<QList<int>> noteEntries(const QByteArray& file) {
    QList<int> ids;
    qsizetype at = 0;
    while (at < file.size()) {
        const qsizetype space = file.indexOf(' ', at);
        const qsizetype end = file.indexOf("\r\n", at);
        if (space < 0 || end < space)
            return std::nullopt;
        bool idOk = false;
        bool sizeOk = false;
        const int id = file.mid(at, space - at).toInt(&idOk);
        const int size = file.mid(space + 1, end - space - 1).toInt(&sizeOk);
        if (!idOk || !sizeOk || size < 0 ||
            file.mid(at, end + 2 - at + size + 4) != noteEntry(id, size))
            return std::nullopt;
        ids << id;
        at = end + 2 + size + 4;
    }
    return ids;
}
