/*
 * Checks a ToolWindow's life in an MdiFrame and how the frame's menu bar follows it. ProbeWindow
 * counts Load calls, writes loaded into its edit and keeps the edit behind a QPointer, so the test
 * can tell a kept form from a rebuilt one and can see the form deleted. createOrHide creates the
 * form hidden and loads it, and Show reuses it. The close box destroys the form while the
 * ProbeWindow object and its plain fields survive, so the next Show builds and loads again.
 */
#include "support/toolwindows.h"
#include "ui/layout.h"
#include "ui/mdiframe.h"
#include "ui/toolwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <array>

using namespace platform;

namespace {

// A tool window whose load action and controls the test can watch.
class ProbeWindow final : public ToolWindow {
public:
    ProbeWindow(QMdiArea* area, bool withMenus)
        : ToolWindow(area, {.name = "Probe",
                            .caption = "Probe Window",
                            .restoredClientTwips = QRect(150, 300, 3000, 1500),
                            .icon = ":/icons/orq.svg"})
        , m_withMenus(withMenus) {}
    int loads = 0;
    int variable = 0;
    // The QPointer becomes null once the form deletes the edit, which the lifecycle test relies
    // on.
    QPointer<QLineEdit> edit; // lives in the form
    QList<QMenu*> menus() const override {
        // The menu is parented to the form, so it goes with the form and the list then comes back
        // empty.
        return m_menu ? QList<QMenu*>{m_menu.data()} : QList<QMenu*>{};
    }

protected:
    QWidget* createForm() override {
        static const std::array<Control, 1> rows = {{{.name = "edit",
                                                      .kind = Kind::TextBox,
                                                      .left = 15,
                                                      .top = 15,
                                                      .width = 1500,
                                                      .height = 300}}};
        auto* form = new QWidget;
        // Fetched again on every creation, since a rebuilt form holds a new edit.
        edit = buildLayout(form, rows).get<QLineEdit>("edit");
        if (m_withMenus)
            m_menu = new QMenu(QStringLiteral("Probe"), form);
        return form;
    }
    void Load() override {
        ++loads;
        // A fixed text, so a form that kept typed text can be told apart from one loaded again.
        edit->setText(QStringLiteral("loaded"));
    }

private:
    bool m_withMenus;
    QPointer<QMenu> m_menu;
};

} // namespace

class TestToolWindow : public QObject {
    Q_OBJECT

private slots:
    void toolWindowLifecycle() {
        MdiFrame frame;
        frame.show();
        ProbeWindow probe(frame.mdiArea(), false);
        QVERIFY(!probe.exists());

        probe.createOrHide(); // created hidden, load action run
        QVERIFY(probe.exists());
        QVERIFY(!probe.isVisible());
        QCOMPARE(probe.loads, 1);
        QCOMPARE(probe.edit->text(), QStringLiteral("loaded"));

        probe.edit->setText(QStringLiteral("typed"));
        probe.Show(); // shown, maximised, active; contents kept
        QVERIFY(probe.isVisible());
        QVERIFY(probe.subWindow()->isMaximized());
        QCOMPARE(frame.mdiArea()->activeSubWindow(), probe.subWindow());
        QCOMPARE(probe.loads, 1);
        QCOMPARE(probe.edit->text(), QStringLiteral("typed"));

        probe.variable = 42;
        probe.subWindow()->close(); // the close box
        QVERIFY(!probe.exists());
        // The close only posts the deletion; flushing deferred deletes and other posted events
        // lets the QPointer clear.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!probe.edit); // the form and its controls are gone

        probe.Show(); // created anew from the layout
        QCOMPARE(probe.loads, 2);
        QCOMPARE(probe.edit->text(), QStringLiteral("loaded"));
        // A field of ProbeWindow itself, not of the form, outlives the close.
        QCOMPARE(probe.variable, 42);
        QCOMPARE(probe.subWindow()->windowTitle(), QStringLiteral("Probe Window"));
    }

    void childMenusReplaceTheFramesMenus() {
        MdiFrame frame;
        QMenu* fileMenu = new QMenu(QStringLiteral("File"), &frame);
        frame.setFrameMenus({fileMenu});
        frame.show();
        ProbeWindow plain(frame.mdiArea(), false);
        ProbeWindow withMenus(frame.mdiArea(), true);
        const auto titles = [&] {
            QStringList t;
            for (QAction* a : frame.menuBar()->actions())
                t << a->text();
            return t;
        };
        QCOMPARE(titles(), QStringList{"File"});
        withMenus.Show();
        QCOMPARE(titles(), QStringList{"Probe"});
        plain.Show();
        // Hiding the window with menus while one without menus is shown brings back the frame's
        // own File menu.
        withMenus.createOrHide();
        QCOMPARE(titles(), QStringList{"File"});
        withMenus.Show();
        plain.createOrHide();
        QCOMPARE(titles(), QStringList{"Probe"});
        // Closing the window whose menus were showing restores the frame's own menus.
        closeWithCloseBox(withMenus);
        QCOMPARE(titles(), QStringList{"File"});
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestToolWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_toolwindow.moc"
