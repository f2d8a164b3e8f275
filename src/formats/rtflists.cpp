#include "formats/rtflists.h"

#include <cstdlib>
#include <utility>

namespace platform::rtf {

namespace {

QString romanNumber(int n) {
    static const std::pair<int, const char*> parts[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    QString out;
    for (const auto& [value, letters] : parts)
        for (; n >= value; n -= value)
            out += QLatin1String(letters);
    return out;
}

} // namespace

// A number in a list's or a note's format (\levelnfc's values).
QString formatNumber(int n, int format) {
    switch (format) {
    case 1: // roman
    case 2:
        if (n >= 1 && n < 4000)
            return format == 1 ? romanNumber(n) : romanNumber(n).toLower();
        break;
    case 3: // letters: A to Z, then AA to ZZ, and so on
    case 4:
        if (n >= 1 && n <= 26 * 20)
            return QString((n - 1) / 26 + 1,
                           QChar(char16_t((format == 3 ? u'A' : u'a') + (n - 1) % 26)));
        break;
    case 5: { // ordinal
        const int lastTwo = std::abs(n) % 100;
        const int last = lastTwo % 10;
        const char* suffix = lastTwo >= 11 && lastTwo <= 13 ? "th"
                             : last == 1                    ? "st"
                             : last == 2                    ? "nd"
                             : last == 3                    ? "rd"
                                                            : "th";
        return QString::number(n) + QLatin1String(suffix);
    }
    case 9: // the marks of notes: *, †, ‡, §, then doubled
        if (n >= 1 && n <= 4 * 10) {
            static const char16_t marks[] = {u'*', u'\u2020', u'\u2021', u'\u00A7'};
            return QString((n - 1) / 4 + 1, QChar(marks[(n - 1) % 4]));
        }
        break;
    case 22: // a leading zero
        if (n >= 0 && n < 10)
            return QLatin1Char('0') + QString::number(n);
        break;
    case 23:  // a bullet, which the level's text holds
    case 255: // no number
        return {};
    default:
        break;
    }
    return QString::number(n);
}

} // namespace platform::rtf
