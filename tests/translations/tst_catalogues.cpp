#include "support/catalogue.h"

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// The German and French catalogues against the tree: lupdate, run over
// src/ as the update target runs it, finds no string a catalogue lacks,
// and every translation is finished, keeps its source's placeholders and
// gives each captioned control of a window its own accelerator.
class tst_Catalogues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyStringIsTranslated_data();
    void everyStringIsTranslated();
    void lupdateFindsNothingMissing_data();
    void lupdateFindsNothingMissing();
    void placeholdersAreKept_data();
    void placeholdersAreKept();
    void acceleratorsAreSensible_data();
    void acceleratorsAreSensible();

private:
    void catalogueRows();
    QList<CatalogueMessage> m_tree; // what lupdate finds in src/
};

namespace {

const QStringList catalogues = {QStringLiteral("tavrin_de.ts"), QStringLiteral("tavrin_fr.ts")};

QString cataloguePath(const QString& name) {
    return QStringLiteral(TAVRIN_TRANSLATIONS_DIR "/") + name;
}

// The messages in use: lupdate keeps a string the tree no longer has as
// "vanished" (or "obsolete") until the update drops it.
QList<CatalogueMessage> inUse(const QList<CatalogueMessage>& messages) {
    QList<CatalogueMessage> used;
    for (const CatalogueMessage& m : messages)
        if (m.type != u"vanished" && m.type != u"obsolete")
            used.append(m);
    return used;
}

QString key(const CatalogueMessage& m) {
    return m.context + QStringLiteral(" | ") + m.source;
}

QSet<QString> keys(const QList<CatalogueMessage>& messages) {
    QSet<QString> set;
    for (const CatalogueMessage& m : messages)
        set.insert(key(m));
    return set;
}

QStringList sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// "%1", "%2"... as a sorted list, repeats counted.
QStringList placeholders(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("%[0-9]+"));
    QStringList found;
    for (const QRegularExpressionMatch& match : marker.globalMatch(text))
        found.append(match.captured());
    found.sort();
    return found;
}

// The accelerators of a caption: each "&" before a character that is not
// another "&" ("&&" shows one ampersand).
QList<QChar> accelerators(const QString& caption) {
    QList<QChar> found;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            found.append(caption[i + 1].toLower());
        ++i;
    }
    return found;
}

} // namespace

void tst_Catalogues::initTestCase() {
    // lupdate over the tree, into a fresh catalogue of its own.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString probe = scratch.filePath(QStringLiteral("probe.ts"));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(TAVRIN_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral(TAVRIN_SOURCE_DIR "/src"), QStringLiteral("-ts"), probe});
    QVERIFY2(lupdate.waitForFinished(120'000), qPrintable(lupdate.errorString()));
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             lupdate.readAll().constData());
    QString error;
    m_tree = readCatalogue(probe, &error);
    QVERIFY2(!m_tree.isEmpty(), qPrintable(QStringLiteral("lupdate found nothing: ") + error));
}

void tst_Catalogues::catalogueRows() {
    QTest::addColumn<QString>("catalogue");
    for (const QString& name : catalogues)
        QTest::newRow(qPrintable(name)) << name;
}

void tst_Catalogues::everyStringIsTranslated_data() {
    catalogueRows();
}

void tst_Catalogues::everyStringIsTranslated() {
    QFETCH(QString, catalogue);
    QString error;
    const QList<CatalogueMessage> messages = inUse(readCatalogue(cataloguePath(catalogue), &error));
    QVERIFY2(!messages.isEmpty(), qPrintable(error));
    QStringList untranslated;
    for (const CatalogueMessage& m : messages)
        if (m.type == u"unfinished" || m.translation.trimmed().isEmpty())
            untranslated.append(key(m));
    QVERIFY2(untranslated.isEmpty(), qPrintable(QStringLiteral("not translated:\n  ") +
                                                untranslated.join(QStringLiteral("\n  "))));
}

void tst_Catalogues::lupdateFindsNothingMissing_data() {
    catalogueRows();
}

void tst_Catalogues::lupdateFindsNothingMissing() {
    QFETCH(QString, catalogue);
    const QSet<QString> held = keys(inUse(readCatalogue(cataloguePath(catalogue))));
    const QSet<QString> found = keys(m_tree);
    // A string the tree has and the catalogue lacks shows untranslated; one
    // the catalogue holds for nothing means the update was not run.
    const QStringList missing = sorted(found - held);
    const QStringList stale = sorted(held - found);
    QVERIFY2(
        missing.isEmpty() && stale.isEmpty(),
        qPrintable(
            QStringLiteral("run the update_translations target and translate.\n"
                           "missing from the catalogue:\n  %1\nno longer in src/:\n  %2")
                .arg(missing.join(QStringLiteral("\n  ")), stale.join(QStringLiteral("\n  ")))));
}

void tst_Catalogues::placeholdersAreKept_data() {
    catalogueRows();
}

void tst_Catalogues::placeholdersAreKept() {
    QFETCH(QString, catalogue);
    QStringList wrong;
    for (const CatalogueMessage& m : inUse(readCatalogue(cataloguePath(catalogue))))
        if (placeholders(m.translation) != placeholders(m.source))
            wrong.append(key(m) + QStringLiteral(" -> ") + m.translation);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

void tst_Catalogues::acceleratorsAreSensible_data() {
    catalogueRows();
}

void tst_Catalogues::acceleratorsAreSensible() {
    QFETCH(QString, catalogue);
    // A context is one window (or the frame), so its accelerators share
    // one Alt key space.
    QHash<QString, QHash<QChar, QString>> taken;
    QStringList wrong;
    for (const CatalogueMessage& m : inUse(readCatalogue(cataloguePath(catalogue)))) {
        const QList<QChar> wanted = accelerators(m.source);
        const QList<QChar> given = accelerators(m.translation);
        if (wanted.size() != given.size()) {
            wrong.append(QStringLiteral("%1 -> %2: %3 accelerator(s) for %4")
                             .arg(key(m), m.translation)
                             .arg(given.size())
                             .arg(wanted.size()));
            continue;
        }
        for (const QChar letter : given) {
            if (!letter.isLetterOrNumber())
                wrong.append(QStringLiteral("%1 -> %2: the accelerator is no letter")
                                 .arg(key(m), m.translation));
            const QString other = taken[m.context].value(letter);
            if (!other.isEmpty() && other != m.translation)
                wrong.append(QStringLiteral("%1 -> %2: Alt+%3 is also %4")
                                 .arg(key(m), m.translation, letter, other));
            taken[m.context].insert(letter, m.translation);
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_Catalogues)
#include "tst_catalogues.moc"
