#pragma once

// Scripted services: each dialog answers from a queue the test fills, and
// answers "cancel" when the queue is empty. Nothing ever blocks.

#include "platform/services.h"

#include <QDateTime>
#include <QQueue>
#include <QStringList>

#include <optional>

class ScriptedDialogs final : public platform::Dialogs {
public:
    QQueue<std::optional<QString>> openAnswers;
    QQueue<std::optional<QString>> saveAnswers;
    QQueue<std::optional<QColor>> colourAnswers;
    QQueue<std::optional<QFont>> fontAnswers;
    QQueue<std::optional<QString>> promptAnswers;
    QQueue<bool> confirmAnswers;

    QStringList calls;  // "open", "save", "colour", "font", "prompt:<title>|<prompt>|<default>"
    QStringList errors; // "<title>|<text>"
    QStringList initialFileNames;

    std::optional<QString> openFile(const QString&, const QString& fileName) override {
        calls << QStringLiteral("open");
        initialFileNames << fileName;
        return next(openAnswers);
    }
    std::optional<QString> saveFile(const QString&, const QString& fileName) override {
        calls << QStringLiteral("save");
        initialFileNames << fileName;
        return next(saveAnswers);
    }
    std::optional<QColor> colour(const QColor&) override {
        calls << QStringLiteral("colour");
        return next(colourAnswers);
    }
    std::optional<QFont> font(const QFont&) override {
        calls << QStringLiteral("font");
        return next(fontAnswers);
    }
    std::optional<QString> prompt(const QString& title, const QString& prompt,
                                  const QString& defaultText) override {
        calls << QStringLiteral("prompt:%1|%2|%3").arg(title, prompt, defaultText);
        return next(promptAnswers);
    }
    void error(const QString& title, const QString& text) override {
        errors << title + u'|' + text;
    }
    bool confirm(const QString&, const QString&) override {
        calls << QStringLiteral("confirm");
        return confirmAnswers.isEmpty() ? false : confirmAnswers.dequeue();
    }

private:
    template <class T> static std::optional<T> next(QQueue<std::optional<T>>& queue) {
        return queue.isEmpty() ? std::nullopt : queue.dequeue();
    }
};

class ScriptedClipboard final : public platform::Clipboard {
public:
    QString content;
    int reads = 0;
    int clears = 0;
    QString text() override {
        ++reads;
        return content;
    }
    void clear() override {
        ++clears;
        content.clear();
    }
};

class ScriptedPrinter final : public platform::Printer {
public:
    bool present = true;
    QString pending;
    QStringList delivered;
    bool open = false;
    bool hasDefaultPrinter() override { return present; }
    void printLine(const QString& text) override {
        open = true;
        pending += text + u'\n';
    }
    int endDocCalls = 0;
    bool hasPendingDocument() const { return open; }
    void endDoc() override {
        ++endDocCalls;
        if (!open)
            return;
        delivered << pending;
        pending.clear();
        open = false;
    }
};

class ScriptedClock final : public platform::Clock {
public:
    QDateTime time = QDateTime(QDate(2026, 1, 15), QTime(9, 30, 0));
    QDateTime now() override { return time; }
};

// Every scripted service, wired together.
struct ScriptedServices {
    ScriptedDialogs dialogs;
    ScriptedClipboard clipboard;
    ScriptedPrinter printer;
    ScriptedClock clock;
    platform::Services services{dialogs, clipboard, printer, clock};
};
