/*
 * Tests the timer tool window through its controls. Each test sets the environment's clock to a
 * fixed instant with press, clicks Start or End, and then reads the start, end and elapsed labels.
 * init and cleanup wrap every test function, and every data row, in start("timer") and stop().
 * main pins the process time zone before the application exists, so the daylight-saving rows cross
 * real zone transitions. The static formatSpan is also checked on its own, apart from any window.
 */
#include "frame/orq.h"
#include "support/fixture.h"
#include "support/require.h"
#include "support/toolwindows.h"
#include "timer/timer.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <memory>

#include <time.h>

namespace {

// The text carries no zone, so it is read as local time, which main sets to Europe/Berlin. Text
// that does not match the pattern gives an invalid QDateTime.
QDateTime at(const QString& text) {
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

class TestTimer : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    QString label(const char* name) const { return control<QLabel>(frame->timer(), name)->text(); }
    QPushButton* button(const char* name) const {
        return control<QPushButton>(frame->timer(), name);
    }
    // The clock is set before the click, so the form records exactly this instant. If the text
    // does not parse, QVERIFY2 records the failure and returns from press before the click.
    void press(const char* name, const QString& time) {
        env->clock.time = at(time);
        QVERIFY2(env->clock.time.isValid(), qPrintable(time));
        QTest::mouseClick(button(name), Qt::LeftButton);
    }

private slots:
    void init() { start("timer"); }
    void cleanup() { stop(); }

    void layout() {
        // The '&' in each caption marks its accelerator, and that is why the shortcuts checked
        // next are Alt+S and Alt+E.
        QCOMPARE(button("cmdStart")->text(), QStringLiteral("&StartTiming"));
        QCOMPARE(button("cmdEnd")->text(), QStringLiteral("&End Timing"));
        QCOMPARE(button("cmdStart")->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
        QCOMPARE(button("cmdEnd")->shortcut(), QKeySequence(QStringLiteral("Alt+E")));
        for (const char* name : {"lblStart", "lblEnd", "lblElapsed"}) {
            auto* l = frame->timer().client()->findChild<QLabel*>(name);
            QVERIFY(l->text().isEmpty());
            QCOMPARE(l->frameShape(), QFrame::Box);
        }
        // Focus order: the frame box, then End, then Start.
        QWidget* box = frame->timer().client()->findChild<QWidget*>("Picture1");
        QCOMPARE(nextInTabOrder(box), button("cmdEnd"));
        QCOMPARE(nextInTabOrder(button("cmdEnd")), button("cmdStart"));
    }

    // Each row is one Start/End pair. The expected elapsed text drops whole days, so "25 h 3 min"
    // is 90180 s, less 86400, which gives 3780 s, or 01:03:00. "Across midnight" is 10 s before
    // midnight plus 10 s after it, so 00:00:20.
    void spans_data() {
        QTest::addColumn<QString>("start"); // "" for no start
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("startLabel");
        QTest::addColumn<QString>("endLabel");
        QTest::addColumn<QString>("elapsed");
        QTest::newRow("same second") << "2026-03-01 10:00:00"
                                     << "2026-03-01 10:00:00"
                                     << "10:00:00"
                                     << "10:00:00"
                                     << "00:00:00";
        QTest::newRow("ten seconds") << "2026-03-01 10:00:00"
                                     << "2026-03-01 10:00:10"
                                     << "10:00:00"
                                     << "10:00:10"
                                     << "00:00:10";
        QTest::newRow("across midnight") << "2026-03-01 23:59:50"
                                         << "2026-03-02 00:00:10"
                                         << "23:59:50"
                                         << "00:00:10"
                                         << "00:00:20";
        QTest::newRow("25 h 3 min") << "2026-03-01 08:00:00"
                                    << "2026-03-02 09:03:00"
                                    << "08:00:00"
                                    << "09:03:00"
                                    << "01:03:00";
        QTest::newRow("afternoon, 24-hour clock") << "2026-03-01 13:05:09"
                                                  << "2026-03-01 15:06:10"
                                                  << "13:05:09"
                                                  << "15:06:10"
                                                  << "02:01:01";
        // With no Start click, End still fills the elapsed label, and the row expects the same
        // text as the end label.
        QTest::newRow("no start") << ""
                                  << "2026-03-01 14:15:16"
                                  << ""
                                  << "14:15:16"
                                  << "14:15:16";
        // The elapsed time is the real time between the two instants, not the
        // difference of the clock readings, so a change of daylight-saving
        // time in between adds or takes away nothing. Europe/Berlin goes
        // from 02:00 to 03:00 on 2026-03-29 (01:30 to 03:30 is one real
        // hour) and from 03:00 back to 02:00 on 2026-10-25 (three hours).
        QTest::newRow("daylight saving starts") << "2026-03-29 01:30:00"
                                                << "2026-03-29 03:30:00"
                                                << "01:30:00"
                                                << "03:30:00"
                                                << "01:00:00";
        QTest::newRow("daylight saving ends") << "2026-10-25 01:30:00"
                                              << "2026-10-25 03:30:00"
                                              << "01:30:00"
                                              << "03:30:00"
                                              << "03:00:00";
        // An end instant earlier than the start gives a negative span, shown with a leading minus.
        QTest::newRow("clock set back") << "2026-03-01 10:00:10"
                                        << "2026-03-01 10:00:00"
                                        << "10:00:10"
                                        << "10:00:00"
                                        << "-00:00:10";
    }

    void spans() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, startLabel);
        QFETCH(QString, endLabel);
        QFETCH(QString, elapsed);
        // main sets the zone; only a machine without its data lacks it.
        if (QTimeZone::systemTimeZoneId() != "Europe/Berlin" && QTest::currentDataTag() &&
            QByteArray(QTest::currentDataTag()).startsWith("daylight"))
            SKIP_UNLESS_REQUIRED("no data for the zone Europe/Berlin (tzdata)");
        // The labels are checked between the two clicks only when a Start click happened. In that
        // case Start alone must leave End and Elapsed empty.
        if (!start.isEmpty()) {
            press("cmdStart", start);
            QCOMPARE(label("lblStart"), startLabel);
            QVERIFY(label("lblEnd").isEmpty());
            QVERIFY(label("lblElapsed").isEmpty());
        }
        // End is pressed in every row, and then all three labels are compared.
        press("cmdEnd", end);
        QCOMPARE(label("lblStart"), startLabel);
        QCOMPARE(label("lblEnd"), endLabel);
        QCOMPARE(label("lblElapsed"), elapsed);
    }

    // A second End measures again from the first start, here 15 s and not 10 s. A new Start then
    // clears the earlier end and elapsed labels.
    void endTwiceMeasuresFromTheSameStart() {
        press("cmdStart", "2026-05-05 12:00:00");
        press("cmdEnd", "2026-05-05 12:00:05");
        press("cmdEnd", "2026-05-05 12:00:15");
        QCOMPARE(label("lblStart"), QStringLiteral("12:00:00"));
        QCOMPARE(label("lblEnd"), QStringLiteral("12:00:15"));
        QCOMPARE(label("lblElapsed"), QStringLiteral("00:00:15"));
        press("cmdStart", "2026-05-05 12:01:00");
        QCOMPARE(label("lblStart"), QStringLiteral("12:01:00"));
        QVERIFY(label("lblEnd").isEmpty());
        QVERIFY(label("lblElapsed").isEmpty());
    }

    // Closing with the close box and reopening the tool leaves the start label empty. The start
    // instant is kept, though: End at 12:02:03 measures 00:02:03 from the 12:00:00 start.
    void variablesSurviveClosing() {
        press("cmdStart", "2026-05-05 12:00:00");
        closeWithCloseBox(frame->timer());
        frame->showTool(QStringLiteral("timer"));
        QVERIFY(label("lblStart").isEmpty());
        press("cmdEnd", "2026-05-05 12:02:03");
        QVERIFY(label("lblStart").isEmpty());
        QCOMPARE(label("lblElapsed"), QStringLiteral("00:02:03"));
    }

    void formatSpan_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        // 86399 s is one second short of a day, so it shows in full. 86400 s, one whole day, wraps
        // to 00:00:00.
        QTest::newRow("last second of a day") << qint64(86399) << "23:59:59";
        QTest::newRow("a whole day dropped") << qint64(86400) << "00:00:00";
        // -3661 is -(3600 + 60 + 1), so the sign is shown once in front of all three fields.
        QTest::newRow("negative") << qint64(-3661) << "-01:01:01";
    }
    void formatSpan() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(TimerForm::formatSpan(seconds), text);
    }
};

int main(int argc, char* argv[]) {
    // The daylight-saving cases need a zone that has daylight saving.
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library take the new TZ value. It runs before QApplication is built, so
    // the local time that at() uses is already Berlin time.
    tzset();
    QApplication app(argc, argv);
    // The test object is created after the application, because its slots create widgets.
    TestTimer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_timer.moc"
