/*
 * Declares the Qt-backed implementations of the platform service interfaces, one class per
 * service: dialogs, clipboard, printer, browser and clock. Each overrides its base's methods from
 * platform/services.h. Only the dialogs and the printer hold state of their own: the dialogs hold
 * a parent widget for the windows they open, and the printer holds the text it has gathered and
 * whether a document is open.
 */
#pragma once

#include "platform/services.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

namespace platform {

// The real services over Qt's dialogs, clipboard, printer and clock.
class QtDialogs final : public Dialogs {
public:
    // Stores the widget without taking ownership of it.
    void setParent(QWidget* parent) { m_parent = parent; }
    std::optional<QString> openFile(const QString& filter, const QString& fileName) override;
    std::optional<QString> saveFile(const QString& filter, const QString& fileName) override;
    std::optional<QColor> colour(const QColor& initial) override;
    std::optional<QFont> font(const QFont& initial) override;
    std::optional<QString> prompt(const QString& title, const QString& prompt,
                                  const QString& defaultText) override;
    void error(const QString& title, const QString& text) override;
    bool confirm(const QString& title, const QString& question) override;
    Unsaved askAboutUnsaved(const QString& title, const QString& question) override;
    std::optional<int> choose(const QString& title, const QString& question,
                              const QStringList& answers) override;

private:
    // Takes Qt's accept mode, open or save, together with the same filter and name arguments that
    // openFile and saveFile receive.
    std::optional<QString> fileDialog(QFileDialog::AcceptMode mode, const QString& filter,
                                      const QString& fileName);

    // A guarded pointer: it reads as null once the widget it names has been destroyed.
    QPointer<QWidget> m_parent;
};

class QtClipboard final : public Clipboard {
public:
    std::optional<QString> text() override;
    void clear() override;
};

class QtPrinter final : public Printer {
public:
    bool hasDefaultPrinter() override;
    void printLine(const QString& text) override;
    void endDoc() override;

private:
    QString m_document;
    bool m_open = false;
};

class DesktopBrowser final : public Browser {
public:
    bool open(const QUrl& url) override;
};

class SystemClock final : public Clock {
public:
    QDateTime now() override;
};

} // namespace platform
