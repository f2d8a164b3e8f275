#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;

namespace platform {

class Recovery;

// The modal dialogs and message boxes a window may show. Each returns
// nothing when the user cancels. Tests wire a scripted implementation, so
// no test ever blocks in a modal loop.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual std::optional<QString> openFile(const QString& filter, const QString& fileName) = 0;
    virtual std::optional<QString> saveFile(const QString& filter, const QString& fileName) = 0;
    virtual std::optional<QColor> colour(const QColor& initial) = 0;
    virtual std::optional<QFont> font(const QFont& initial) = 0;
    virtual std::optional<QString> prompt(const QString& title, const QString& prompt,
                                          const QString& defaultText) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
    virtual bool confirm(const QString& title, const QString& question) = 0;
    // Work that would be lost: save it, throw it away, or go back to it.
    enum class Unsaved { Save, Discard, Cancel };
    virtual Unsaved askAboutUnsaved(const QString& title, const QString& question) = 0;
    // A question with answers of its own, the first the default; returns
    // the index of the one taken, nothing when the box is closed.
    virtual std::optional<int> choose(const QString& title, const QString& question,
                                      const QStringList& answers) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // "" when the clipboard holds no text; nothing when the program that
    // holds it does not answer within about a second.
    virtual std::optional<QString> text() = 0;
    virtual void clear() = 0; // every format, for every program
};

// The default printer: lines go onto one pending document, which is
// delivered when the frame unloads.
class Printer {
public:
    virtual ~Printer() = default;
    virtual bool hasDefaultPrinter() = 0;
    virtual void printLine(const QString& text) = 0;
    virtual void endDoc() = 0;
};

// The desktop's own programs for an address: a web page opens in the browser.
class Browser {
public:
    virtual ~Browser() = default;
    virtual bool open(const QUrl& url) = 0; // false when nothing took it
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() = 0; // local date and time, whole seconds
};

struct Services {
    Dialogs& dialogs;
    Clipboard& clipboard;
    Printer& printer;
    Clock& clock;
    Recovery& recovery; // where unsaved work is kept aside
    Browser& browser;
};

} // namespace platform
