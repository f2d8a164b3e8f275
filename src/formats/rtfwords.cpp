/*
 * Maps the letters of an RTF control word to its Word through an open-addressing table that is
 * built once, on the first lookup, from the list in the header. hashOf picks the starting slot
 * both when Table fills the table and when wordOf probes it, so both must use the same hash and
 * the same step.
 */
#include "formats/rtfwords.h"

#include <array>
#include <cstring>
#include <iterator>
#include <utility>

namespace platform::rtf {

namespace {

// Every control word of a document is looked up, so the table is open
// addressing over a hash of a few instructions, at most a quarter full.
constexpr std::size_t Size = 1024;

quint32 hashOf(QByteArrayView w) {
    quint32 h = 2166136261u; // FNV-1a
    for (const char c : w)
        h = (h ^ quint8(c)) * 16777619u;
    return h;
}

struct Table {
    struct Entry {
        const char* name = nullptr;
        std::size_t length = 0;
        Word word = Word::Unknown;
    };
    std::array<Entry, Size> entries{};

    Table() {
        static constexpr std::pair<const char*, Word> names[] = {
#define TAVRIN_RTF_WORD(word) {#word, Word::word},
#define TAVRIN_RTF_SPELLED(word, spelling) {spelling, Word::word},
            TAVRIN_RTF_WORDS(TAVRIN_RTF_WORD, TAVRIN_RTF_SPELLED)
#undef TAVRIN_RTF_SPELLED
#undef TAVRIN_RTF_WORD
        };
        static_assert(std::size(names) * 4 <= Size, "the table is kept sparse");
        for (const auto& [name, word] : names) {
            const QByteArrayView w(name);
            std::size_t i = hashOf(w) % Size;
            // Linear probing: a taken slot passes the name on to the next slot, wrapping from 1023
            // to 0. The static_assert keeps slots free, so the loop ends.
            while (entries[i].name)
                i = (i + 1) % Size;
            entries[i] = {name, std::size_t(w.size()), word};
        }
    }
};

} // namespace

Word wordOf(QByteArrayView w) {
    static const Table table;
    for (std::size_t i = hashOf(w) % Size;; i = (i + 1) % Size) {
        const Table::Entry& entry = table.entries[i];
        // An empty slot ends the probe chain that insertion built, so a word not listed stops
        // here. A match needs equal length and equal bytes, so "b" never matches "bin".
        if (!entry.name)
            return Word::Unknown;
        if (entry.length == std::size_t(w.size()) &&
            std::memcmp(entry.name, w.data(), entry.length) == 0)
            return entry.word;
    }
}

} // namespace platform::rtf
