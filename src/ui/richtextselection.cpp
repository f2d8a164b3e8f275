// The rich text box's selection: the formatting it shows (one value where
// every run agrees) and the formatting a command gives it.

#include "formats/rtfkept.h"
#include "formats/rtfreader.h"
#include "ui/richtextbox.h"

#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Calls `visit` for each run of characters in [start, end), with the part
// of the run that lies inside.
template <class Visit>
void forEachRun(const QTextDocument* document, int start, int end, Visit visit) {
    // Walks the paragraphs from the one holding `start` and stops at the first that begins at or
    // past `end`. Each run is clipped to the range: a run over 10..20 with the range [15, 30) is
    // visited as 15..20, and a run that only touches an edge, clipped to nothing, is skipped.
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = std::max(start, f.position());
            const int to = std::min(end, f.position() + f.length());
            if (from < to)
                visit(f.charFormat(), from, to);
        }
    }
}

} // namespace

// With no selection, the answer is the format that typed text would take. Otherwise every run in
// the selection is read. The answer is empty as soon as two readings differ, and it is the shared
// reading when all agree.
template <class Read>
std::optional<std::invoke_result_t<Read, const QTextCharFormat&>>
RichTextBox::uniform(Read read) const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return read(currentCharFormat());
    // Holds the first run's reading, which each later run is compared with.
    std::optional<std::invoke_result_t<Read, const QTextCharFormat&>> value;
    bool mixed = false;
    forEachRun(document(), cursor.selectionStart(), cursor.selectionEnd(),
               [&](const QTextCharFormat& f, int, int) {
                   const auto v = read(f);
                   if (!value)
                       value = v;
                   else if (*value != v)
                       mixed = true;
               });
    if (mixed)
        return std::nullopt;
    // Where no run's part lay inside the selection, this falls back to the current format rather
    // than answering empty.
    return value ? value : read(currentCharFormat());
}

void RichTextBox::mergeSelection(const QTextCharFormat& format) {
    // On the selection, as one step to undo, and on what is typed next.
    mergeCurrentCharFormat(format);
}

std::optional<bool> RichTextBox::selectionBold() const {
    // A weight of DemiBold or above counts as bold, the same line that keptFormat draws for pasted
    // runs. This way a pasted semibold run shows as bold here.
    return uniform([](const QTextCharFormat& f) { return f.fontWeight() >= QFont::DemiBold; });
}

void RichTextBox::setSelectionBold(bool on) {
    QTextCharFormat f;
    // Only the weight is set, so merging leaves the runs' other properties as they were.
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeSelection(f);
}

std::optional<bool> RichTextBox::selectionItalic() const {
    return uniform([](const QTextCharFormat& f) { return f.fontItalic(); });
}

void RichTextBox::setSelectionItalic(bool on) {
    QTextCharFormat f;
    f.setFontItalic(on);
    mergeSelection(f);
}

std::optional<bool> RichTextBox::selectionUnderline() const {
    return uniform([](const QTextCharFormat& f) { return f.fontUnderline(); });
}

void RichTextBox::setSelectionUnderline(bool on) {
    QTextCharFormat f;
    f.setFontUnderline(on);
    mergeSelection(f);
}

std::optional<int> RichTextBox::selectionAlignment() const {
    const QTextCursor cursor = textCursor();
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    std::optional<int> shared;
    // The paragraphs setSelectionAlignment acts on: from the selection's first to
    // the one its end is in.
    for (QTextBlock block = document()->findBlock(cursor.selectionStart()); block.isValid();
         block = block.next()) {
        // The tests run in the order centre, justify, right. Anything else, an empty alignment
        // included, counts as left.
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        const int alignment = (a & Qt::AlignHCenter)   ? AlignCentre
                              : (a & Qt::AlignJustify) ? AlignJustify
                              : (a & Qt::AlignRight)   ? AlignRight
                                                       : AlignLeft;
        if (shared && *shared != alignment)
            return std::nullopt;
        shared = alignment;
        // With no selection, start and end fall in one paragraph, so only that paragraph is read.
        if (block == last)
            break;
    }
    return shared;
}

void RichTextBox::setSelectionAlignment(int alignment) {
    QTextBlockFormat f;
    f.setAlignment(alignment == AlignRight     ? Qt::AlignRight
                   : alignment == AlignCentre  ? Qt::AlignHCenter
                   : alignment == AlignJustify ? Qt::AlignJustify
                                               : Qt::AlignLeft);
    // Merges the alignment into each paragraph the box's selection touches and keeps their other
    // paragraph properties.
    textCursor().mergeBlockFormat(f);
}

std::optional<double> RichTextBox::selectionFontSize() const {
    const double fallback = document()->defaultFont().pointSizeF();
    // A run with no point size of its own shows at the document's default size. It therefore reads
    // as equal to a run set to that size.
    return uniform([fallback](const QTextCharFormat& f) {
        return f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : fallback;
    });
}

void RichTextBox::setSelectionFontSize(double points) {
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeSelection(f);
}

// Each run moves by `delta` from its own size and is clamped into [lowest, highest]. With delta +4
// and highest 32, runs at 10 and 30 become 14 and 32. All runs are read first and edited
// afterwards, because merging formats changes the very fragments the walk reads.
void RichTextBox::addToEachRunFontSize(double delta, double lowest, double highest) {
    const QTextCursor selection = textCursor();
    const double fallback = document()->defaultFont().pointSizeF();
    struct Run {
        int from, to;
        double size;
    };
    std::vector<Run> runs;
    forEachRun(document(), selection.selectionStart(), selection.selectionEnd(),
               [&](const QTextCharFormat& f, int from, int to) {
                   const double size =
                       f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : fallback;
                   runs.push_back({from, to, std::clamp(size + delta, lowest, highest)});
               });
    // A separate cursor leaves the box's own selection where it was. The edit block makes all the
    // runs one step to undo.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const Run& run : runs) {
        cursor.setPosition(run.from);
        cursor.setPosition(run.to, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setFontPointSize(run.size);
        cursor.mergeCharFormat(f);
    }
    cursor.endEditBlock();
}

void RichTextBox::setSelectionFontFamily(const QString& family) {
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    mergeSelection(f);
}

void RichTextBox::setSelectionColour(ColourValue colour) {
    QTextCharFormat f;
    f.setForeground(toQColor(colour));
    mergeSelection(f);
}

void RichTextBox::replaceSelection(const QString& text) {
    QTextCursor cursor = textCursor();
    const QByteArray bytes = text.toLatin1();
    // The RTF check works on bytes. Text that is not RTF replaces the selection as plain text.
    if (rtf::isRtf(bytes)) {
        QTextDocument parsed;
        // Parsed under the box's default font, so that runs without a size of their own match the
        // box's default.
        parsed.setDefaultFont(document()->defaultFont());
        rtf::read(bytes, parsed);
        cursor.insertFragment(QTextDocumentFragment(&parsed));
        rtf::carryKept(parsed, *document());
    } else {
        cursor.insertText(text);
    }
    // The box takes the moved cursor, so its caret ends after the inserted text.
    setTextCursor(cursor);
}

} // namespace platform
