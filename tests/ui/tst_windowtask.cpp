// Long work on a worker: the form's controls wait, a panel with Cancel
// shows after a moment, Cancel and Escape drop the result, and a form that
// goes away takes its task along.
#include "ui/progresspanel.h"
#include "ui/windowtask.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QThreadPool>

using platform::ProgressPanel;
using platform::WindowTask;

namespace {

// Work that runs until it is cancelled or told to end, reporting progress.
struct Slow {
    std::atomic<bool> end{false};
    void operator()(WindowTask::Progress& progress) const {
        progress.total = 100;
        for (int i = 0; !progress.cancelled && !end; ++i) {
            progress.done = i % 100;
            QThread::msleep(5);
        }
    }
};

} // namespace

class TestWindowTask : public QObject {
    Q_OBJECT

private slots:
    void finishesInOrderAndReleasesTheControls() {
        QWidget form;
        auto* edit = new QLineEdit(&form);
        form.show();
        auto slow = std::make_shared<Slow>();
        QStringList events;
        QVERIFY(WindowTask::start(
            &form, "Opening", [slow](WindowTask::Progress& p) { (*slow)(p); },
            [&] { events << "finished"; }, [&] { events << "cancelled"; }));
        QVERIFY(!edit->isEnabled()); // the window's commands wait
        QVERIFY(!WindowTask::start(
            &form, "Again", [](WindowTask::Progress&) {}, [] {}));
        // The panel appears after a moment, with progress and Cancel.
        auto* panel = form.findChild<ProgressPanel*>();
        QVERIFY(panel && !panel->isVisible());
        QTRY_VERIFY(panel->isVisible());
        QTRY_VERIFY(panel->findChild<QProgressBar*>()->maximum() > 0);
        slow->end = true;
        QTRY_COMPARE(events, QStringList{"finished"});
        QVERIFY(edit->isEnabled());
        QVERIFY(!WindowTask::isRunning(&form));
    }

    void cancelAndEscapeDropTheResult_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelAndEscapeDropTheResult() {
        QFETCH(bool, escape);
        QWidget form;
        auto* edit = new QLineEdit(&form);
        form.show();
        QStringList events;
        WindowTask::start(
            &form, "Opening", [](WindowTask::Progress& p) { Slow{}(p); },
            [&] { events << "finished"; }, [&] { events << "cancelled"; });
        auto* panel = form.findChild<ProgressPanel*>();
        QTRY_VERIFY(panel->isVisible());
        if (escape)
            QTest::keyClick(panel->findChild<QPushButton*>("Cancel"), Qt::Key_Escape);
        else
            QTest::mouseClick(panel->findChild<QPushButton*>("Cancel"), Qt::LeftButton);
        QCOMPARE(events, QStringList{"cancelled"});
        QVERIFY(edit->isEnabled());
        QTest::qWait(100); // the worker stops; nothing more arrives
        QCOMPARE(events, QStringList{"cancelled"});
    }

    void cancelAfterTheWorkEndedStillDropsTheResult() {
        // The worker has ended and its report waits in the queue when the
        // user cancels: the result must not arrive after all.
        QWidget form;
        form.show();
        QStringList events;
        WindowTask::start(
            &form, "Opening", [](WindowTask::Progress&) {}, [&] { events << "finished"; },
            [&] { events << "cancelled"; });
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        form.findChild<WindowTask*>()->cancel();
        QTest::qWait(50);
        QCOMPARE(events, QStringList{"cancelled"});
    }

    // Cancel while a save's worker writes waits for the worker's word: it
    // may have put the file in place already, and then the save is done.
    void saveCancelWaitsForTheWorkersWord_data() {
        QTest::addColumn<bool>("workerStops");
        QTest::newRow("the worker stops") << true;
        QTest::newRow("the file was in place already") << false;
    }
    void saveCancelWaitsForTheWorkersWord() {
        QFETCH(bool, workerStops);
        QWidget form;
        form.show();
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto written = std::make_shared<std::atomic<bool>>(false);
        QStringList events;
        QVERIFY(WindowTask::startSave(
            &form, "Saving", {},
            [=](WindowTask::Progress& p) {
                while (!*release)
                    QThread::msleep(2);
                *written = !(workerStops && p.cancelled);
            },
            [&] { events << (*written ? "saved" : "not saved"); }, [&] { events << "cancelled"; }));
        auto* panel = form.findChild<ProgressPanel*>();
        form.findChild<WindowTask*>()->cancel();
        QTest::qWait(50);
        QCOMPARE(events, QStringList());
        QVERIFY(WindowTask::isSaving(&form));
        QVERIFY(!panel->findChild<QPushButton*>("Cancel")->isEnabled());
        *release = true;
        QTRY_COMPARE(events, QStringList{workerStops ? "not saved" : "saved"});
        QVERIFY(!WindowTask::isRunning(&form));
    }

    void aFormThatGoesTakesItsTaskAlong() {
        auto* form = new QWidget;
        form->show();
        bool called = false;
        WindowTask::start(
            form, "Opening",
            [](WindowTask::Progress& p) {
                QThread::msleep(100);
                Slow{}(p);
            },
            [&] { called = true; }, [&] { called = true; });
        delete form;
        QTest::qWait(300);
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestWindowTask)
#include "tst_windowtask.moc"
