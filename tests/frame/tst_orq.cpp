/*
 * Tests for the Orq frame, each run on a new frame built over scripted services, so clipboard
 * reads, dialog answers, printing and the clock can be set and counted. startSuite builds the
 * services first, hands them to the frame and hooks every tool window's created signal before
 * startUp, so the Paint window created at start-up lands in creations. visibleWindows and
 * activeWindow read the frame's tool windows back as names in list order. The tests cover
 * start-up, the toolbar, the order in which windows are created, recreation after a close, merging
 * of the menu bar, accessible names, keyboard focus, closing while a dialog is open, and Exit.
 */
#include "clip/clip.h"
#include "frame/orq.h"
#include "notes/notes.h"
#include "paint/paint.h"
#include "support/fixture.h"
#include "support/toolwindows.h"
#include "text/text.h"
#include "timer/timer.h"
#include "ui/keyedtoolbar.h"
#include "ui/richtextbox.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

// Each test gets its own frame through init, and cleanup stops it, so no window, variable or count
// carries over between tests.
class TestOrq : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    // Names of tool windows in the order their created signal fired; tests clear it to record only
    // the creations that follow.
    QStringList creations;

    // The order matters: the frame takes env->services, so env is built first, and the connections
    // come before startUp so the creation made during start-up is recorded.
    void startSuite() {
        env = std::make_unique<ScriptedServices>();
        // Set before the frame starts, so the Clip window's snapshot has text to transfer.
        env->clipboard.content = QStringLiteral("snapshot text");
        frame = std::make_unique<Orq>(env->services);
        creations.clear();
        for (platform::ToolWindow* w : frame->toolWindows())
            connect(w, &platform::ToolWindow::created, this,
                    [this, w] { creations << w->settings().name; });
        // Start-up creates and shows the picture editor alone; the wait keeps tests from acting on
        // a frame that is not yet on screen.
        frame->startUp();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }

    // Names follow the order of toolWindows(); the list is empty when no child is visible.
    QStringList visibleWindows() const {
        QStringList names;
        for (platform::ToolWindow* w : frame->toolWindows())
            if (w->isVisible())
                names << w->settings().name;
        return names;
    }

    // Only windows that exist are compared with the MDI area's active child; the result is empty
    // when none matches.
    QString activeWindow() const {
        for (platform::ToolWindow* w : frame->toolWindows())
            if (w->exists() && frame->mdiArea()->activeSubWindow() == w->subWindow())
                return w->settings().name;
        return {};
    }

private slots:
    // Used instead of the fixture's start, so every test begins with Paint as the only window
    // created.
    void init() { startSuite(); }
    void cleanup() { stop(); }

    void startsWithThePictureEditorAlone() {
        // A maximised child adds its caption in brackets, as MDI frames do.
        QCOMPARE(frame->windowTitle(),
                 QStringLiteral("Tavrin Dovra to Go - [Tavrin Picture Edit]"));
        QVERIFY(frame->windowState() & Qt::WindowMaximized);
        QCOMPARE(creations, QStringList{"Paint"});
        QCOMPARE(visibleWindows(), QStringList{"Paint"});
        QVERIFY(frame->paint().subWindow()->isMaximized());
        QCOMPARE(frame->paint().subWindow()->windowTitle(), QStringLiteral("Tavrin Picture Edit"));
        // The clipboard is read only when the Clip window is created, and start-up does not create
        // it.
        QCOMPARE(env->clipboard.reads, 0); // no snapshot before the first click
        QCOMPARE(menuTitles(), QStringList{"File"});
        QCOMPARE(frame->exitAction()->text(), QStringLiteral("&Exit"));
    }

    // Nine entries are five buttons with a separator between each pair: button i sits at index 2i
    // and its separator at 2i-1, so i=3 (notes) checks index 6 and separator 5. The Timer caption
    // keeps its trailing blank.
    void toolbarEntries() {
        const auto& entries = frame->toolbar()->entries();
        QCOMPARE(entries.size(), 9);
        const QStringList keys{"text", "paint", "clip", "notes", "timer"};
        const QStringList captions{"Scrivo", "PictureEdit", "Clip", "Notes", "Timer "};
        const QStringList tips{"Text Vyl", "Paint Vyl", "", "", ""};
        for (int i = 0; i < 5; ++i) {
            QVERIFY(entries[2 * i].kind == platform::ToolbarEntry::Kind::Button);
            if (i > 0)
                QVERIFY(entries[2 * i - 1].kind == platform::ToolbarEntry::Kind::Separator);
            QToolButton* b = frame->toolbar()->button(keys[i]);
            QVERIFY(b);
            QCOMPARE(b->text(), captions[i]);
            QCOMPARE(b->toolTip(), tips[i]);
            QCOMPARE(b->size(), QSize(58, 52));
            QCOMPARE(b->iconSize(), QSize(32, 32));
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QCOMPARE(b->accessibleName(), captions[i]);
        }
    }

    // The first click creates every window that is missing. Paint already exists, the clicked tool
    // follows it, and the rest come in the order given for each row, e.g. for clip: Paint, Clip,
    // Text, Notes, Timer.
    void firstClick_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("created");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << "text" << QStringList{"Paint", "Text", "Clip", "Notes", "Timer"}
                              << "Text";
        QTest::newRow("paint") << "paint" << QStringList{"Paint", "Text", "Clip", "Notes", "Timer"}
                               << "Paint";
        QTest::newRow("clip") << "clip" << QStringList{"Paint", "Clip", "Text", "Notes", "Timer"}
                              << "Clip";
        QTest::newRow("notes") << "notes" << QStringList{"Paint", "Notes", "Clip", "Text", "Timer"}
                               << "Notes";
        QTest::newRow("timer") << "timer" << QStringList{"Paint", "Timer", "Notes", "Clip", "Text"}
                               << "Timer";
    }

    void firstClick() {
        QFETCH(QString, key);
        QFETCH(QStringList, created);
        QFETCH(QString, shown);

        // A real mouse click on the toolbar button, so the button's own signal path is exercised,
        // not only showTool.
        QTest::mouseClick(frame->toolbar()->button(key), Qt::LeftButton);
        QCOMPARE(creations, created);
        QCOMPARE(visibleWindows(), QStringList{shown});
        QCOMPARE(activeWindow(), shown);
        for (platform::ToolWindow* w : frame->toolWindows())
            QVERIFY(w->exists());
        for (platform::ToolWindow* w : frame->toolWindows())
            if (w->settings().name == shown)
                QVERIFY(w->subWindow()->isMaximized());
        // The load actions ran at creation, hidden or shown.
        QCOMPARE(env->clipboard.reads, 1); // one transfer of the text
        // "[  ]" is what the notes window's load leaves in its date field.
        QCOMPARE(frame->notes().client()->findChild<QLineEdit*>("date")->text(),
                 QStringLiteral("[  ]"));

        // A second click on the same key changes nothing.
        frame->showTool(key);
        QCOMPARE(creations, created);
        QCOMPARE(visibleWindows(), QStringList{shown});
        QCOMPARE(activeWindow(), shown);
        // Calling showTool again must not recreate a window or take a second snapshot.
        QCOMPARE(env->clipboard.reads, 1); // no second snapshot
    }

    // Keys match only exactly as the lowercase toolbar keys: case, a trailing blank or a newline
    // make a key unknown, and so does a caption such as "Timer".
    void unrecognisedKeysDoNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("capitalised") << "Text";
        QTest::newRow("trailing blank") << "paint ";
        QTest::newRow("empty") << "";
        QTest::newRow("newline") << "clip\n";
        QTest::newRow("timer without blank") << "Timer";
    }

    // An unknown key creates nothing, shows nothing new and reads no clipboard.
    void unrecognisedKeysDoNothing() {
        QFETCH(QString, key);
        frame->showTool(key);
        QCOMPARE(creations, QStringList{"Paint"});
        QCOMPARE(visibleWindows(), QStringList{"Paint"});
        QCOMPARE(env->clipboard.reads, 0);
    }

    // Each row closes one window and then shows a tool that may differ from it; the closed window
    // is created again either way, because showTool creates whatever is missing.
    void closedWindowIsCreatedAgain_data() {
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QString>("key");
        QTest::newRow("notes, then timer") << "Notes"
                                           << "timer";
        QTest::newRow("clip, then clip") << "Clip"
                                         << "clip";
        QTest::newRow("paint, then paint") << "Paint"
                                           << "paint";
        QTest::newRow("timer, then text") << "Timer"
                                          << "text";
    }

    void closedWindowIsCreatedAgain() {
        QFETCH(QString, closed);
        QFETCH(QString, key);
        // Showing any tool creates all windows, so every row starts with all five in existence.
        frame->showTool(QStringLiteral("paint"));
        // Values set before the close, to check after recreation that window variables are kept
        // while the controls are rebuilt.
        frame->paint().variables.currentTool = 2;
        frame->paint().variables.lineStartX = 77;
        frame->timer().variables.startTime = env->clock.time;
        platform::ToolWindow* target = nullptr;
        for (platform::ToolWindow* w : frame->toolWindows())
            if (w->settings().name == closed)
                target = w;
        QVERIFY(target);
        // Typed text that recreation must replace with the load value, checked only when Notes is
        // the closed window.
        QLineEdit* oldDate = frame->notes().client()->findChild<QLineEdit*>("date");
        oldDate->setText(QStringLiteral("typed"));
        // The target may be hidden behind Paint; it is shown so the close goes through its own
        // close box.
        target->subWindow()->show();
        closeWithCloseBox(*target);
        QVERIFY(!target->exists());
        // Cleared so that only the recreation is recorded.
        creations.clear();
        const int readsBefore = env->clipboard.reads;

        frame->showTool(key);
        QCOMPARE(creations, QStringList{closed});
        QVERIFY(target->exists());
        if (closed == "Clip")
            QCOMPARE(env->clipboard.reads, readsBefore + 1); // a new snapshot
        if (closed == "Notes")
            QCOMPARE(frame->notes().client()->findChild<QLineEdit*>("date")->text(),
                     QStringLiteral("[  ]"));
        // Window variables outlive the controls.
        QCOMPARE(frame->paint().variables.currentTool, std::uint8_t(2));
        QCOMPARE(frame->paint().variables.lineStartX, 77);
        QCOMPARE(frame->timer().variables.startTime, std::optional<QDateTime>(env->clock.time));
        // Recreating a closed window leaves exactly one child visible.
        QCOMPARE(visibleWindows().size(), 1);
    }

    // The active child's menus replace the frame's own: Text brings File and Edit and the frame's
    // File leaves the bar, while Clip brings none and the frame's File comes back.
    void menuBarFollowsTheActiveChild() {
        frame->showTool(QStringLiteral("text"));
        QCOMPARE(menuTitles(), (QStringList{"File", "Edit"}));
        QVERIFY(!frame->menuBar()->actions().contains(frame->fileMenu()->menuAction()));

        frame->showTool(QStringLiteral("clip"));
        QCOMPARE(menuTitles(), QStringList{"File"});
        QVERIFY(frame->menuBar()->actions().contains(frame->fileMenu()->menuAction()));

        frame->showTool(QStringLiteral("text"));
        QCOMPARE(menuTitles(), (QStringList{"File", "Edit"}));
        // The visible child closed: none is visible, the frame's menu returns.
        closeWithCloseBox(frame->text());
        // After the only visible child is closed, no child is visible and the frame's menu must
        // return.
        QVERIFY(visibleWindows().isEmpty());
        QCOMPARE(menuTitles(), QStringList{"File"});
        QVERIFY(frame->menuBar()->actions().contains(frame->fileMenu()->menuAction()));
    }

    // Walks every client widget of every tool window; unnamed widgets, Qt's own parts, "button:"
    // names and menus are skipped.
    void everyControlHasAnAccessibleName() {
        frame->showTool(QStringLiteral("text")); // creates every window
        int controls = 0;
        for (platform::ToolWindow* w : frame->toolWindows()) {
            for (QWidget* c : w->client()->findChildren<QWidget*>()) {
                const QString name = c->objectName();
                // Named controls come from the layouts; Qt names its own parts "qt_...".
                // Menus are named by their items on the menu bar.
                if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) ||
                    name.startsWith(QLatin1String("button:")) || qobject_cast<QMenu*>(c))
                    continue;
                // The count guards the loop against passing because it found nothing; more than 60
                // named controls are expected.
                ++controls;
                // A label that shows a value is read by its text; its
                // description says what the value is.
                const bool valueLabel =
                    qobject_cast<QLabel*>(c) && !c->accessibleDescription().isEmpty();
                // A label passes without a name only when its description is set, since its text
                // is what is read out.
                QVERIFY2(!c->accessibleName().isEmpty() || valueLabel,
                         qPrintable(w->settings().name + u'.' + name));
            }
        }
        QVERIFY2(controls > 60, qPrintable(QString::number(controls)));
    }

    // Typing goes on where it stopped after a round trip through another
    // tool, whichever way the user switches.
    void switchingBackKeepsTheFocus_data() {
        // Nine rows, three keys times three ways, named e.g. "notes by F6".
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("way");
        for (const char* key : {"text", "notes", "paint"})
            for (const char* way : {"mouse", "press", "F6"})
                QTest::addRow("%s by %s", key, way) << key << way;
    }

    void switchingBackKeepsTheFocus() {
        QFETCH(QString, key);
        QFETCH(QString, way);
        // The frame must be the active window so that focusWidget() is set and key clicks have a
        // target.
        QApplication::setActiveWindow(frame.get());
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        // The F6 way moves focus to the tool switcher, puts it on the wanted button and presses
        // Space, as a keyboard user would.
        const auto switchTo = [&](const QString& to) {
            QToolButton* button = frame->toolbar()->button(to);
            if (way == "mouse") {
                QTest::mouseClick(button, Qt::LeftButton);
            } else if (way == "press") {
                button->click(); // as a screen reader's Press action does
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
                frame->toolbar()->focusButton(to);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            }
            // Posted events are flushed so that focus, restored after the switch, is settled
            // before it is compared.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        };
        switchTo(key);
        platform::ToolWindow* window = nullptr;
        for (platform::ToolWindow* w : frame->toolWindows())
            if (w->settings().name.toLower() == key)
                window = w;
        QVERIFY(window);
        // The user puts the focus on a control of their choice: the second
        // in the tab order, so that moving on by one would show.
        QWidget* first = QApplication::focusWidget();
        QVERIFY(first && window->client()->isAncestorOf(first));
        // The second control in tab order is chosen, so a restore that lands on the first control,
        // or one past it, fails the comparison.
        QWidget* chosen = nextInTabOrder(first);
        QTest::mouseClick(chosen, Qt::LeftButton);
        if (QApplication::focusWidget() != chosen)
            chosen->setFocus(Qt::MouseFocusReason); // a button the click leaves unfocused
        QCOMPARE(QApplication::focusWidget(), chosen);
        // Three round trips through Clip, so focus must survive repeated switching and not only
        // the first one.
        for (int round = 0; round < 3; ++round) {
            switchTo("clip");
            switchTo(key);
            QCOMPARE(QApplication::focusWidget(), chosen);
        }
    }

    // F6 visits the tool switcher, then the picture editor's bar; each way
    // out of that bar goes back into the window, and F6 then reaches the
    // switcher again.
    void noKeyboardTrapInThePictureBar_data() {
        // Key and modifiers are held as ints for the data table; Shift+Tab arrives as Key_Backtab
        // with Shift held.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
        QTest::newRow("F6") << int(Qt::Key_F6) << int(Qt::NoModifier);
    }

    void noKeyboardTrapInThePictureBar() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QApplication::setActiveWindow(frame.get());
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        const auto press = [](int k, int m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), Qt::KeyboardModifiers(m));
            QCoreApplication::processEvents();
        };
        // The picture editor's own bar, used to tell inside the bar from elsewhere in the window.
        const auto paintBar = frame->paint().client()->findChild<QToolBar*>("Toolbar1");
        QVERIFY(paintBar);
        // The first F6 lands in the tool switcher and the second in the picture bar, on its "New
        // Image" button.
        press(Qt::Key_F6);
        QVERIFY(frame->toolbar()->isAncestorOf(QApplication::focusWidget()));
        press(Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("New Image"));
        press(key, modifiers);
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now);
        // The way out must leave the bar and still stay inside the picture editor's client.
        QVERIFY2(frame->paint().client()->isAncestorOf(now) && !paintBar->isAncestorOf(now),
                 qPrintable(now->objectName()));
        // From there, F6 must reach the switcher again, so the cycle is not stuck in the window.
        press(Qt::Key_F6);
        QVERIFY(frame->toolbar()->isAncestorOf(QApplication::focusWidget()));
    }

    // While a handler waits in its dialog, the user closes its window (the
    // close box, File > Exit, or the text editor's Quit, as a screen reader
    // can reach them). The form is gone after the dialog, never before:
    // the handler comes back to it, stops, and does nothing of its work.
    void closedWhileItsDialogIsOpen_data() {
        // Text commands take all three closers and paint commands take two, since Quit belongs to
        // the text editor: 7×3 + 4×2 = 29 rows, named e.g. "paint save, Exit".
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("closer");
        const QList<std::pair<const char*, QStringList>> commands = {
            {"text",
             {"Command2", "Command3", "Command11", "Command12", "mnuOpen", "mnuNew", "mnuQuit"}},
            {"paint", {"cmdColor", "size", "save", "open"}},
        };
        for (const auto& [tool, names] : commands)
            for (const QString& command : names)
                for (const char* closer : {"close box", "Exit", "Quit"})
                    if (qstrcmp(closer, "Quit") != 0 || qstrcmp(tool, "text") == 0)
                        QTest::addRow("%s %s, %s", tool, qPrintable(command), closer)
                            << tool << command << closer;
    }

    void closedWhileItsDialogIsOpen() {
        QFETCH(QString, tool);
        QFETCH(QString, command);
        QFETCH(QString, closer);
        frame->showTool(tool);
        platform::ToolWindow& window =
            tool == "text" ? static_cast<platform::ToolWindow&>(frame->text()) : frame->paint();
        // The guard becomes null once the client widget is deleted, which shows when the form
        // actually goes.
        const QPointer<QWidget> form = window.client();
        // The scratch directory and its files are removed when the test returns.
        QTemporaryDir scratch;
        const QString saved = scratch.filePath("saved.file");
        const QString rtf = scratch.filePath("in.rtf");
        {
            QFile f(rtf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\\rtf1 opened}");
        }
        // Without a change to the document, New, Open and Quit would not ask and no dialog would
        // open.
        if (tool == "text") {
            // Changed, so that New, Open and Quit ask first.
            QTest::keyClicks(frame->text().form()->richTextBox(), "typed");
        }
        // Every dialog says yes with something to work on.
        env->dialogs.openAnswers.enqueue(rtf);
        env->dialogs.saveAnswers.enqueue(saved);
        env->dialogs.colourAnswers.enqueue(QColor(Qt::red));
        env->dialogs.fontAnswers.enqueue(QFont("DejaVu Sans", 20));
        env->dialogs.promptAnswers.enqueue("3000");
        env->dialogs.promptAnswers.enqueue("3000");
        env->dialogs.confirmAnswers.enqueue(true);
        bool closedUnderDialog = false;
        // The scripted dialogs run this while a dialog is still open; the flag proves that the
        // close happened under it.
        env->dialogs.whileOpen = [&] {
            closedUnderDialog = true;
            if (closer == "close box")
                window.subWindow()->close();
            else if (closer == "Exit")
                frame->exitAction()->trigger();
            else
                frame->text().client()->findChild<QAction*>("mnuQuit")->trigger();
            // What the closing posted runs while the dialog is still up.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        };
        // A command is looked up as a menu action, then as a push button, and otherwise given to
        // the picture form's runCommand.
        if (QAction* item = form->findChild<QAction*>(command))
            item->trigger();
        else if (auto* button = form->findChild<QPushButton*>(command))
            button->click();
        else
            frame->paint().form()->runCommand(command);
        QVERIFY(closedUnderDialog); // the dialog was open when the window closed
        QVERIFY(!window.exists());
        // No file at the save path shows that the handler stopped and did none of its work.
        QVERIFY(!QFile::exists(saved));
        // The close deletes the form later; once deleted objects are flushed, the guard must be
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form.isNull());
    }

    // Exit destroys every window and hides the frame; the pending printer line is delivered with a
    // newline added, the document is ended once, and no dialog is asked.
    void exitUnloadsEverythingAndDeliversThePrintout() {
        frame->showTool(QStringLiteral("timer"));
        env->printer.printLine(QStringLiteral("{\\rtf1 pending}"));
        frame->exitAction()->trigger();
        for (platform::ToolWindow* w : frame->toolWindows())
            QVERIFY(!w->exists());
        QVERIFY(!frame->isVisible());
        QCOMPARE(env->printer.delivered, QStringList{"{\\rtf1 pending}\n"});
        QCOMPARE(env->printer.endDocCalls, 1); // the frame ends the document once
        QVERIFY(env->dialogs.calls.isEmpty()); // no question asked
    }
};

// Q_OBJECT in a .cpp needs the moc output included here; QTEST_MAIN supplies main, which runs each
// private slot as a test.
QTEST_MAIN(TestOrq)
#include "tst_orq.moc"
