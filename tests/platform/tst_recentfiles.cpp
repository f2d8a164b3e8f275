// The desktop's recently-used list: entries added and brought up to date,
// other programs' entries kept, damage left alone, the length bounded.
#include "platform/recentfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <sys/stat.h>

using namespace platform;

namespace {

// The namespace URIs that readBack matches on; listOf binds the bookmark and mime prefixes to
// these same URIs, so a reader that resolved prefixes differently would find no mime type or
// applications.
const QString Bookmark = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString Mime = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");

// What a reader of the list sees of one entry.
struct Seen {
    // Each field is empty when the entry lacks that attribute or child, so a missing part shows up
    // as a failed comparison against an empty string.
    QString href;
    QString added;
    QString modified;
    QString mimeType;
    QStringList applications; // "name count"
};

// The list read back by the namespaces the format gives, not by prefixes.
QList<Seen> readBack(const QString& path, QString* error = nullptr) {
    QFile file(path);
    // An unreadable or absent list gives an empty list and leaves error untouched, so callers that
    // pass error still see it as it was.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QList<Seen> seen;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        // Bookmark elements carry no namespace in this format, so a bookmark bound to any
        // namespace is not counted as an entry.
        if (xml.name() == QLatin1String("bookmark") && xml.namespaceUri().isEmpty())
            seen.append({a.value(QLatin1String("href")).toString(),
                         a.value(QLatin1String("added")).toString(),
                         a.value(QLatin1String("modified")).toString(),
                         {},
                         {}});
        else if (xml.name() == QLatin1String("mime-type") && xml.namespaceUri() == Mime)
            seen.last().mimeType = a.value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("application") && xml.namespaceUri() == Bookmark)
            seen.last().applications << a.value(QLatin1String("name")).toString() + u' ' +
                                            a.value(QLatin1String("count")).toString();
    }
    // The error string is empty after a clean parse, which is what the first test compares
    // against.
    if (error)
        *error = xml.errorString();
    return seen;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // An empty array on a failed open makes a content comparison fail instead of stopping the
    // test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // True only if the file opened and every byte went out, so a short write fails the QVERIFY at
    // the caller.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An entry as another program writes it, with parts the suite does not use.
const QByteArray Foreign =
    "<bookmark href=\"file:///srv/other%20one.txt\" added=\"2025-01-02T03:04:05.000000Z\" "
    "modified=\"2025-01-02T03:04:05.000000Z\" visited=\"2025-01-02T03:04:05.000000Z\">\n"
    "    <title>Other &amp; one</title>\n"
    "    <info>\n"
    "      <metadata owner=\"http://freedesktop.org\">\n"
    "        <mime:mime-type type=\"text/plain\"/>\n"
    "        <bookmark:groups><bookmark:group>Editors</bookmark:group></bookmark:groups>\n"
    "        <bookmark:applications>\n"
    "          <bookmark:application name=\"Some Editor\" exec=\"&apos;some-editor %u&apos;\" "
    "modified=\"2025-01-02T03:04:05.000000Z\" count=\"3\"/>\n"
    "        </bookmark:applications>\n"
    "      </metadata>\n"
    "    </info>\n"
    "  </bookmark>";

// Wraps the entries in a root that declares both prefixes, as the desktop's own list does, so
// Foreign parses as it would in a real list.
QByteArray listOf(const QByteArray& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xbel version=\"1.0\"\n"
           "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
           "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
           ">\n  " +
           entries + "\n</xbel>\n";
}

} // namespace

class TestRecentFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    // The list directly in the temporary folder, used by tests that first point XDG_DATA_HOME at
    // that folder itself.
    QString list() const { return m_data->filePath(QStringLiteral("recently-used.xbel")); }

private slots:
    void init() {
        // A fresh folder for each test function, removed in cleanup, so no list carries over from
        // one test to the next.
        m_data = std::make_unique<QTemporaryDir>();
        // A data folder not made yet: the list makes it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->filePath(QStringLiteral("share"))));
    }
    void cleanup() { m_data.reset(); }

    // Each row pairs a file name with the href part it should become: a space becomes %20, each
    // accented letter becomes its UTF-8 bytes percent-encoded, and angle brackets are encoded
    // while the ampersand stays as it is.
    void firstEntryMakesTheList_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("document") << "letter.rtf"
                                  << "letter.rtf"
                                  << "application/rtf";
        QTest::newRow("space") << "my letter.rtf"
                               << "my%20letter.rtf"
                               << "application/rtf";
        QTest::newRow("accents") << "été.png"
                                 << "%C3%A9t%C3%A9.png"
                                 << "image/png";
        QTest::newRow("markup") << "a&b<c>.bmp"
                                << "a&b%3Cc%3E.bmp"
                                << "image/bmp";
    }
    void firstEntryMakesTheList() {
        QFETCH(QString, name);
        QFETCH(QString, href);
        QFETCH(QString, mimeType);
        // The 89 milliseconds show up in the list as the six-digit fraction 089000 followed by Z.
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
        const RecentOutcome outcome = rememberRecentFile(QStringLiteral("/srv/docs/") + name, when);
        QCOMPARE(int(outcome.kind), int(RecentOutcome::Kind::Recorded));
        const QString path = m_data->filePath(QStringLiteral("share/recently-used.xbel"));
        // Confirms that the list's path follows XDG_DATA_HOME, down to the share folder that did
        // not exist before.
        QCOMPARE(recentFilesPath(), path);
        QString error;
        const QList<Seen> seen = readBack(path, &error);
        QCOMPARE(error, QString());
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].href, QStringLiteral("file:///srv/docs/") + href);
        QCOMPARE(seen[0].mimeType, mimeType);
        QCOMPARE(seen[0].added, QStringLiteral("2026-03-04T05:06:07.089000Z"));
        QCOMPARE(seen[0].modified, seen[0].added);
        // After a first use the entry names a single application, with a count of 1.
        QCOMPARE(seen[0].applications, QStringList{"Tavrin Dovra to Go 1"});
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600)); // what the user opened is the user's
    }

    void otherEntriesStayAsWritten() {
        QVERIFY(write(list(), listOf(Foreign)));
        // Pointed at the folder holding the list written just before, so the call finds that list
        // and does not start a new one.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        QCOMPARE(int(rememberRecentFile(QStringLiteral("/srv/a.rtf")).kind),
                 int(RecentOutcome::Kind::Recorded));
        const QByteArray after = contentOf(list());
        // The other program's entry must still be there byte for byte, including the title, groups
        // and visited time that the reader ignores.
        QVERIFY2(after.contains(Foreign), after.constData());
        const QList<Seen> seen = readBack(list());
        QCOMPARE(seen.size(), 2);
        // The existing entry keeps its place, and the new one goes after it.
        QCOMPARE(seen[0].href, QStringLiteral("file:///srv/other%20one.txt"));
        QCOMPARE(seen[1].href, QStringLiteral("file:///srv/a.rtf"));
    }

    void aFileUsedAgainCountsOnce() {
        // The same file, known to another program too: one entry, both
        // programs in it, the first use kept.
        QByteArray shared = Foreign;
        // Points the other program's entry at the file the test then uses twice.
        shared.replace("file:///srv/other%20one.txt", "file:///srv/a.rtf");
        QVERIFY(write(list(), listOf(shared)));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        const QDateTime first(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        (void)rememberRecentFile(QStringLiteral("/srv/a.rtf"), first);
        (void)rememberRecentFile(QStringLiteral("/srv/a.rtf"), first.addDays(1));
        const QList<Seen> seen = readBack(list());
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].added, QStringLiteral("2025-01-02T03:04:05.000000Z"));
        // Modified takes the time of the later call, one day after the first, while added keeps
        // the other program's value.
        QCOMPARE(seen[0].modified, QStringLiteral("2026-01-02T00:00:00.000000Z"));
        QCOMPARE(seen[0].mimeType, QStringLiteral("text/plain")); // as the first program saw it
        // The other program's count stays at 3; this program appears once, with 2 for its two
        // uses.
        QCOMPARE(seen[0].applications, (QStringList{"Some Editor 3", "Tavrin Dovra to Go 2"}));
    }

    void damagedListIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("damaged");
        // Damage comes in four forms: a list cut off after 300 bytes, a different root element,
        // binary bytes, and two documents back to back.
        QTest::newRow("cut short") << listOf(Foreign).left(300);
        QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?><html></html>\n");
        // The length is given because the bytes start with a NUL, which would otherwise end the
        // array at once.
        QTest::newRow("not XML") << QByteArray("\x00\x01garbage\xff", 11);
        QTest::newRow("two roots") << listOf(Foreign) + listOf(Foreign);
    }
    void damagedListIsLeftAlone() {
        QFETCH(QByteArray, damaged);
        QVERIFY(write(list(), damaged));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        QCOMPARE(int(rememberRecentFile(QStringLiteral("/srv/a.rtf")).kind),
                 int(RecentOutcome::Kind::LeftDamaged));
        // A damaged list is reported, not rewritten: its bytes stay exactly as they were.
        QCOMPARE(contentOf(list()), damaged);
    }

    void lengthIsBounded() {
        // A full list, its times out of order: the one used longest ago goes.
        QByteArray entries;
        const QDateTime base(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
        for (int i = 0; i < MaxRecentFiles; ++i) {
            // Because 7919 is prime, each i gives a different minute as long as MaxRecentFiles is
            // not a multiple of 7919, so the entries cover every minute from 0 up once, in
            // scrambled order.
            const int minutes = (i * 7919) % MaxRecentFiles; // every value once
            const QByteArray when = base.addSecs(60 * minutes).toString(Qt::ISODate).toLatin1();
            entries += "<bookmark href=\"file:///srv/f" + QByteArray::number(minutes) +
                       "\" added=\"" + when + "\" modified=\"" + when + "\" visited=\"" + when +
                       "\"/>\n";
        }
        QVERIFY(write(list(), listOf(entries)));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        (void)rememberRecentFile(QStringLiteral("/srv/new.rtf"), base.addYears(1));
        const QList<Seen> seen = readBack(list());
        // Adding one entry to a full list keeps the length at the limit, so exactly one entry had
        // to go.
        QCOMPARE(seen.size(), MaxRecentFiles);
        QStringList hrefs;
        for (const Seen& s : seen)
            hrefs << s.href;
        // f0 has the earliest time, base plus zero minutes, so it goes; f1, the next earliest,
        // stays.
        QVERIFY(!hrefs.contains(QStringLiteral("file:///srv/f0")));
        QVERIFY(hrefs.contains(QStringLiteral("file:///srv/f1")));
        QCOMPARE(hrefs.last(), QStringLiteral("file:///srv/new.rtf"));
    }
};

// Runs the suite with only a core application, with no window system.
QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
