// The rich text box follows its text's direction and alignments: a text
// with no right-to-left character is laid out left to right, and a box
// with centred or right-aligned paragraphs keeps them shown.

#include "ui/layoutpacer.h"
#include "ui/richtextbox.h"
#include "ui/richtextshared.h"

#include <QTextDocument>

namespace platform {

using richtext::AlignmentsShown;
using richtext::holdsRightToLeft;
using richtext::showsAlignment;

// Walks the UTF-16 text and joins each valid surrogate pair into one code point, so a character
// beyond the first plane gets its own direction; a lone high surrogate is judged as it stands.
// Returns true at the first right-to-left letter or right-to-left embedding, override or isolate,
// and false on empty text.
bool richtext::holdsRightToLeft(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

void RichTextBox::noticeDocument(const QTextDocument& document) {
    // A document that readFile prepared carries the property, so both flags come from it without
    // another pass over every paragraph.
    if (const QVariant shown = document.property(AlignmentsShown); shown.isValid()) {
        m_alignmentsShown = shown.toBool();
        m_rightToLeft = document.defaultTextOption().textDirection() != Qt::LeftToRight;
        return;
    }
    m_alignmentsShown = false;
    for (QTextBlock b = document.begin(); b.isValid() && !m_alignmentsShown; b = b.next())
        m_alignmentsShown = showsAlignment(b);
    // Set to the opposite of what was found, so that setRightToLeft does not return early on equal
    // values and does write the text option.
    m_rightToLeft = !holdsRightToLeft(document.toRawText()); // so that the next line sets it
    setRightToLeft(!m_rightToLeft);
}

// Scans only the paragraphs from `position` to `position + added`, stopping at the first that
// shows an alignment. Both flags only ever turn on here; a removal never clears them.
void RichTextBox::noticeChange(int position, int, int added) {
    if (!m_alignmentsShown) {
        const QTextBlock last = document()->findBlock(position + added);
        for (QTextBlock b = document()->findBlock(position); b.isValid(); b = b.next()) {
            if (showsAlignment(b)) {
                m_alignmentsShown = true;
                break;
            }
            if (b == last)
                break;
        }
    }
    if (!m_rightToLeft && added > 0) {
        QTextCursor inserted(document());
        inserted.setPosition(position);
        // Clamped to characterCount() - 1, the last position a cursor can take.
        inserted.setPosition(std::min(position + added, document()->characterCount() - 1),
                             QTextCursor::KeepAnchor);
        if (holdsRightToLeft(inserted.selectedText()))
            setRightToLeft(true);
    }
}

void RichTextBox::setRightToLeft(bool present) {
    if (present == m_rightToLeft)
        return;
    m_rightToLeft = present;
    QTextOption option = document()->defaultTextOption();
    // Auto has the layout find each paragraph's direction; LeftToRight spares it that work.
    option.setTextDirection(present ? Qt::LayoutDirectionAuto : Qt::LeftToRight);
    document()->setDefaultTextOption(option);
}

void RichTextBox::keepAlignmentsShown() {
    const qreal width = viewport()->width();
    // While the layout is held, the new width goes into the page it resumes on, so nothing is laid
    // out now.
    const QSizeF page = m_heldPage ? *m_heldPage : document()->pageSize();
    if (lineWrapMode() != NoWrap || !m_alignmentsShown || page.width() == width)
        return;
    const QSizeF wide(width, LayoutPacer::TallestPage);
    if (m_heldPage)
        m_heldPage = wide;
    else
        document()->setPageSize(wide);
}

} // namespace platform
