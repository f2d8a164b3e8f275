// A long plain-text paste into the rich text box goes in a slice a turn,
// the window answering, with a progress panel and Cancel.

#include "ui/layoutpacer.h"
#include "ui/richtextbox.h"
#include "ui/richtextshared.h"
#include "ui/windowtask.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <QTextCursor>

#include <algorithm>

namespace platform {

using richtext::freeMemory;

namespace {

// A long plain text goes in slices of this many characters, as many as fit
// in a turn of the event loop; a text of one slice goes in at once.
constexpr qsizetype PasteSlice = 32 * 1024;
constexpr qint64 PasteTurnMs = 12;

} // namespace

qint64 RichTextBox::pastingCost(qint64 lines, qint64 characters) {
    // As an opened document of as many paragraphs, held as UTF-16.
    return openingCost(lines + 1, characters * qint64(sizeof(QChar)));
}

namespace {

// The paragraphs a plain text makes: its LFs, or its CRs where it has more
// (a text of lone CRs). One pass, which the compiler can vectorise.
qint64 linesIn(QStringView text) {
    qint64 feeds = 0;
    qint64 returns = 0;
    for (const QChar c : text) {
        feeds += c == u'\n';
        returns += c == u'\r';
    }
    return std::max(feeds, returns);
}

} // namespace

void RichTextBox::pasteText(const QString& text) {
    // Qt lays a document out in 1/64 pixels held in an int: a document
    // taller than that never finishes its layout. Without wrapping, each
    // paragraph is a line.
    constexpr qreal TallestLayout = 0.9 * std::numeric_limits<int>::max() / 64;
    QTextCharFormat format = textCursor().charFormat();
    const qreal lineHeight =
        QFontMetricsF(format.font().resolve(document()->defaultFont())).lineSpacing();
    const qint64 lines = linesIn(text);
    if ((document()->blockCount() + lines) * lineHeight > TallestLayout) {
        emit pasteRefused(tr("The text on the clipboard has %1 lines: with them the document "
                             "would be longer than the editor can show (about %2 lines at "
                             "this size), so nothing was pasted.")
                              .arg(QLocale().toString(lines),
                                   QLocale().toString(qint64(TallestLayout / lineHeight))));
        return;
    }
    QWidget* const form = parentWidget();
    if (text.size() <= PasteSlice || !form) {
        textCursor().insertText(text);
        ensureCursorVisible();
        return;
    }
    const qint64 cost = pastingCost(lines, text.size());
    if (const std::optional<qint64> free = freeMemory(); free && cost > *free) {
        emit pasteRefused(
            tr("The text on the clipboard would need about %1 of memory to paste, and %2 is "
               "free, so nothing was pasted.")
                .arg(QLocale().formattedDataSize(cost), QLocale().formattedDataSize(*free)));
        return;
    }
    struct Paste {
        QTextCursor cursor;
        QTextCharFormat format;
        QString text;
        qsizetype done = 0;
        int revision = -1; // the document's, as the last slice left it
        int anchor, position;
        bool modified;
        std::optional<bool> layoutHeld; // while the text goes in: decided first
    };
    auto paste = std::make_shared<Paste>();
    paste->cursor = textCursor();
    // The format one insertText of the whole text would give every part.
    paste->format = format;
    paste->format.clearProperty(QTextFormat::ObjectType);
    paste->text = text;
    paste->anchor = paste->cursor.anchor();
    paste->position = paste->cursor.position();
    paste->modified = document()->isModified();
    const QPointer<RichTextBox> self(this);
    const auto step = [self, paste](WindowTask::Progress& progress) {
        if (!self)
            return true;
        // Anything else that changed the document meanwhile would join the
        // paste's step: the paste stops where it is.
        if (paste->done > 0 && self->document()->revision() != paste->revision)
            return true;
        const QString& text = paste->text;
        if (paste->done >= text.size()) {
            // All in: laid out from the top until past the caret, which
            // would otherwise have the rest laid out at once (its first
            // blink does).
            self->releaseLayout();
            const QTextBlock next = self->m_layoutPacer->layOutASliceNow();
            const int caret = std::max(1, paste->cursor.position());
            progress.done = text.size() +
                            (next.isValid() ? text.size() * std::min(next.position(), caret) / caret
                                            : text.size());
            return !next.isValid() || next.blockNumber() > paste->cursor.blockNumber();
        }
        if (!paste->layoutHeld) {
            // Laid out a slice at a time as it goes in, the text costs more
            // than laid out whole afterwards (a tenth), and each slice moves
            // every paragraph after the caret (10 MB pasted above as much
            // took 20 s). The layout waits where laying out again what
            // comes before the caret costs next to nothing: little text,
            // and no layout under way (one would go on on a page of no
            // size). Holding it takes a turn of its own in a long document.
            paste->layoutHeld = paste->cursor.selectionStart() <= PasteSlice &&
                                !LayoutPacer::qtLayoutTimerRuns(self->document()->documentLayout());
            if (*paste->layoutHeld)
                self->holdLayout();
            return false;
        }
        QElapsedTimer turn;
        turn.start();
        do {
            qsizetype slice = std::min(PasteSlice, text.size() - paste->done);
            // Neither a character nor a CR LF is cut in two.
            while (paste->done + slice < text.size() &&
                   (text.at(paste->done + slice - 1).isHighSurrogate() ||
                    text.at(paste->done + slice - 1) == u'\r'))
                ++slice;
            // Each slice its own edit, so that a layout that does not wait
            // takes a slice at a time; joined, they undo as one.
            if (paste->done == 0)
                paste->cursor.beginEditBlock();
            else
                paste->cursor.joinPreviousEditBlock();
            paste->cursor.insertText(text.mid(paste->done, slice), paste->format);
            paste->cursor.endEditBlock();
            paste->done += slice;
        } while (paste->done < text.size() && turn.elapsed() < PasteTurnMs);
        paste->revision = self->document()->revision();
        // What goes in, then, where the layout waited, what is laid out.
        progress.total = *paste->layoutHeld ? 2 * text.size() : text.size();
        progress.done = paste->done;
        return paste->done >= text.size() && !*paste->layoutHeld;
    };
    const auto finished = [self] {
        if (!self)
            return;
        self->releaseLayout(); // where the paste stopped early
        self->ensureCursorVisible();
        emit self->pasteEnded();
    };
    const auto cancelled = [self, paste] {
        if (!self)
            return;
        const QScopeGuard ended([self] { emit self->pasteEnded(); });
        if (paste->done == 0 || self->document()->revision() != paste->revision) {
            self->releaseLayout();
            return;
        }
        // The part pasted goes as one step, and nothing is left to redo.
        QTextDocument* const document = self->document();
        document->undo();
        document->clearUndoRedoStacks(QTextDocument::RedoStack);
        document->setModified(paste->modified);
        self->releaseLayout();
        QTextCursor before(document);
        before.setPosition(paste->anchor);
        before.setPosition(paste->position, QTextCursor::KeepAnchor);
        self->setTextCursor(before);
    };
    WindowTask::startInSteps(form, tr("Pasting"), step, finished, cancelled);
}

void RichTextBox::holdLayout() {
    m_heldPage = document()->pageSize();
    document()->setPageSize(QSizeF(0, 0)); // no page: Qt lays nothing out
}

void RichTextBox::releaseLayout() {
    if (!m_heldPage)
        return;
    // Laid out again from the top: a slice now, the rest a slice at a time.
    document()->setPageSize(LayoutPacer::finitePage(*std::exchange(m_heldPage, std::nullopt)));
    LayoutPacer::layOutAhead(document()->lastBlock());
}

} // namespace platform
