#include "ui/richtextbox.h"

#include "formats/rtfpicture.h"
#include "platform/desktop.h"
#include "ui/accessibility.h"
#include "ui/layoutpacer.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTextDocument>
#include <QToolTip>

namespace platform {

RichTextBox::RichTextBox(QWidget* parent)
    : QTextEdit(parent)
    , m_layoutPacer(new LayoutPacer(this)) {
    installAccessibility(); // its links, as children of its page
    setAcceptRichText(true);
    // Tab moves on to the buttons, so the keyboard reaches every command; a
    // pasted tab stays.
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, the text box lays lines out across the width of the
    // widest line unless it happens to see an alignment while resized, so a
    // centred or right-aligned paragraph would stay flush left. The layout
    // keeps the box's width instead; longer lines still do not wrap.
    watchDocument();
}

void RichTextBox::watchDocument() {
    m_layoutPacer->watch(document());
    connect(document(), &QTextDocument::contentsChange, this, &RichTextBox::noticeChange);
    connect(document(), &QTextDocument::contentsChanged, this, &RichTextBox::keepAlignmentsShown,
            Qt::QueuedConnection);
    noticeDocument(*document());
}

QVariant RichTextBox::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource) {
        const QString wanted = name.toString();
        const QList<QTextFormat> formats = document()->allFormats();
        for (const QTextFormat& format : formats) {
            if (format.isImageFormat() && format.toImageFormat().name() == wanted) {
                if (const QImage image = rtf::imageOf(format.toImageFormat()); !image.isNull())
                    return image;
            }
        }
    }
    return QTextEdit::loadResource(type, name);
}

void RichTextBox::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    // A hand over a link while Ctrl is held, which a click then follows.
    const bool onLink = (event->modifiers() & Qt::ControlModifier) &&
                        !anchorAt(event->position().toPoint()).isEmpty();
    viewport()->setCursor(onLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void RichTextBox::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !(event->modifiers() & Qt::ControlModifier) ||
        textCursor().hasSelection())
        return;
    if (const QString target = anchorAt(event->position().toPoint()); !target.isEmpty())
        emit linkFollowed(target);
}

QString RichTextBox::shownTarget(const QString& target) {
    constexpr qsizetype Whole = 1000;
    if (target.size() <= Whole)
        return target;
    return target.left(Whole - 200) + QChar(0x2026) + target.right(200);
}

bool RichTextBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString target = anchorAt(help->pos());
        if (!target.isEmpty()) {
            QToolTip::showText(help->globalPos(),
                               tr("%1\nCtrl+click to open the link").arg(shownTarget(target)),
                               viewport());
            return true;
        }
        QToolTip::hideText();
    }
    return QTextEdit::viewportEvent(event);
}

void RichTextBox::pasteIfAnswered() {
    // An owner that does not answer leaves the box as an empty clipboard would.
    if (clipboardOwnerAnswers(ClipboardPatienceMs))
        paste();
}

void RichTextBox::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Y redoes as well as Ctrl+Shift+Z, as people expect of an editor.
    if (event->keyCombination() == (Qt::CTRL | Qt::Key_Y)) {
        redo();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteIfAnswered();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void RichTextBox::resizeEvent(QResizeEvent* event) {
    // The text box would lay the document out for its new width at once,
    // and a held layout gets its page when it resumes.
    if (!m_heldPage)
        QTextEdit::resizeEvent(event);
    keepAlignmentsShown();
    // The text box sets pages of no height when it lays out again.
    LayoutPacer::keepPagesFinite(*document());
}

} // namespace platform
