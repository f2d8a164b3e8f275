#pragma once

// What the rich text box's files share: the checks a document read on a
// worker makes for the box, and the memory a read or a paste may take.

#include <QStringView>
#include <QTextBlock>

#include <optional>

namespace platform::richtext {

// Whether the text holds a character written right to left: then the box
// lays its paragraphs out by their own direction.
bool holdsRightToLeft(QStringView text);
// Whether the paragraph is centred or aligned right: then the box keeps
// alignments shown however wide its lines get.
inline bool showsAlignment(const QTextBlock& block) {
    return block.blockFormat().alignment() & (Qt::AlignHCenter | Qt::AlignRight);
}
// The name under which a document read for the box says whether it shows
// an alignment: worked out while it is read.
inline constexpr char AlignmentsShown[] = "tavrinAlignmentsShown";
// The memory the machine has free now, where the system says.
std::optional<qint64> freeMemory();

} // namespace platform::richtext
