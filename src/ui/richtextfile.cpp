// The rich text box's documents as RTF files: read on a worker after
// weighing what they will take in memory, written whole or not at all.

#include "formats/rtfkept.h"
#include "formats/rtfpicture.h"
#include "formats/rtfreader.h"
#include "formats/rtfwriter.h"
#include "platform/files.h"
#include "ui/layoutpacer.h"
#include "ui/richtextbox.h"
#include "ui/richtextshared.h"

#include <QByteArrayMatcher>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTextBlock>

#include <algorithm>

namespace platform {

using richtext::AlignmentsShown;
using richtext::freeMemory;
using richtext::holdsRightToLeft;
using richtext::showsAlignment;

std::optional<qint64> richtext::freeMemory() {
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
