// Keys by habit: an Alt, Ctrl or Meta combination types nothing into any
// text box of the suite, whether or not an access key took it; AltGr still
// types; a disabled button does not answer its access key.
#include "frame/orq.h"
#include "notes/notes.h"
#include "platform/qtservices.h"
#include "support/fixture.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <optional>

class TestCommandKeys : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> home;

    QString notesPath() const { return home->filePath(QStringLiteral("Orq Notes.txt")); }

    // The box the row names, in view and with the focus.
    QWidget* box(const QString& which) {
        struct Place {
            const char* tool;
            const char* control;
        };
        const QHash<QString, Place> places = {{"date", {"notes", "date"}},
                                              {"note", {"notes", "text"}},
                                              {"clip", {"clip", "txtText"}},
                                              {"document", {"text", "RichTextBox1"}}};
        const Place place = places.value(which);
        frame->showTool(QString::fromLatin1(place.tool));
        platform::ToolWindow* window = nullptr;
        for (platform::ToolWindow* w : frame->toolWindows())
            if (w->isVisible())
                window = w;
        QWidget* w = window ? control(*window, QString::fromLatin1(place.control)) : nullptr;
        if (w)
            w->setFocus();
        return w;
    }

    static QString textOf(const QWidget* w) {
        if (const auto* line = qobject_cast<const QLineEdit*>(w))
            return line->text();
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
            return plain->toPlainText();
        return qobject_cast<const QTextEdit*>(w)->toPlainText();
    }

    // Types "x" and then the key into the real prompt dialog, and answers
    // it: what the prompt gives back.
    std::optional<QString> typeIntoPrompt(Qt::Key key, Qt::KeyboardModifiers modifiers,
                                          const QString& text) {
        platform::QtDialogs dialogs;
        dialogs.setParent(frame.get());
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            auto* edit = dialog->findChild<QLineEdit*>();
            QTest::keyClicks(edit, QStringLiteral("x"));
            QTest::sendKeyEvent(QTest::Click, edit, key, text, modifiers);
            dialog->accept();
        });
        poll.start(10);
        return dialogs.prompt(QStringLiteral("Size"), QStringLiteral("Width"), QString());
    }

private slots:
    void init() {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toLocal8Bit());
        start();
        QApplication::setActiveWindow(frame.get());
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    }
    void cleanup() {
        stop();
        home.reset();
    }

    void combinationsTypeNothing_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text"); // what the keyboard layout gives the key
        QTest::addColumn<QString>("typed");

        struct Combination {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            QString text;
            QString typed;
        };
        const QList<Combination> combinations = {
            {"plain q", Qt::Key_Q, Qt::NoModifier, "q", "q"},
            {"Alt+Q", Qt::Key_Q, Qt::AltModifier, "q", ""},
            {"Alt+Shift+Q", Qt::Key_Q, Qt::AltModifier | Qt::ShiftModifier, "Q", ""},
            {"Alt+1", Qt::Key_1, Qt::AltModifier, "1", ""},
            {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, "\x11", ""},
            {"Ctrl+Alt+J", Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, "j", ""},
            // A tab's control character, which a multi-line box would take.
            {"Ctrl+Alt+I", Qt::Key_I, Qt::ControlModifier | Qt::AltModifier, "\t", ""},
            {"Meta+Q", Qt::Key_Q, Qt::MetaModifier, "q", ""},
            // AltGr as its own modifier, and as X11 gives it: no modifier,
            // only the third character.
            {"AltGr+Q", Qt::Key_At, Qt::GroupSwitchModifier, "@", "@"},
            {"AltGr+E, no modifier said", Qt::Key_unknown, Qt::NoModifier,
             QString::fromUtf8("\u20AC"), QString::fromUtf8("\u20AC")},
        };
        for (const char* where : {"date", "note", "clip", "document", "prompt"})
            for (const Combination& c : combinations)
                QTest::addRow("%s, %s", where, c.name) << QString::fromLatin1(where) << int(c.key)
                                                       << int(c.modifiers) << c.text << c.typed;
    }
    void combinationsTypeNothing() {
        QFETCH(QString, where);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        const auto k = Qt::Key(key);
        const auto m = Qt::KeyboardModifiers(modifiers);
        if (where == "prompt") {
            QCOMPARE(typeIntoPrompt(k, m, text), std::optional<QString>(u'x' + typed));
            return;
        }
        QWidget* w = box(where);
        QVERIFY(w);
        const QString before = textOf(w);
        QTest::keyClicks(w, QStringLiteral("x"));
        QTest::sendKeyEvent(QTest::Click, w, k, text, m);
        QCOMPARE(textOf(w), before + u'x' + typed);

        // What the notes boxes held is what their entry writes.
        if (where == "date" || where == "note") {
            QTest::mouseClick(control<QPushButton>(frame->notes(), "Entry"), Qt::LeftButton);
            const QString date = control<QLineEdit>(frame->notes(), "date")->text();
            const QString note = control<QPlainTextEdit>(frame->notes(), "text")->toPlainText();
            QCOMPARE(date + note, QStringLiteral("[  ]x") + typed);
            QCOMPARE(contents(notesPath()), (date + "\r\n" + note + "\r\n\r\n").toUtf8());
        }
    }

    // Typed "hello", Alt+A adds the entry and greys the button; pressed
    // again, it neither types nor adds. Alt+D in the date box wraps the
    // date once and types nothing.
    void accessKeysOfEnabledButtonsOnly() {
        QPlainTextEdit* note = qobject_cast<QPlainTextEdit*>(box("note"));
        QVERIFY(note);
        QPushButton* entry = control<QPushButton>(frame->notes(), "Entry");
        QTest::keyClicks(note, QStringLiteral("hello"));
        QTest::keyClick(note, Qt::Key_A, Qt::AltModifier);
        // An access key presses its button as a click does, a moment later.
        const QByteArray one = "[  ]\r\nhello\r\n\r\n";
        QTRY_COMPARE(contents(notesPath()), one);
        QVERIFY(!entry->isEnabled());
        for (int press = 0; press < 2; ++press) {
            QTest::keyClick(note, Qt::Key_A, Qt::AltModifier);
            QTest::qWait(300);
        }
        QCOMPARE(note->toPlainText(), QStringLiteral("hello"));
        QVERIFY(!entry->isEnabled());
        QCOMPARE(contents(notesPath()), one);

        QLineEdit* date = qobject_cast<QLineEdit*>(box("date"));
        QTest::keyClick(date, Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(date->text(), QStringLiteral("[ [  ] ]"));
        QTest::qWait(300);
        QCOMPARE(date->text(), QStringLiteral("[ [  ] ]"));
        QVERIFY(!entry->isEnabled());
    }
};

QTEST_MAIN(TestCommandKeys)
#include "tst_commandkeys.moc"
