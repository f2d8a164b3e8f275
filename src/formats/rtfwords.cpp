#include "formats/rtfwords.h"

#include <QHash>

#include <iterator>
#include <utility>

namespace platform::rtf {

Word wordOf(QByteArrayView w) {
    static const QHash<QByteArrayView, Word> words = [] {
        static constexpr std::pair<const char*, Word> names[] = {
#define TAVRIN_RTF_WORD(word) {#word, Word::word},
#define TAVRIN_RTF_SPELLED(word, spelling) {spelling, Word::word},
            TAVRIN_RTF_WORDS(TAVRIN_RTF_WORD, TAVRIN_RTF_SPELLED)
#undef TAVRIN_RTF_SPELLED
#undef TAVRIN_RTF_WORD
        };
        QHash<QByteArrayView, Word> out;
        out.reserve(std::size(names));
        for (const auto& [name, word] : names)
            out.insert(QByteArrayView(name), word);
        return out;
    }();
    return words.value(w, Word::Unknown);
}

} // namespace platform::rtf
