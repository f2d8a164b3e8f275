#pragma once

// Scripted services: each dialog answers from a queue the test fills, and
// answers "cancel" when the queue is empty. Nothing blocks on a person, but
// each dialog runs a modal event loop before it answers, as a modal dialog
// does: what is already queued runs meanwhile, and `whileOpen` lets a test
// act on the rest of the suite while the dialog is up.

#include "kept/recovery.h"
#include "platform/modal.h"
#include "platform/services.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QQueue>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class ScriptedDialogs final : public platform::Dialogs {
public:
    QQueue<std::optional<QString>> openAnswers;
    QQueue<std::optional<QString>> saveAnswers;
    QQueue<std::optional<QColor>> colourAnswers;
    QQueue<std::optional<QFont>> fontAnswers;
    QQueue<std::optional<QString>> promptAnswers;
    QQueue<bool> confirmAnswers;
    QQueue<Unsaved> unsavedAnswers; // Cancel when empty
    QQueue<std::optional<int>> chooseAnswers;

    // "open", "save", "colour", "font", "prompt:<title>|<prompt>|<default>", "unsaved:<question>",
    // "confirm", "choose:<question>|<answers, joined by |>"
    QStringList calls;
    QStringList errors; // "<title>|<text>"
    QStringList initialFileNames;
    QStringList filters; // of the file dialogs, in order

    // How long each dialog stays open after what is queued has run. None
    // by default, so tests wait on events rather than on the clock; a test
    // that needs a person's pause (a timer firing under the dialog) sets it.
    int openMs = 0;
    // Done once while the next dialog is open, as a person (or a screen
    // reader) may do with the rest of the suite meanwhile.
    std::function<void()> whileOpen;
    // Each dialog a window of its own that takes the keys, and the suite's
    // window active again only a moment after it closes, as a window
    // manager does.
    bool takesFocus = false;

    std::optional<QString> openFile(const QString& filter, const QString& fileName) override {
        calls << QStringLiteral("open");
        initialFileNames << fileName;
        filters << filter;
        holdOpen();
        return next(openAnswers);
    }
    std::optional<QString> saveFile(const QString& filter, const QString& fileName) override {
        calls << QStringLiteral("save");
        initialFileNames << fileName;
        filters << filter;
        holdOpen();
        return next(saveAnswers);
    }
    std::optional<QColor> colour(const QColor&) override {
        calls << QStringLiteral("colour");
        holdOpen();
        return next(colourAnswers);
    }
    std::optional<QFont> font(const QFont&) override {
        calls << QStringLiteral("font");
        holdOpen();
        return next(fontAnswers);
    }
    std::optional<QString> prompt(const QString& title, const QString& prompt,
                                  const QString& defaultText) override {
        calls << QStringLiteral("prompt:%1|%2|%3").arg(title, prompt, defaultText);
        holdOpen();
        return next(promptAnswers);
    }
    void error(const QString& title, const QString& text) override {
        errors << title + u'|' + text;
        holdOpen();
    }
    bool confirm(const QString&, const QString&) override {
        calls << QStringLiteral("confirm");
        holdOpen();
        return confirmAnswers.isEmpty() ? false : confirmAnswers.dequeue();
    }
    Unsaved askAboutUnsaved(const QString&, const QString& question) override {
        calls << QStringLiteral("unsaved:") + question;
        holdOpen();
        return unsavedAnswers.isEmpty() ? Unsaved::Cancel : unsavedAnswers.dequeue();
    }
    std::optional<int> choose(const QString&, const QString& question,
                              const QStringList& answers) override {
        calls << QStringLiteral("choose:%1|%2").arg(question, answers.join(u'|'));
        holdOpen();
        return next(chooseAnswers);
    }

private:
    void holdOpen() {
        const platform::ModalScope modal;
        std::unique_ptr<QDialog> shown;
        const QPointer<QWidget> active = QApplication::activeWindow();
        if (takesFocus) {
            shown = std::make_unique<QDialog>();
            auto* box = new QLineEdit(shown.get());
            shown->show();
            shown->activateWindow();
            box->setFocus();
        }
        const auto close = qScopeGuard([&] {
            if (!shown)
                return;
            shown.reset();
            if (active)
                QTimer::singleShot(20, active, [active] { active->activateWindow(); });
        });
        QEventLoop loop;
        // Zero-time timers fire in the order they were set: the test's act
        // comes before the quit.
        if (whileOpen)
            QTimer::singleShot(0, &loop, std::exchange(whileOpen, {}));
        QTimer::singleShot(openMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    template <class T> static std::optional<T> next(QQueue<std::optional<T>>& queue) {
        return queue.isEmpty() ? std::nullopt : queue.dequeue();
    }
};

class ScriptedClipboard final : public platform::Clipboard {
public:
    QString content;
    bool ownerAnswers = true;
    int reads = 0;
    int clears = 0;
    std::optional<QString> text() override {
        ++reads;
        return ownerAnswers ? std::optional(content) : std::nullopt;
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

// Opens nothing: notes what it was asked to open.
class ScriptedBrowser final : public platform::Browser {
public:
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
};

class ScriptedClock final : public platform::Clock {
public:
    QDateTime time = QDateTime(QDate(2026, 1, 15), QTime(9, 30, 0));
    QDateTime now() override { return time; }
};

// Every scripted service, wired together.
struct ScriptedServices {
    ScriptedServices()
        : ScriptedServices(QString()) {}
    // Unsaved work kept under `recoveryRoot` (a full or read-only disk).
    explicit ScriptedServices(const QString& recoveryRoot)
        : recovery(recoveryRoot.isEmpty() ? stateHome.filePath(QStringLiteral("recovery"))
                                          : recoveryRoot) {}

    ScriptedDialogs dialogs;
    ScriptedClipboard clipboard;
    ScriptedPrinter printer;
    ScriptedClock clock;
    // Unsaved work is kept in a folder of the test's own.
    QTemporaryDir stateHome;
    platform::Recovery recovery;
    ScriptedBrowser browser;
    platform::Services services{dialogs, clipboard, printer, clock, recovery, browser};
};
