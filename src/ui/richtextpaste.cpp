// What a paste into the rich text box keeps of formatted markup: its text,
// paragraphs and lists, with the runs' weight, slant, underline and size,
// its nesting bounded.

#include "formats/rtfreader.h"
#include "formats/rtfwriter.h"
#include "ui/richtextbox.h"
#include "ui/windowtask.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace platform {

namespace {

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

bool carriesLocalFiles(const QMimeData* source) {
    if (!source || !source->hasUrls())
        return false;
    const QList<QUrl> urls = source->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

void RichTextBox::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesLocalFiles(event->mimeData()))
        return event->ignore();
    QTextEdit::dragEnterEvent(event);
}

void RichTextBox::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesLocalFiles(event->mimeData()))
        return event->ignore();
    QTextEdit::dragMoveEvent(event);
}

void RichTextBox::dropEvent(QDropEvent* event) {
    if (carriesLocalFiles(event->mimeData()))
        return event->ignore();
    QTextEdit::dropEvent(event);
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

} // namespace platform
