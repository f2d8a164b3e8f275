// Records opened and saved files in the desktop's recently-used list.
#include "platform/recentfiles.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace platform {

namespace {

// The two namespace URIs that rootStart always declares under the prefixes bookmark and mime.
// readDetails matches application and mime-type elements against them.
const QString BookmarkNs = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString MimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString AppName = QStringLiteral("Tavrin Dovra to Go");
// Written as the exec attribute of the suite's own application record, both when the record is new
// and when it is refreshed.
const QString AppExec = QStringLiteral("'tavrin %u'");

// One application's record within an entry.
struct Application {
    QString name;
    QString exec;
    QString modified;
    // The use count. When written out it is raised to at least 1.
    qint64 count = 0;
};

// An entry of the list as it stands in the file: its text, kept byte for
// byte, and what deciding its fate needs.
struct Entry {
    QString raw;
    QString href;
    // Taken from the entry's modified attribute, or from added where modified does not parse.
    // Trimming the list ranks entries by it.
    QDateTime modified;
    // Read for the suite's own file only, whose entry is written anew.
    QString added;
    QString mimeType;
    QList<Application> applications;
};

// Only bookmark elements directly under the root become entries. The root's namespace declarations
// are kept so the rewritten root can declare them again.
struct List {
    QXmlStreamNamespaceDeclarations namespaces; // of the root, kept
    QList<Entry> entries;
};

// Always UTC, with the milliseconds followed by three literal zeros to give six fractional digits:
// 5.123 seconds becomes "05.123000Z".
QString stamp(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz000Z"));
}

// Tries ISO with milliseconds first, then plain ISO. If neither parses, the result is an invalid
// QDateTime, which the callers check with isValid.
QDateTime readStamp(const QString& text) {
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate);
    return when;
}

// The details of one entry, read from its own text.
void readDetails(Entry& entry, const QString& prefixes) {
    // The entry's text alone has no namespace declarations, so it is wrapped in the root's start
    // tag and a closing tag to let the bookmark: and mime: prefixes resolve.
    QXmlStreamReader xml(prefixes + entry.raw + QStringLiteral("</xbel>"));
    while (xml.readNextStartElement() || !xml.atEnd()) {
        // Only start elements are looked at, at any depth inside the entry.
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        // The entry's first-use time, copied as raw text so it is written back unchanged.
        if (xml.name() == QLatin1String("bookmark"))
            entry.added = attributes.value(QLatin1String("added")).toString();
        else if (xml.name() == QLatin1String("mime-type") && xml.namespaceUri() == MimeNs)
            entry.mimeType = attributes.value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("application") && xml.namespaceUri() == BookmarkNs)
            entry.applications.append({attributes.value(QLatin1String("name")).toString(),
                                       attributes.value(QLatin1String("exec")).toString(),
                                       attributes.value(QLatin1String("modified")).toString(),
                                       attributes.value(QLatin1String("count")).toLongLong()});
    }
}

// toHtmlEscaped covers &, <, > and the double quote; the apostrophe is added so the result is also
// fit for a single-quoted attribute.
QString escaped(const QString& value) {
    QString out = value.toHtmlEscaped();
    return out.replace(u'\'', QLatin1String("&apos;"));
}

QString rootStart(const QXmlStreamNamespaceDeclarations& kept) {
    QString start = QStringLiteral("<xbel version=\"1.0\"\n      xmlns:bookmark=\"%1\"\n"
                                   "      xmlns:mime=\"%2\"")
                        .arg(BookmarkNs, MimeNs);
    // Declarations from the file are kept, except any for bookmark and mime, which were already
    // declared above; declaring them twice would make the root ill-formed.
    for (const QXmlStreamNamespaceDeclaration& ns : kept) {
        if (ns.prefix() == QLatin1String("bookmark") || ns.prefix() == QLatin1String("mime"))
            continue;
        start +=
            ns.prefix().isEmpty()
                ? QStringLiteral("\n      xmlns=\"%1\"").arg(escaped(ns.namespaceUri().toString()))
                : QStringLiteral("\n      xmlns:%1=\"%2\"")
                      .arg(ns.prefix().toString(), escaped(ns.namespaceUri().toString()));
    }
    return start + u'>';
}

// The list as the file holds it; false where it is no list we can read
// whole: then nothing is written over it.
bool readList(const QByteArray& bytes, List* list) {
    // A missing, empty or whitespace-only file counts as an empty list that may be written.
    if (bytes.trimmed().isEmpty())
        return true; // no list yet
    const QString text = QString::fromUtf8(bytes);
    QXmlStreamReader xml(text);
    // The depth of the current element: 1 is the root, 2 its children.
    int depth = 0;
    qint64 entryStart = -1;
    bool rootSeen = false;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 1) {
                // A document whose root is not xbel is refused, so it is never overwritten.
                if (xml.name() != QLatin1String("xbel"))
                    return false;
                rootSeen = true;
                list->namespaces = xml.namespaceDeclarations();
            } else if (depth == 2 && xml.name() == QLatin1String("bookmark")) {
                // The reader stands past the start tag, which holds no '<'
                // of its own: the tag begins at the last one.
                entryStart = text.lastIndexOf(u'<', xml.characterOffset() - 1);
                entry = {};
                entry.href = xml.attributes().value(QLatin1String("href")).toString();
                const auto attributes = xml.attributes();
                entry.modified = readStamp(attributes.value(QLatin1String("modified")).toString());
                // If neither attribute parses, modified stays invalid.
                if (!entry.modified.isValid())
                    entry.modified = readStamp(attributes.value(QLatin1String("added")).toString());
            }
        } else if (xml.isEndElement()) {
            // Only the end tag that closes an open bookmark entry at depth 2 is acted on; other
            // children of the root are passed over.
            if (depth == 2 && entryStart >= 0) {
                // The offset normally stands just past the end tag's '>'. For example, for
                // "<bookmark ...>...</bookmark>" starting at 40 and ending with '>' at 120, end is
                // 121 and raw is text.mid(40, 81).
                qsizetype end = xml.characterOffset();
                if (end < 1 || end > text.size() || text.at(end - 1) != u'>')
                    end = text.lastIndexOf(u'>', end - 1) + 1; // the reader looked ahead
                entry.raw = text.mid(entryStart, end - entryStart);
                list->entries.append(entry);
                entryStart = -1;
            }
            --depth;
        }
    }
    // Any parse error, or a document with no root element at all, refuses the whole list.
    return !xml.hasError() && rootSeen;
}

// Makes the list's file, the user's alone, where there is none yet.
FileError makePrivate(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return {.cause = FileError::Cause::System, .code = EACCES};
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        return {.cause = FileError::Cause::System, .code = errno};
    return {};
}

} // namespace

QString recentFilesPath() {
    // The variable is used only when it holds an absolute path. An unset, empty or relative value
    // falls back to the home directory: a value of "data" gives ~/.local/share/recently-used.xbel.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/recently-used.xbel");
}

// Reads the list, drops any entry for the same file while taking over its details, appends a
// freshly written entry, trims the list, and writes the whole list back.
RecentOutcome rememberRecentFile(const QString& path, const QDateTime& when) {
    const QString listPath = recentFilesPath();
    QByteArray bytes;
    QFile file(listPath);
    if (file.exists()) {
        // A file that exists but cannot be opened is not written over.
        if (!file.open(QIODevice::ReadOnly))
            return {.kind = RecentOutcome::Kind::NotWritten,
                    .error = {.cause = FileError::Cause::System, .code = EACCES}};
        bytes = file.readAll();
        file.close();
    }
    List list;
    // A list that cannot be read whole is left untouched.
    if (!readList(bytes, &list))
        return {.kind = RecentOutcome::Kind::LeftDamaged};

    // The percent-encoded file URL. Entries are matched to it by exact string equality, so another
    // encoding of the same path is not found.
    const QString href = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    const QString now = stamp(when);
    Entry ours;
    ours.href = href;
    ours.modified = when;
    ours.added = now;
    // The MIME type guessed from the file is used only when no earlier entry supplies one.
    ours.mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    const auto same = std::find_if(list.entries.begin(), list.entries.end(),
                                   [&](const Entry& e) { return e.href == href; });
    if (same != list.entries.end()) {
        // Its other applications and first use stay; ours counts once more.
        readDetails(*same, rootStart(list.namespaces));
        if (!same->added.isEmpty())
            ours.added = same->added;
        if (!same->mimeType.isEmpty())
            ours.mimeType = same->mimeType;
        ours.applications = same->applications;
        // The old entry is removed, and the new one is appended at the end, so the most recent
        // entry is always last.
        list.entries.erase(same);
    }
    // The suite's record is found by name. An existing record keeps its count, raised by one, and
    // has its time and exec refreshed.
    const auto app = std::find_if(ours.applications.begin(), ours.applications.end(),
                                  [](const Application& a) { return a.name == AppName; });
    if (app != ours.applications.end()) {
        app->count += 1;
        app->modified = now;
        app->exec = AppExec;
    } else {
        ours.applications.append({AppName, AppExec, now, 1});
    }

    QString entry;
    QXmlStreamWriter xml(&entry);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("bookmark"));
    xml.writeAttribute(QStringLiteral("href"), href);
    xml.writeAttribute(QStringLiteral("added"), ours.added);
    xml.writeAttribute(QStringLiteral("modified"), now);
    xml.writeAttribute(QStringLiteral("visited"), now);
    xml.writeStartElement(QStringLiteral("info"));
    xml.writeStartElement(QStringLiteral("metadata"));
    xml.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    // The prefixed names are written literally. They resolve against the declarations that
    // rootStart puts on the root.
    xml.writeEmptyElement(QStringLiteral("mime:mime-type"));
    xml.writeAttribute(QStringLiteral("type"), ours.mimeType);
    xml.writeStartElement(QStringLiteral("bookmark:applications"));
    for (const Application& a : std::as_const(ours.applications)) {
        xml.writeEmptyElement(QStringLiteral("bookmark:application"));
        xml.writeAttribute(QStringLiteral("name"), a.name);
        xml.writeAttribute(QStringLiteral("exec"), a.exec);
        xml.writeAttribute(QStringLiteral("modified"), a.modified);
        xml.writeAttribute(QStringLiteral("count"), QString::number(std::max<qint64>(a.count, 1)));
    }
    xml.writeEndElement(); // applications
    xml.writeEndElement(); // metadata
    xml.writeEndElement(); // info
    xml.writeEndElement(); // bookmark
    ours.raw = entry.trimmed();
    list.entries.append(ours);

    // Bounded: the entries used longest ago go first, the earlier in the
    // file among equals; ours, just used, stays.
    if (list.entries.size() > MaxRecentFiles) {
        QList<qsizetype> order;
        // The last index, our own entry, is left out of the ranking so it can never be removed.
        for (qsizetype i = 0; i + 1 < list.entries.size(); ++i)
            order.append(i);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return list.entries[a].modified < list.entries[b].modified;
        });
        order.resize(list.entries.size() - MaxRecentFiles);
        // Removing from the highest index down keeps the indices still to be removed valid.
        std::sort(order.begin(), order.end(), std::greater<>());
        for (const qsizetype i : std::as_const(order))
            list.entries.removeAt(i);
    }

    // The file is rebuilt from the kept root declarations and each entry's raw text, each entry
    // indented by two spaces.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                  rootStart(list.namespaces) + u'\n';
    for (const Entry& e : std::as_const(list.entries))
        out += QStringLiteral("  ") + e.raw + u'\n';
    out += QStringLiteral("</xbel>\n");

    // Creates the file with private permissions first, so that when replaceFile runs, a file
    // already stands there.
    if (const FileError made = makePrivate(listPath); made.failed())
        return {.kind = RecentOutcome::Kind::NotWritten, .error = made};
    if (const FileError written = replaceFile(listPath, out.toUtf8()); written.failed())
        return {.kind = RecentOutcome::Kind::NotWritten, .error = written};
    return {};
}

} // namespace platform
