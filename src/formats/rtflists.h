#pragma once

#include <QList>
#include <QString>

#include <array>
#include <vector>

namespace platform::rtf {

constexpr int listLevels = 9;

// A level of a list: how its paragraphs are numbered and labelled.
struct ListLevel {
    // One character of the level's text: a byte in the level's font, or a
    // Unicode character.
    struct Character {
        char16_t value;
        bool byte;
    };
    int format = 0; // \levelnfc
    int startAt = 1;
    int follow = 0; // after the label: 0 a tab, 1 a space, 2 nothing
    bool noRestart = false;
    bool legal = false; // the levels above show as decimal numbers
    int font = -1;
    QList<Character> text; // its length first, then the text
    bool textEnded = false;
    QList<int> numbers; // where the text holds the levels' numbers
    bool hasNumbers = false;
};

struct List {
    qint64 id = 0;
    std::vector<ListLevel> levels;
};

// A paragraph's \ls names one of these, which names its list.
struct ListOverride {
    qint64 number = 0;
    qint64 listId = 0;
    int levels = 0; // the \lfolevel groups read so far
    std::array<bool, listLevels> restart{};
    std::array<int, listLevels> startAt{};
};

// Where a list's numbering stands, level by level.
struct ListCount {
    std::array<int, listLevels> value{};
    std::array<bool, listLevels> started{};
};

// A number in a list's or a note's format (\levelnfc's values).
QString formatNumber(int n, int format);

} // namespace platform::rtf
