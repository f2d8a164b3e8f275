/*
 * Runs CommonDialog against ScriptedDialogs, which answers from queues instead of showing real
 * dialogs, and checks the DialogOutcome each call returns and what the object keeps afterwards.
 * The outcome test builds one MDI frame holding an owner window and a second tool window, binds
 * the CommonDialog to the owner's client, and may set whileOpen so that a window closes while the
 * dialog is up. The last test reuses one CommonDialog across calls to check that FileName, Color
 * and the font fields change only when a choice is confirmed.
 */
#include "support/scripted.h"
#include "ui/commondialog.h"
#include "ui/mdiframe.h"
#include "ui/toolwindow.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

using namespace platform;

namespace {

// A tool window with an empty form: the owner of the dialogs, or another.
class PlainWindow final : public ToolWindow {
public:
    PlainWindow(QMdiArea* area, const QString& name)
        : ToolWindow(area, {.name = name,
                            .caption = name,
                            .restoredClientTwips = QRect(150, 300, 3000, 1500),
                            .icon = ":/icons/orq.svg"}) {}

protected:
    // An empty form is enough: these tests need only a client widget to own the dialogs and a
    // sub-window to close.
    QWidget* createForm() override { return new QWidget; }
};

} // namespace

class TestCommonDialog : public QObject {
    Q_OBJECT

private slots:
    // Each dialog a form shows, answered or cancelled, while nothing closes,
    // while another window closes, and while its own window closes: then it
    // ends as OwnerClosed whatever the user chose.
    void outcome_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("closed"); // the window closed while it is up
        QTest::addColumn<DialogOutcome>("expected");
        // Seven dialogs, each answered or cancelled, each in three closing cases: 42 rows in all.
        for (const char* dialog :
             {"open", "save", "colour", "font", "confirm", "prompt", "choose"}) {
            for (const bool answered : {true, false}) {
                const DialogOutcome own =
                    answered ? DialogOutcome::Chosen : DialogOutcome::Cancelled;
                const char* answer = answered ? "answered" : "cancelled";
                // An empty closed column means no window closes, so the outcome follows the answer
                // alone.
                QTest::addRow("%s %s", dialog, answer) << dialog << answered << "" << own;
                QTest::addRow("%s %s, another window closed", dialog, answer)
                    << dialog << answered << "other" << own;
                // Closing the owner overrides the answer: Chosen or Cancelled becomes OwnerClosed.
                QTest::addRow("%s %s, its owner closed", dialog, answer)
                    << dialog << answered << "owner" << DialogOutcome::OwnerClosed;
            }
        }
    }

    void outcome() {
        QFETCH(QString, dialog);
        QFETCH(bool, answered);
        QFETCH(QString, closed);
        QFETCH(DialogOutcome, expected);
        MdiFrame frame;
        frame.show();
        PlainWindow owner(frame.mdiArea(), QStringLiteral("Owner"));
        PlainWindow other(frame.mdiArea(), QStringLiteral("Other"));
        other.Show();
        owner.Show();
        ScriptedDialogs dialogs;
        dialogs.openMs = 20;
        // Cancelled rows leave every queue empty, and an empty queue is read as the user
        // cancelling, as the last test also shows for ShowOpen and ShowColor.
        if (answered) {
            dialogs.openAnswers.enqueue(QStringLiteral("/tmp/a.rtf"));
            dialogs.saveAnswers.enqueue(QStringLiteral("/tmp/b.rtf"));
            dialogs.colourAnswers.enqueue(QColor(Qt::red));
            dialogs.fontAnswers.enqueue(QFont(QStringLiteral("Courier")));
            dialogs.confirmAnswers.enqueue(true);
            dialogs.promptAnswers.enqueue(QStringLiteral("3000"));
            dialogs.chooseAnswers.enqueue(1);
        }
        if (!closed.isEmpty()) {
            PlainWindow& window = closed == "owner" ? owner : other;
            // Captured by reference; the script is expected to run it once and clear it, which the
            // check after the call relies on.
            dialogs.whileOpen = [&window] { window.subWindow()->close(); };
        }

        CommonDialog common(dialogs, owner.client());
        // Sentinel start values: prompt must leave 1500 and choose must leave -1 unless an answer
        // was taken.
        QString text = QStringLiteral("1500");
        int taken = -1;
        DialogOutcome outcome = DialogOutcome::Cancelled;
        if (dialog == "open")
            outcome = common.ShowOpen();
        else if (dialog == "save")
            outcome = common.ShowSave();
        else if (dialog == "colour")
            outcome = common.ShowColor();
        else if (dialog == "font")
            outcome = common.ShowFont();
        else if (dialog == "confirm")
            outcome = common.confirm(QStringLiteral("Title"), QStringLiteral("Discard?"));
        else if (dialog == "prompt")
            outcome = common.prompt(QStringLiteral("Title"), QStringLiteral("Width"), &text);
        else
            outcome = common.choose(QStringLiteral("Title"), QStringLiteral("Keep?"),
                                    {QStringLiteral("First"), QStringLiteral("Second")}, &taken);

        // Each row makes exactly one dialog call, whichever closing case applies.
        QCOMPARE(dialogs.calls.size(), 1);
        QVERIFY(!dialogs.whileOpen); // the window closed while the dialog was up
        QCOMPARE(outcome, expected);
        // The owner-closed case is left out here: only its outcome is checked.
        if (dialog == "prompt" && closed != "owner") // what was typed, or what was offered
            QCOMPARE(text, answered ? "3000" : "1500");
        if (dialog == "choose" && closed != "owner") // the answer taken, or none
            QCOMPARE(taken, answered ? 1 : -1);
    }

    // One CommonDialog kept across calls: a cancel must leave each field at the last confirmed
    // value, never reset it.
    void commonDialogKeepsTheLastConfirmedChoice() {
        ScriptedServices env;
        CommonDialog dialog(env.dialogs, nullptr);
        dialog.FileName = QStringLiteral("*.rtf");
        QCOMPARE(dialog.ShowOpen(), DialogOutcome::Cancelled);
        QCOMPARE(dialog.FileName, QStringLiteral("*.rtf"));
        env.dialogs.saveAnswers.enqueue(QStringLiteral("/tmp/a.rtf"));
        QCOMPARE(dialog.ShowSave(), DialogOutcome::Chosen);
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/a.rtf"));
        QCOMPARE(dialog.ShowOpen(), DialogOutcome::Cancelled);
        // The open dialog is offered the file name chosen by the earlier save.
        QCOMPARE(env.dialogs.initialFileNames.last(), QStringLiteral("/tmp/a.rtf"));
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/a.rtf"));

        QCOMPARE(dialog.ShowColor(), DialogOutcome::Cancelled);
        QCOMPARE(dialog.Color, 0u);
        env.dialogs.colourAnswers.enqueue(QColor(255, 0, 0));
        QCOMPARE(dialog.ShowColor(), DialogOutcome::Chosen);
        // QColor(255, 0, 0) is stored with red in the low byte: red FF, green 00, blue 00 give
        // 0x000000FF.
        QCOMPARE(dialog.Color, 0x000000FFu);
        QCOMPARE(dialog.ShowColor(), DialogOutcome::Cancelled);
        QCOMPARE(dialog.Color, 0x000000FFu);

        // FontSize starts at 8 before any font is chosen.
        QCOMPARE(dialog.FontSize, 8.f);
        QFont f(QStringLiteral("Courier"));
        f.setPointSizeF(14);
        env.dialogs.fontAnswers.enqueue(f);
        QCOMPARE(dialog.ShowFont(), DialogOutcome::Chosen);
        QCOMPARE(dialog.FontName, QStringLiteral("Courier"));
        QCOMPARE(dialog.FontSize, 14.f);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TestCommonDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_commondialog.moc"
