#pragma once

#include <QLocale>

namespace platform {

// Puts the suite, and Qt's own dialogs, into the first of the locale's
// languages that the suite speaks: its catalogues built into the binary
// (":/i18n/tavrin_<language>.qm") and Qt's own from Qt's translations
// folder ("qtbase_<language>.qm"). English, the language of the source,
// stays where it comes first and wherever no catalogue is found. The system
// locale follows LC_ALL, LC_MESSAGES, LANG and LANGUAGE as the desktop sets
// them; the translators live as long as the application. Returns the
// language the suite now speaks.
QLocale::Language speakLanguageOf(const QLocale& locale = QLocale::system());

} // namespace platform
