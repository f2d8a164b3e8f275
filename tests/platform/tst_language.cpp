#include "platform/language.h"
#include "support/catalogue.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

// The language the suite speaks for a locale: its own catalogue and Qt's
// for German and French, whatever the territory, and English, untranslated,
// for English, the C locale and languages it has no catalogue for.
class tst_Language : public QObject {
    Q_OBJECT

private slots:
    void speaksTheLocalesLanguage_data();
    void speaksTheLocalesLanguage();
    void cleanup();
};

void tst_Language::cleanup() {
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void tst_Language::speaksTheLocalesLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QLocale::Language>("spoken");
    QTest::addColumn<QString>("catalogue"); // empty: the source's English
    QTest::addColumn<QString>("qtCancel");  // Qt's dialog buttons
    QTest::newRow("German") << "de_DE" << QLocale::German << "tavrin_de.ts"
                            << "Abbrechen";
    QTest::newRow("Austrian German") << "de_AT" << QLocale::German << "tavrin_de.ts"
                                     << "Abbrechen";
    QTest::newRow("French") << "fr_FR" << QLocale::French << "tavrin_fr.ts"
                            << "Annuler";
    QTest::newRow("Canadian French") << "fr_CA" << QLocale::French << "tavrin_fr.ts"
                                     << "Annuler";
    QTest::newRow("English") << "en_GB" << QLocale::English << ""
                             << "Cancel";
    QTest::newRow("C") << "C" << QLocale::English << ""
                       << "Cancel";
    // Qt speaks Spanish, the suite does not: the dialogs stay English too.
    QTest::newRow("Spanish") << "es_ES" << QLocale::English << ""
                             << "Cancel";
}

void tst_Language::speaksTheLocalesLanguage() {
    QFETCH(QString, locale);
    QFETCH(QLocale::Language, spoken);
    QFETCH(QString, catalogue);
    QFETCH(QString, qtCancel);
    QCOMPARE(platform::speakLanguageOf(QLocale(locale)), spoken);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtCancel);

    // Every message of the catalogue reads as the catalogue says; without
    // one, as its source.
    const QList<CatalogueMessage> messages =
        readCatalogue(QStringLiteral(TAVRIN_TRANSLATIONS_DIR "/") +
                      (catalogue.isEmpty() ? QStringLiteral("tavrin_de.ts") : catalogue));
    QVERIFY(!messages.isEmpty());
    for (const CatalogueMessage& m : messages) {
        const QString expected = catalogue.isEmpty() ? m.source : m.translation;
        QCOMPARE(QCoreApplication::translate(m.context.toUtf8().constData(),
                                             m.source.toUtf8().constData()),
                 expected);
    }
}

QTEST_GUILESS_MAIN(tst_Language)
#include "tst_language.moc"
