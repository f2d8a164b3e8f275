#include "platform/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace platform {

namespace {

bool install(const QString& catalogue, const QString& folder) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(catalogue, folder))
        return false;
    QCoreApplication::installTranslator(translator.release());
    return true;
}

} // namespace

QLocale::Language speakLanguageOf(const QLocale& locale) {
    for (const QString& name : locale.uiLanguages()) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::English || language == QLocale::C)
            return QLocale::English;
        const QString code = QLocale::languageToCode(language);
        if (!install(QStringLiteral("tavrin_") + code, QStringLiteral(":/i18n")))
            continue;
        // Qt's dialogs in the same language; without Qt's catalogue they
        // stay English, and the suite's own words are translated still.
        install(QStringLiteral("qtbase_") + code,
                QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        return language;
    }
    return QLocale::English;
}

} // namespace platform
