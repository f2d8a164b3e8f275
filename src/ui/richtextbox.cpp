#include "ui/richtextbox.h"

#include "formats/rtfkept.h"
#include "formats/rtfpicture.h"
#include "formats/rtfreader.h"
#include "formats/rtfwriter.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "ui/accessibility.h"
#include "ui/layoutpacer.h"
#include "ui/windowtask.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArrayMatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QToolTip>

#include <cctype>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// Calls `visit` for each run of characters in [start, end), with the part
// of the run that lies inside.
template <class Visit>
void forEachRun(const QTextDocument* document, int start, int end, Visit visit) {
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

namespace {

bool holdsRightToLeft(QStringView text) {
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

bool showsAlignment(const QTextBlock& block) {
    return block.blockFormat().alignment() & (Qt::AlignHCenter | Qt::AlignRight);
}

} // namespace

// The name under which a document read for the box says whether it shows
// an alignment: worked out while it is read.
constexpr char AlignmentsShown[] = "tavrinAlignmentsShown";

void RichTextBox::noticeDocument(const QTextDocument& document) {
    if (const QVariant shown = document.property(AlignmentsShown); shown.isValid()) {
        m_alignmentsShown = shown.toBool();
        m_rightToLeft = document.defaultTextOption().textDirection() != Qt::LeftToRight;
        return;
    }
    m_alignmentsShown = false;
    for (QTextBlock b = document.begin(); b.isValid() && !m_alignmentsShown; b = b.next())
        m_alignmentsShown = showsAlignment(b);
    m_rightToLeft = !holdsRightToLeft(document.toRawText()); // so that the next line sets it
    setRightToLeft(!m_rightToLeft);
}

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
    option.setTextDirection(present ? Qt::LayoutDirectionAuto : Qt::LeftToRight);
    document()->setDefaultTextOption(option);
}

namespace {

// The memory the machine has free now, where the system says.
std::optional<qint64> freeMemory() {
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
            if (ok)
                return kib * 1024;
        }
    }
    return std::nullopt;
}

// How deep pasted markup may nest. Qt's import slows with the square of the
// depth (a second at 3,000 levels); no formatting a paste keeps needs more.
constexpr int MaxPastedNesting = 64;

// Elements that hold nothing, and those whose end a page may leave out:
// neither nests, however many there are.
bool nestsNot(QStringView name) {
    static const QSet<QString> names = {
        QStringLiteral("area"),    QStringLiteral("base"),     QStringLiteral("br"),
        QStringLiteral("col"),     QStringLiteral("embed"),    QStringLiteral("hr"),
        QStringLiteral("img"),     QStringLiteral("input"),    QStringLiteral("link"),
        QStringLiteral("meta"),    QStringLiteral("param"),    QStringLiteral("source"),
        QStringLiteral("track"),   QStringLiteral("wbr"),      QStringLiteral("p"),
        QStringLiteral("li"),      QStringLiteral("dt"),       QStringLiteral("dd"),
        QStringLiteral("tr"),      QStringLiteral("td"),       QStringLiteral("th"),
        QStringLiteral("option"),  QStringLiteral("optgroup"), QStringLiteral("thead"),
        QStringLiteral("tbody"),   QStringLiteral("tfoot"),    QStringLiteral("colgroup"),
        QStringLiteral("caption"), QStringLiteral("head"),     QStringLiteral("body"),
        QStringLiteral("html"),    QStringLiteral("rt"),       QStringLiteral("rp")};
    return names.contains(name.toString().toLower());
}

// The markup with every element nested deeper than `limit` taken out, its
// text kept. One pass; markup within bounds comes back unchanged.
QString boundNesting(const QString& html, int limit) {
    QString out;
    out.reserve(html.size());
    int depth = 0;
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype open = html.indexOf(u'<', at);
        if (open < 0) {
            out += QStringView(html).mid(at);
            break;
        }
        out += QStringView(html).mid(at, open - at);
        if (html.mid(open, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), open + 4);
            at = end < 0 ? html.size() : end + 3;
            continue;
        }
        const qsizetype close = html.indexOf(u'>', open);
        if (close < 0) {
            out += QStringView(html).mid(open);
            break;
        }
        const QStringView tag = QStringView(html).mid(open, close + 1 - open);
        at = close + 1;
        const bool ending = tag.size() > 1 && tag[1] == u'/';
        qsizetype nameStart = ending ? 2 : 1;
        qsizetype nameEnd = nameStart;
        while (nameEnd < tag.size() && (tag[nameEnd].isLetterOrNumber() || tag[nameEnd] == u'-'))
            ++nameEnd;
        const QStringView name = tag.mid(nameStart, nameEnd - nameStart);
        if (name.isEmpty() || tag[1] == u'!' || tag.endsWith(QLatin1String("/>")) ||
            nestsNot(name)) {
            out += tag;
            continue;
        }
        if (ending) {
            if (depth <= limit)
                out += tag;
            depth = std::max(depth - 1, 0);
        } else {
            ++depth;
            if (depth <= limit)
                out += tag;
        }
    }
    return out;
}

// The size in points a pasted run shows at.
double pointsOf(const QTextCharFormat& f, double base) {
    if (f.hasProperty(QTextFormat::FontPixelSize))
        return f.intProperty(QTextFormat::FontPixelSize) * 0.75; // 96 pixels an inch
    double points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : base;
    if (f.hasProperty(QTextFormat::FontSizeAdjustment))
        points *= std::pow(1.2, f.intProperty(QTextFormat::FontSizeAdjustment));
    return points;
}

QTextCharFormat keptFormat(const QTextCharFormat& f, double base) {
    QTextCharFormat kept;
    kept.setFontWeight(f.fontWeight() >= QFont::DemiBold ? QFont::Bold : QFont::Normal);
    kept.setFontItalic(f.fontItalic());
    kept.setFontUnderline(f.fontUnderline());
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty())
        kept.setFontFamilies(QStringList{families.first()});
    kept.setFontPointSize(pointsOf(f, base));
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        kept.setForeground(f.foreground().color());
    return kept;
}

} // namespace

QTextDocumentFragment RichTextBox::reducedFragment(const QTextDocument& pasted,
                                                   const QFont& defaultFont) {
    QTextDocument reduced;
    reduced.setDefaultFont(defaultFont);
    QTextCursor out(&reduced);
    const double base = defaultFont.pointSizeF();
    bool first = true;
    QTextTable* lastTable = nullptr;
    int lastRow = -1;
    for (QTextBlock block = pasted.begin(); block.isValid(); block = block.next()) {
        const QTextCursor at(block);
        QTextTable* table = at.currentTable();
        const int row = table ? table->cellAt(block.position()).row() : -1;
        // A cell after the first of its row joins the row's paragraph.
        const bool sameRow = table && table == lastTable && row == lastRow;
        if (sameRow) {
            out.insertText(QStringLiteral("\t"));
        } else {
            if (!first)
                out.insertBlock();
            QTextBlockFormat paragraph;
            paragraph.setAlignment(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
            out.setBlockFormat(paragraph);
        }
        first = false;
        lastTable = table;
        lastRow = row;
        if (QTextList* list = block.textList()) {
            const int style = list->format().style();
            const bool bullet = style == QTextListFormat::ListDisc ||
                                style == QTextListFormat::ListCircle ||
                                style == QTextListFormat::ListSquare;
            const QString marker = bullet ? QStringLiteral("\u2022") : list->itemText(block);
            out.insertText(marker + u'\t', keptFormat(block.charFormat(), base));
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat())
                continue; // pictures do not enter the document
            QString text = fragment.text();
            text.remove(QChar::ObjectReplacementCharacter);
            if (!text.isEmpty())
                out.insertText(text, keptFormat(fragment.charFormat(), base));
        }
    }
    // Through the RTF writer and reader, so that what enters is exactly
    // what a save keeps.
    QTextDocument kept;
    kept.setDefaultFont(defaultFont);
    rtf::read(rtf::write(reduced), kept);
    return QTextDocumentFragment(&kept);
}

namespace {

// A long plain text goes in slices of this many characters, as many as fit
// in a turn of the event loop; a text of one slice goes in at once.
constexpr qsizetype PasteSlice = 32 * 1024;
constexpr qint64 PasteTurnMs = 20;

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
        progress.total = text.size();
        QElapsedTimer turn;
        turn.start();
        do {
            qsizetype slice = std::min(PasteSlice, text.size() - paste->done);
            // Neither a character nor a CR LF is cut in two.
            while (paste->done + slice < text.size() &&
                   (text.at(paste->done + slice - 1).isHighSurrogate() ||
                    text.at(paste->done + slice - 1) == u'\r'))
                ++slice;
            // Each slice its own edit, so that the document lays out a slice
            // at a time; joined, they undo as one.
            if (paste->done == 0)
                paste->cursor.beginEditBlock();
            else
                paste->cursor.joinPreviousEditBlock();
            paste->cursor.insertText(text.mid(paste->done, slice), paste->format);
            paste->cursor.endEditBlock();
            paste->done += slice;
        } while (paste->done < text.size() && turn.elapsed() < PasteTurnMs);
        paste->revision = self->document()->revision();
        progress.done = paste->done;
        return paste->done >= text.size();
    };
    const auto finished = [self] {
        if (!self)
            return;
        self->ensureCursorVisible();
        emit self->pasteEnded();
    };
    const auto cancelled = [self, paste] {
        if (!self)
            return;
        const QScopeGuard ended([self] { emit self->pasteEnded(); });
        if (paste->done == 0 || self->document()->revision() != paste->revision)
            return;
        // The part pasted goes as one step, and nothing is left to redo.
        QTextDocument* const document = self->document();
        document->undo();
        document->clearUndoRedoStacks(QTextDocument::RedoStack);
        document->setModified(paste->modified);
        QTextCursor before(document);
        before.setPosition(paste->anchor);
        before.setPosition(paste->position, QTextCursor::KeepAnchor);
        self->setTextCursor(before);
    };
    WindowTask::startInSteps(form, tr("Pasting"), step, finished, cancelled);
}

void RichTextBox::insertFromMimeData(const QMimeData* source) {
    // A paste still going in has the document until it ends.
    if (parentWidget() && WindowTask::isRunning(parentWidget()))
        return;
    if (source->hasHtml()) {
        QTextDocument pasted;
        pasted.setDefaultFont(document()->defaultFont());
        pasted.setHtml(boundNesting(source->html(), MaxPastedNesting));
        textCursor().insertFragment(reducedFragment(pasted, document()->defaultFont()));
        ensureCursorVisible();
    } else if (source->hasText()) {
        pasteText(source->text());
    }
    // Pictures and other objects alone do not enter.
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
        emit linkFollowed(QUrl(target));
}

bool RichTextBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString target = anchorAt(help->pos());
        if (!target.isEmpty()) {
            QToolTip::showText(help->globalPos(), tr("%1\nCtrl+click to open the link").arg(target),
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

void RichTextBox::keepAlignmentsShown() {
    const qreal width = viewport()->width();
    if (lineWrapMode() == NoWrap && m_alignmentsShown && document()->pageSize().width() != width)
        document()->setPageSize(QSizeF(width, LayoutPacer::TallestPage));
}

void RichTextBox::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    keepAlignmentsShown();
    // The text box sets pages of no height when it lays out again.
    LayoutPacer::keepPagesFinite(*document());
}

template <class Read>
std::optional<std::invoke_result_t<Read, const QTextCharFormat&>>
RichTextBox::uniform(Read read) const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return read(currentCharFormat());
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
    return value ? value : read(currentCharFormat());
}

void RichTextBox::mergeSelection(const QTextCharFormat& format) {
    // On the selection, as one step to undo, and on what is typed next.
    mergeCurrentCharFormat(format);
}

std::optional<bool> RichTextBox::selectionBold() const {
    return uniform([](const QTextCharFormat& f) { return f.fontWeight() >= QFont::DemiBold; });
}

void RichTextBox::setSelectionBold(bool on) {
    QTextCharFormat f;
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
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        const int alignment = (a & Qt::AlignHCenter)   ? AlignCentre
                              : (a & Qt::AlignJustify) ? AlignJustify
                              : (a & Qt::AlignRight)   ? AlignRight
                                                       : AlignLeft;
        if (shared && *shared != alignment)
            return std::nullopt;
        shared = alignment;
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
    textCursor().mergeBlockFormat(f);
}

std::optional<double> RichTextBox::selectionFontSize() const {
    const double fallback = document()->defaultFont().pointSizeF();
    return uniform([fallback](const QTextCharFormat& f) {
        return f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : fallback;
    });
}

void RichTextBox::setSelectionFontSize(double points) {
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeSelection(f);
}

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
    if (rtf::isRtf(bytes)) {
        QTextDocument parsed;
        parsed.setDefaultFont(document()->defaultFont());
        rtf::read(bytes, parsed);
        cursor.insertFragment(QTextDocumentFragment(&parsed));
        rtf::carryKept(parsed, *document());
    } else {
        cursor.insertText(text);
    }
    setTextCursor(cursor);
}

QByteArray RichTextBox::toRtf() const {
    return rtf::write(*document());
}

FileError RichTextBox::writeFile(const QString& path, const rtf::PartWriter& rtf,
                                 const std::function<bool(qint64, qint64)>& keepGoing) {
    // In slices, so that a stop comes soon; the file changes only once all
    // are written.
    constexpr qsizetype Slice = 1 << 20;
    const QByteArray& body = rtf.body();
    return replaceFile(path, [&](QIODevice& device) {
        const QByteArray head = rtf.head();
        if (device.write(head) != head.size())
            return false;
        for (qsizetype at = 0; at < body.size(); at += Slice) {
            if (keepGoing && !keepGoing(at, body.size()))
                return false;
            const qsizetype size = std::min(Slice, body.size() - at);
            if (device.write(body.constData() + at, size) != size)
                return false;
        }
        const QByteArray tail = rtf::PartWriter::tail();
        return device.write(tail) == tail.size() &&
               (!keepGoing || keepGoing(body.size(), body.size()));
    });
}

std::unique_ptr<QTextDocument>
RichTextBox::readFile(const QString& path, const QFont& defaultFont, QString* reason,
                      const std::function<bool(qint64, qint64)>& keepGoing) {
    // A save cut short in place is put back first; where it cannot be, the
    // file is read as it is.
    restoreInterruptedSave(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return nullptr;
    }
    return readFile(file, defaultFont, reason, keepGoing);
}

std::unique_ptr<QTextDocument>
RichTextBox::readFile(QFile& file, const QFont& defaultFont, QString* reason,
                      const std::function<bool(qint64, qint64)>& keepGoing) {
    // A document that cannot fit is refused before it takes the machine's
    // memory: first by its size alone, then by its paragraphs. A file that
    // does not begin as RTF is refused before it is read whole.
    const std::optional<qint64> free = freeMemory();
    const auto refuse = [&](qint64 need) {
        *reason = tr("the document would need about %1 of memory to open, and %2 is free")
                      .arg(QLocale().formattedDataSize(need), QLocale().formattedDataSize(*free));
        return nullptr;
    };
    if (free && openingCost(0, file.size()) > *free)
        return refuse(openingCost(0, file.size()));
    const QByteArray data = rtf::isRtf(file.peek(8)) ? file.readAll() : QByteArray();
    if (!rtf::isRtf(data)) {
        *reason = tr("the file is not in Rich Text Format");
        return nullptr;
    }
    // Its pictures take what memory is left, each counting its decoded size.
    qint64 pictures = rtf::DefaultPictureBudget;
    if (free) {
        const qint64 need = openingCost(paragraphsIn(data), data.size());
        if (need > *free)
            return refuse(need);
        pictures = *free - need;
    }
    auto parsed = std::make_unique<QTextDocument>();
    parsed->setUndoRedoEnabled(false); // one new document, not a series of edits
    parsed->setDefaultFont(defaultFont);
    bool stopped = false;
    const bool whole = rtf::read(
        data, *parsed,
        [&](qint64 done) {
            stopped = keepGoing && !keepGoing(done, data.size());
            return !stopped;
        },
        pictures);
    if (stopped)
        return nullptr;
    if (!whole) {
        *reason =
            tr("its groups are nested more than %1 deep, more than can be read").arg(rtf::MaxDepth);
        return nullptr;
    }
    // What the box would otherwise do on the interface thread, each a pass
    // over every paragraph: find what it shows, set its text option, and
    // make its layout (with no page yet, so nothing is laid out here).
    bool aligned = false;
    for (QTextBlock b = parsed->begin(); b.isValid() && !aligned; b = b.next())
        aligned = showsAlignment(b);
    parsed->setProperty(AlignmentsShown, aligned);
    QTextOption option = parsed->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(holdsRightToLeft(parsed->toRawText()) ? Qt::LayoutDirectionAuto
                                                                  : Qt::LeftToRight);
    parsed->setDefaultTextOption(option);
    parsed->setPageSize(QSizeF(0, 0));
    parsed->documentLayout();
    parsed->moveToThread(QCoreApplication::instance()->thread());
    return parsed;
}

qint64 RichTextBox::openingCost(qint64 paragraphs, qint64 fileBytes) {
    // Measured on Qt's text document: a paragraph of its own costs about
    // 160 bytes, and every byte of the file (read, then held as text and
    // formats) about three.
    constexpr qint64 perParagraph = 160;
    constexpr qint64 perFileByte = 3;
    return paragraphs * perParagraph + fileBytes * perFileByte;
}

qint64 RichTextBox::paragraphsIn(const QByteArray& rtf) {
    // \par, \row and \cell each end a block; \pard and the like do not.
    qint64 count = 0;
    for (const QByteArray& word :
         {QByteArrayLiteral("\\par"), QByteArrayLiteral("\\row"), QByteArrayLiteral("\\cell")}) {
        const QByteArrayMatcher matcher(word);
        for (qsizetype at = matcher.indexIn(rtf); at >= 0; at = matcher.indexIn(rtf, at + 1)) {
            const qsizetype next = at + word.size();
            if (next >= rtf.size() || !std::isalpha(static_cast<unsigned char>(rtf[next])))
                ++count;
        }
    }
    return count;
}

void RichTextBox::takeDocument(std::unique_ptr<QTextDocument> read) {
    // Copying a large document into the box's own would hold the interface
    // thread for seconds; the box takes the read one instead.
    const QPointer<QTextDocument> earlier = document(); // the first one goes with setDocument
    read->setParent(this);
    read->setUndoRedoEnabled(true); // an opened file starts a new history
    read->setModified(false);
    setDocument(read.release());
    if (earlier && earlier->parent() == this)
        earlier->deleteLater(); // one the box took earlier
    watchDocument();
    LayoutPacer::layOutAhead(document()->lastBlock());
    keepAlignmentsShown();
}

} // namespace platform
