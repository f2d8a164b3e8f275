#include "formats/rtfreader.h"
#include "formats/rtfwriter.h"
#include "frame/orq.h"
#include "paint/paint.h"
#include "support/fixture.h"
#include "support/memory.h"
#include "support/require.h"
#include "support/toolwindows.h"
#include "text/text.h"
#include "ui/progresspanel.h"
#include "ui/richtextbox.h"
#include "ui/windowtask.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QWindow>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include <cmath>
#include <memory>

using platform::RichTextBox;

namespace {

// Selections over "alpha beta gamma": empty at 6, the word "beta", and
// "beta gamma" where only "beta" carries the attribute first.
enum class Sel { Empty, Word, Half };

} // namespace

Q_DECLARE_METATYPE(Sel)

class TestText : public QObject, public SuiteFixture {
    Q_OBJECT

private:
    Text& text() const { return frame->text(); }
    RichTextBox* box() const { return text().form()->richTextBox(); }

    void select(int from, int to) {
        QTextCursor c = box()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        box()->setTextCursor(c);
    }
    void typeDocument(const QString& s) {
        box()->setFocus();
        QTest::keyClicks(box(), s);
    }
    void press(const char* name) { click(text(), name); }
    QTextCharFormat formatAt(int position) const {
        QTextCursor c(box()->document());
        c.setPosition(position + 1); // the format of the character before
        return c.charFormat();
    }
    QString rtf() const { return QString::fromLatin1(box()->toRtf()); }
    QPushButton* rowButton(const QString& name) const {
        return text().client()->findChild<QPushButton*>(name);
    }
    bool shownPressed(const QString& name) const { return rowButton(name)->isChecked(); }
    // What a screen reader hears of the state buttons: push buttons, checked
    // as they show.
    void checkHeardAsShown() const {
        for (const char* name :
             {"Command4", "Command5", "Command13", "Command6", "Command7", "Command8"}) {
            QPushButton* shown = rowButton(name);
            QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(shown);
            QVERIFY(heard);
            QCOMPARE(heard->role(), QAccessible::Button);
            QVERIFY(heard->state().checkable);
            QVERIFY2(heard->state().checked == shown->isChecked(), name);
        }
    }
    void keepFocusInTheWindow() {
        QApplication::setActiveWindow(frame.get());
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        box()->setFocus();
    }
    // "alpha BETA gamma" with BETA carrying a character attribute, or three
    // paragraphs "alpha", "BETA", "gamma" with BETA aligned as `aligned`
    // and the others as `other`: BETA is at 6 to 10 either way.
    void writeMarkedDocument(const QString& attribute, Qt::Alignment aligned, Qt::Alignment other) {
        QTextCursor c(box()->document());
        if (!attribute.isEmpty()) {
            c.insertText(QStringLiteral("alpha "));
            QTextCharFormat marked;
            if (attribute == "bold")
                marked.setFontWeight(QFont::Bold);
            else if (attribute == "italic")
                marked.setFontItalic(true);
            else
                marked.setFontUnderline(true);
            c.insertText(QStringLiteral("BETA"), marked);
            c.insertText(QStringLiteral(" gamma"), QTextCharFormat());
            return;
        }
        QTextBlockFormat first;
        first.setAlignment(other);
        c.setBlockFormat(first);
        c.insertText(QStringLiteral("alpha"));
        QTextBlockFormat middle;
        middle.setAlignment(aligned);
        c.insertBlock(middle);
        c.insertText(QStringLiteral("BETA"));
        c.insertBlock(first);
        c.insertText(QStringLiteral("gamma"));
    }

    // Opens an RTF file through File > Open, as a person does.
    void open(const QString& path) {
        env->dialogs.openAnswers.enqueue(path);
        text().client()->findChild<QAction*>("mnuOpen")->trigger();
        waitForLoad(text());
    }
    // A document from elsewhere: a picture, a table of two rows, a link and
    // a list, as a word processor writes them.
    QString writeDocumentFromElsewhere(const QByteArray& more = {}) {
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(QColor(30, 120, 200));
        QPainter(&picture).fillRect(4, 4, 8, 8, Qt::yellow);
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        picture.save(&out, "PNG");
        return writeFile(
            "elsewhere.rtf",
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + more +
                "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}"
                "{\\levelnumbers\\'01;}}\\listid5}}{\\*\\listoverridetable{\\listoverride"
                "\\listid5\\ls1}}"
                "\\pard Logo {\\pict\\pngblip\\picwgoal360\\pichgoal240 " +
                png.toHex() +
                "}\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl A1\\cell B1\\cell\\row"
                "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A2\\cell B2\\cell\\row"
                "\\pard See {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}"
                "{\\fldrslt the site}} now.\\par"
                "\\pard\\ls1 one\\par\\pard\\ls1 two\\par\\pard The end.\\par}");
    }
    QTextTable* table() const {
        return qobject_cast<QTextTable*>(box()->document()->rootFrame()->childFrames().value(0));
    }
    // Where the link's text is on the page.
    QPoint linkPoint() const {
        const int at = box()->toPlainText().indexOf(QStringLiteral("the site")) + 3;
        QTextCursor c(box()->document());
        c.setPosition(at);
        return box()->cursorRect(c).center();
    }

    // Pastes 30 million characters of short lines, long enough to go in
    // over many turns with the progress panel.
    void startLongPaste(qsizetype size = 30'000'000) {
        QString pasted;
        while (pasted.size() < size)
            pasted += QStringLiteral("a line of plain text to paste, long enough\n");
        auto* data = new QMimeData; // the clipboard takes it
        data->setText(pasted);
        QGuiApplication::clipboard()->setMimeData(data);
        text().form()->pasteClipboard();
    }

private slots:
    void init() { start("text"); }
    void cleanup() { stop(); }

    void newWindow() {
        QVERIFY(box()->toPlainText().isEmpty());
        QCOMPARE(text().client()->focusWidget(), box());
        QCOMPARE(box()->document()->defaultFont().family(), QStringLiteral("Arial"));
        QCOMPARE(box()->document()->defaultFont().pointSizeF(), 9.75);
        QCOMPARE((&text().form()->commonDialog())->FileName, QStringLiteral("*.rtf"));
        QCOMPARE((&text().form()->commonDialog())->FontSize, 8.f);
        const QStringList names{"Remove Selection", "Insert File Name", "Save",       "Bold",
                                "Italic",           "Underline",        "Align Left", "Centre",
                                "Align Right",      "Text Colour",      "Print"};
        for (const QString& n : names) {
            bool found = false;
            for (auto* b : text().client()->findChildren<QPushButton*>())
                if (b->accessibleName() == n && b->toolTip() == n && !b->icon().isNull())
                    found = true;
            QVERIFY2(found, qPrintable(n));
        }
        auto* bold = text().client()->findChild<QPushButton*>("Command4");
        QVERIFY(bold->font().bold());
        QCOMPARE(bold->geometry(), QRect(160, 8, 41, 41));
    }

    void toggles_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Sel>("selection");
        QTest::addColumn<bool>("twice"); // a second click
        QTest::addColumn<bool>("expected");

        for (const char* b : {"Command4", "Command13"}) {
            const QByteArray n(b);
            QTest::newRow(n + " word") << QString(b) << Sel::Word << false << true;
            QTest::newRow(n + " word twice") << QString(b) << Sel::Word << true << false;
            QTest::newRow(n + " half") << QString(b) << Sel::Half << false << true;
            QTest::newRow(n + " half twice") << QString(b) << Sel::Half << true << false;
            QTest::newRow(n + " empty") << QString(b) << Sel::Empty << false << true;
        }
        QTest::newRow("italic word") << "Command5" << Sel::Word << false << true;
        QTest::newRow("italic word twice") << "Command5" << Sel::Word << true << true;
        QTest::newRow("italic half") << "Command5" << Sel::Half << false << true;
        QTest::newRow("italic empty") << "Command5" << Sel::Empty << false << true;
    }

    void toggles() {
        QFETCH(QString, button);
        QFETCH(Sel, selection);
        QFETCH(bool, twice);
        QFETCH(bool, expected);
        typeDocument("alpha beta gamma");
        const auto read = [&]() -> std::optional<bool> {
            if (button == "Command4")
                return box()->selectionBold();
            if (button == "Command13")
                return box()->selectionUnderline();
            return box()->selectionItalic();
        };
        if (selection == Sel::Half) {
            select(6, 10); // "beta" first
            press(qPrintable(button));
            select(6, 16);
            if (button != "Command5")
                QCOMPARE(read(), std::optional<bool>()); // mixed reads as null
        } else if (selection == Sel::Word) {
            select(6, 10);
        } else {
            select(6, 6);
        }
        press(qPrintable(button));
        if (twice)
            press(qPrintable(button));
        QCOMPARE(read(), std::optional<bool>(expected));
        if (selection == Sel::Empty) {
            // Applies to what is typed next, and the document is unchanged.
            QTest::keyClicks(box(), "X");
            const QTextCharFormat f = formatAt(6);
            const bool on = button == "Command4"    ? f.fontWeight() >= QFont::DemiBold
                            : button == "Command13" ? f.fontUnderline()
                                                    : f.fontItalic();
            QCOMPARE(on, expected);
            QCOMPARE(box()->toPlainText(), QStringLiteral("alpha Xbeta gamma"));
            QCOMPARE(formatAt(0).fontWeight() >= QFont::DemiBold, false);
        } else {
            const QString source = rtf();
            const QString word = button == "Command4"    ? "\\b"
                                 : button == "Command13" ? "\\ul"
                                                         : "\\i";
            QCOMPARE(source.contains(word + " beta"), expected);
            QVERIFY(!source.contains(word + " alpha"));
        }
    }

    void alignment_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("word");
        QTest::newRow("left") << "Command6" << int(Qt::AlignLeft) << "\\ql";
        QTest::newRow("centre") << "Command7" << int(Qt::AlignHCenter) << "\\qc";
        QTest::newRow("right") << "Command8" << int(Qt::AlignRight) << "\\qr";
    }
    void alignment() {
        QFETCH(QString, button);
        QFETCH(int, alignment);
        QFETCH(QString, word);
        typeDocument("one");
        QTest::keyClick(box(), Qt::Key_Return);
        QTest::keyClicks(box(), "two");
        QTest::keyClick(box(), Qt::Key_Return);
        QTest::keyClicks(box(), "three");
        press("Command8"); // right first, so that left shows as a change too
        select(1, 5);      // touches "one" and "two"
        press(qPrintable(button));
        const QTextDocument* d = box()->document();
        QCOMPARE(int(d->findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask),
                 alignment);
        QCOMPARE(int(d->findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask),
                 alignment);
        if (button != "Command8")
            QVERIFY(d->findBlockByNumber(2).blockFormat().alignment() & Qt::AlignRight);
        QVERIFY(rtf().contains("\\pard" + word));

        // Laid out across the box at once, not across the widest line.
        QCoreApplication::processEvents();
        const QRectF line = d->findBlockByNumber(0).layout()->lineAt(0).naturalTextRect();
        const double width = box()->viewport()->width() - 2 * d->documentMargin();
        const double expectedLeft = alignment == Qt::AlignLeft      ? 0
                                    : alignment == Qt::AlignHCenter ? (width - line.width()) / 2
                                                                    : width - line.width();
        QVERIFY2(
            qAbs(line.left() - expectedLeft) < 2,
            qPrintable(QStringLiteral("at %1, expected %2").arg(line.left()).arg(expectedLeft)));
    }

    // The state buttons show the selection's attributes and its paragraphs'
    // alignment: pressed where the selection (or the insertion point) has
    // it, unpressed where it has not or is mixed, as the caret moves, as
    // text is typed, after undo and after open.
    void buttonsShowTheSelection_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("pressed");
        const std::array<std::pair<const char*, const char*>, 6> buttons = {{
            {"Command4", "bold"},
            {"Command5", "italic"},
            {"Command13", "underline"},
            {"Command6", "left"},
            {"Command7", "centre"},
            {"Command8", "right"},
        }};
        for (const auto& [b, what] : buttons) {
            const QByteArray n(what);
            const bool alignment = n == "left" || n == "centre" || n == "right";
            QTest::newRow(n + ", selected with it") << b << "with" << true;
            QTest::newRow(n + ", selected without it") << b << "without" << false;
            QTest::newRow(n + ", mixed selection") << b << "mixed" << false;
            QTest::newRow(n + ", caret moved into it") << b << "caret in" << true;
            QTest::newRow(n + ", caret moved out of it") << b << "caret out" << false;
            QTest::newRow(n + ", typed away") << b << "typing" << false;
            QTest::newRow(n + ", undone") << b << "undo" << false;
            QTest::newRow(n + ", opened") << b << "open" << alignment;
            // Bold and Underline toggle; Italic and the alignments only set.
            QTest::newRow(n + ", pressed twice")
                << b << "twice" << (n != "bold" && n != "underline");
            QTest::newRow(n + ", pressed twice at the caret")
                << b << "twice at the caret" << (n != "bold" && n != "underline");
        }
    }

    void buttonsShowTheSelection() {
        QFETCH(QString, button);
        QFETCH(QString, step);
        QFETCH(bool, pressed);
        const QMap<QString, QString> attributes = {
            {"Command4", "bold"}, {"Command5", "italic"}, {"Command13", "underline"}};
        const QMap<QString, Qt::Alignment> alignments = {{"Command6", Qt::AlignLeft},
                                                         {"Command7", Qt::AlignHCenter},
                                                         {"Command8", Qt::AlignRight}};
        const QString attribute = attributes.value(button);
        const Qt::Alignment aligned = alignments.value(button, Qt::AlignLeft);
        // Left shows against right; centre and right against the usual left.
        const Qt::Alignment other = button == "Command6" ? Qt::AlignRight : Qt::AlignLeft;
        keepFocusInTheWindow();
        writeMarkedDocument(attribute, aligned, other);
        const auto caretAt = [&](int position) { select(position, position); };

        if (step == "with") {
            select(7, 9);
        } else if (step == "without") {
            select(0, 3);
        } else if (step == "mixed") {
            select(3, 8);
        } else if (step == "caret in") {
            caretAt(0);
            QVERIFY(!shownPressed(button));
            for (int i = 0; i < 8; ++i)
                QTest::keyClick(box(), Qt::Key_Right);
        } else if (step == "caret out") {
            caretAt(8);
            QVERIFY(shownPressed(button));
            for (int i = 0; i < 8; ++i)
                QTest::keyClick(box(), Qt::Key_Left);
        } else if (step == "typing") {
            caretAt(10); // after BETA, in its paragraph
            QVERIFY(shownPressed(button));
            for (int i = 0; i < 5; ++i) // BETA and what was before it
                QTest::keyClick(box(), Qt::Key_Backspace);
        } else if (step == "undo") {
            select(11, 16); // gamma, without it, where undo leaves the caret
            QVERIFY(!shownPressed(button));
            press(qPrintable(button));
            QVERIFY(shownPressed(button));
            QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(shownPressed(button), pressed);
            QTest::keyClick(box(), Qt::Key_Y, Qt::ControlModifier);
            QVERIFY(shownPressed(button)); // and redone
            QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        } else if (step == "open") {
            // The opened document starts with a paragraph aligned as the
            // button says, with a word in bold, italic and underline; the
            // caret goes to its start, where typing begins in the
            // paragraph's own plain characters.
            const bool wasPressed = !attribute.isEmpty();
            caretAt(wasPressed ? 8 : 0);
            QCOMPARE(shownPressed(button), wasPressed);
            const QMap<QString, QByteArray> alignedAs = {
                {"Command6", "\\ql"}, {"Command7", "\\qc"}, {"Command8", "\\qr"}};
            env->dialogs.confirmAnswers.enqueue(true);
            env->dialogs.openAnswers.enqueue(
                writeFile("marked.rtf", "{\\rtf1 " + alignedAs.value(button, "\\ql") +
                                            " BETA {\\b\\i\\ul gamma}\\par}"));
            text().client()->findChild<QAction*>("mnuOpen")->trigger();
            waitForLoad(text());
            QCOMPARE(box()->toPlainText(), QStringLiteral("BETA gamma"));
            QCOMPARE(box()->textCursor().position(), 0);
        } else if (step.startsWith("twice")) {
            if (step == "twice")
                select(0, 5);
            else
                caretAt(3);
            press(qPrintable(button));
            press(qPrintable(button));
        }
        QCOMPARE(shownPressed(button), pressed);
        if (step == "open" && !attribute.isEmpty()) {
            // What shows is what typing there gives.
            QTest::keyClicks(box(), "x");
            const QTextCharFormat typed = formatAt(0);
            QCOMPARE(attribute == "bold"     ? typed.fontWeight() >= QFont::DemiBold
                     : attribute == "italic" ? typed.fontItalic()
                                             : typed.fontUnderline(),
                     pressed);
            QCOMPARE(shownPressed(button), pressed);
            QTest::keyClick(box(), Qt::Key_End);
            QVERIFY(shownPressed(button)); // after gamma
        }
        if (step == "mixed" && attribute.isEmpty()) {
            QVERIFY(!shownPressed("Command6")); // none, as the paragraphs differ
            QVERIFY(!shownPressed("Command7"));
            QVERIFY(!shownPressed("Command8"));
        }
        checkHeardAsShown();
        // The other buttons of the row show no state.
        QVERIFY(!rowButton("Command3")->isCheckable());
        QVERIFY(!rowButton("Command9")->isCheckable());
    }

    // The keys an editor answers, with the focus in the document: each does
    // what its button does to the selected word of a justified paragraph.
    void formattingKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("focus"); // a button of the row, or the document
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("button"); // what shows the change
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << ctrl << 1 << ""
                                << "bold, 9.75 pt, justified"
                                << "Command4";
        QTest::newRow("Ctrl+B twice") << int(Qt::Key_B) << ctrl << 2 << ""
                                      << "9.75 pt, justified"
                                      << "";
        QTest::newRow("Ctrl+B on the Save button") << int(Qt::Key_B) << ctrl << 1 << "Command3"
                                                   << "bold, 9.75 pt, justified"
                                                   << "Command4";
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << ctrl << 1 << ""
                                << "italic, 9.75 pt, justified"
                                << "Command5";
        QTest::newRow("Ctrl+I twice") << int(Qt::Key_I) << ctrl << 2 << ""
                                      << "italic, 9.75 pt, justified"
                                      << "Command5";
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << ctrl << 1 << ""
                                << "underlined, 9.75 pt, justified"
                                << "Command13";
        QTest::newRow("Ctrl+U twice") << int(Qt::Key_U) << ctrl << 2 << ""
                                      << "9.75 pt, justified"
                                      << "";
        QTest::newRow("Ctrl+L") << int(Qt::Key_L) << ctrl << 1 << ""
                                << "9.75 pt, left"
                                << "Command6";
        QTest::newRow("Ctrl+E") << int(Qt::Key_E) << ctrl << 1 << ""
                                << "9.75 pt, centred"
                                << "Command7";
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << 1 << ""
                                << "9.75 pt, right"
                                << "Command8";
        QTest::newRow("Ctrl+Shift+>") << int(Qt::Key_Greater) << ctrlShift << 1 << ""
                                      << "10.75 pt, justified"
                                      << "";
        QTest::newRow("Ctrl+Shift+> twice") << int(Qt::Key_Greater) << ctrlShift << 2 << ""
                                            << "11.75 pt, justified"
                                            << "";
        QTest::newRow("Ctrl+Shift+. (the > key)") << int(Qt::Key_Period) << ctrlShift << 1 << ""
                                                  << "10.75 pt, justified"
                                                  << "";
        QTest::newRow("Ctrl+Shift+> on the Bold button")
            << int(Qt::Key_Greater) << ctrlShift << 1 << "Command4"
            << "10.75 pt, justified"
            << "";
        QTest::newRow("Ctrl+Shift+<") << int(Qt::Key_Less) << ctrlShift << 1 << ""
                                      << "8.75 pt, justified"
                                      << "";
        QTest::newRow("Ctrl+Shift+, (the < key)") << int(Qt::Key_Comma) << ctrlShift << 1 << ""
                                                  << "8.75 pt, justified"
                                                  << "";
    }

    void formattingKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, times);
        QFETCH(QString, focus);
        QFETCH(QString, expected);
        QFETCH(QString, button);
        keepFocusInTheWindow();
        typeDocument("alpha beta gamma");
        QTextCursor all = box()->textCursor();
        QTextBlockFormat justified;
        justified.setAlignment(Qt::AlignJustify);
        all.mergeBlockFormat(justified);
        select(6, 10);
        QWidget* target = box();
        if (!focus.isEmpty()) {
            target = rowButton(focus);
            target->setFocus();
            QCOMPARE(QApplication::focusWidget(), target);
        }
        for (int i = 0; i < times; ++i)
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        const QTextCharFormat f = formatAt(7);
        const Qt::Alignment a =
            box()->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        QStringList seen;
        if (f.fontWeight() >= QFont::DemiBold)
            seen << "bold";
        if (f.fontItalic())
            seen << "italic";
        if (f.fontUnderline())
            seen << "underlined";
        seen << QStringLiteral("%1 pt").arg(box()->selectionFontSize().value_or(0));
        seen << (a == Qt::AlignJustify   ? "justified"
                 : a == Qt::AlignHCenter ? "centred"
                 : a == Qt::AlignRight   ? "right"
                                         : "left");
        QCOMPARE(seen.join(", "), expected);
        QCOMPARE(box()->toPlainText(), QStringLiteral("alpha beta gamma")); // nothing typed
        if (!button.isEmpty())
            QVERIFY(shownPressed(button));
        QCOMPARE(shownPressed("Command4"), f.fontWeight() >= QFont::DemiBold);
        checkHeardAsShown();
    }

    // Ctrl+S, Ctrl+O and Ctrl+N do what Save, File > Open and File > New do,
    // dialogs and all; the menu items themselves carry no keys.
    void fileKeys() {
        keepFocusInTheWindow();
        typeDocument("keyed");
        const QString path = dir->filePath("keyed.rtf");
        env->dialogs.saveAnswers.enqueue(path);
        QTest::keyClick(box(), Qt::Key_S, Qt::ControlModifier);
        waitForLoad(text()); // written on a worker
        QCOMPARE(env->dialogs.calls, QStringList{"save"});
        QCOMPARE(QString::fromLatin1(contents(path)), rtf());
        QVERIFY(!box()->document()->isModified());

        QTest::keyClicks(box(), " more");
        env->dialogs.confirmAnswers.enqueue(true);
        env->dialogs.openAnswers.enqueue(writeFile("other.rtf", "{\\rtf1 {\\b other}\\par}"));
        QTest::keyClick(box(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(env->dialogs.calls, (QStringList{"save", "confirm", "open"}));
        // While the file is read, the keys wait as the buttons do.
        QTest::keyClick(box(), Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(box(), Qt::Key_B, Qt::ControlModifier);
        waitForLoad(text());
        QCOMPARE(box()->toPlainText(), QStringLiteral("other"));
        QCOMPARE(env->dialogs.calls, (QStringList{"save", "confirm", "open"}));
        QVERIFY(!shownPressed("Command4")); // at the start, before the bold word
        QTest::keyClick(box(), Qt::Key_End);
        QVERIFY(shownPressed("Command4")); // after it

        QTest::keyClicks(box(), "!");
        QTest::keyClick(box(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY(shownPressed("Command7"));
        QTest::keyClick(box(), Qt::Key_N, Qt::ControlModifier); // asks; the answer is no
        QCOMPARE(box()->toPlainText(), QStringLiteral("other!"));
        env->dialogs.confirmAnswers.enqueue(true);
        QTest::keyClick(box(), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(box()->toPlainText().isEmpty());
        QCOMPARE(env->dialogs.calls,
                 (QStringList{"save", "confirm", "open", "confirm", "confirm"}));
        QVERIFY(!shownPressed("Command7")); // a new document's paragraph is flush left
        QVERIFY(shownPressed("Command6"));

        for (QMenu* menu : text().form()->menus())
            for (QAction* item : menu->actions())
                QVERIFY2(item->shortcut().isEmpty(), qPrintable(item->objectName()));
    }

    // After a dialog, a prompt or the work it starts, the keys go back to
    // the document: the dialog is a window of its own, and the suite's
    // window is active again only a moment after it closes.
    void keysGoBackToTheDocument_data() {
        QTest::addColumn<QString>("command");
        for (const char* command : {"File > Open", "File > Open, refused", "Save",
                                    "Save, cancelled", "Text Colour", "font"})
            QTest::newRow(command) << command;
    }
    void keysGoBackToTheDocument() {
        QFETCH(QString, command);
        keepFocusInTheWindow();
        env->dialogs.takesFocus = true;
        if (command == "File > Open") {
            open(writeFile("letter.rtf", "{\\rtf1 Dear all,\\par}"));
            QCOMPARE(box()->toPlainText(), QStringLiteral("Dear all,"));
        } else if (command == "File > Open, refused") {
            open(writeFile("no.rtf", "no document at all"));
            QCOMPARE(env->dialogs.errors.size(), 1);
        } else if (command.startsWith("Save")) {
            typeDocument(QStringLiteral("words"));
            if (command == "Save")
                env->dialogs.saveAnswers.enqueue(dir->filePath("saved.rtf"));
            press("Command3");
            waitForLoad(text());
        } else if (command == "Text Colour") {
            env->dialogs.colourAnswers.enqueue(QColor(200, 10, 10));
            press("Command12");
        } else {
            env->dialogs.fontAnswers.enqueue(QFont(QStringLiteral("Courier New"), 14));
            press("Command11");
        }
        QTRY_VERIFY(QApplication::activeWindow() == frame.get());
        QTRY_COMPARE(QApplication::focusWidget(), box());
        // Typed as a person types: to the window, wherever its keys go.
        const QString before = box()->toPlainText();
        QTest::keyClick(frame->windowHandle(), 'k');
        QCOMPARE(box()->toPlainText().size(), before.size() + 1);
        QVERIFY(box()->toPlainText().contains(u'k'));
    }

    void openedFileShowsItsAlignment() {
        const QString path = dir->filePath("centred.rtf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1\\ansi {\\pard\\qr right\\par}}");
        file.close();
        env->dialogs.openAnswers.enqueue(path);
        text().client()->findChild<QAction*>("mnuOpen")->trigger();
        waitForLoad(text());
        QCoreApplication::processEvents();
        const QTextDocument* d = box()->document();
        const QRectF line = d->firstBlock().layout()->lineAt(0).naturalTextRect();
        const double width = box()->viewport()->width() - 2 * d->documentMargin();
        QVERIFY2(qAbs(line.right() - width) < 2, qPrintable(QString::number(line.right())));
    }

    void selRtfReadsRtfInPlaceOfTheSelection() {
        typeDocument("one two three");
        select(4, 7);
        box()->replaceSelection(QStringLiteral("{\\rtf1\\ansi {\\b bold}}"));
        QCOMPARE(box()->toPlainText(), QStringLiteral("one bold three"));
        QVERIFY(formatAt(5).fontWeight() >= QFont::Bold);
        QVERIFY(formatAt(1).fontWeight() < QFont::Bold);
        QVERIFY(formatAt(10).fontWeight() < QFont::Bold);
    }

    // Markup copied from some pages nests thousands deep; Qt's import of it
    // slows with the square of the depth. The paste comes in whole, with
    // the formatting of its outer levels.
    void deeplyNestedPasteComesIn_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("innermostKept"); // markup below 64 levels is not
        QTest::newRow("shallow") << 10 << true;
        QTest::newRow("64 levels") << 61 << true;
        QTest::newRow("65 levels") << 62 << false;
        QTest::newRow("30,000 levels") << 30000 << false;
    }

    void deeplyNestedPasteComesIn() {
        QFETCH(int, depth);
        QFETCH(bool, innermostKept);
        QString markup = QStringLiteral("<p>before <b>bold <i>");
        const QStringList tags = {"div", "span", "b", "i", "font"};
        for (int level = 0; level < depth; ++level)
            markup += u'<' + tags[level % tags.size()] + u'>';
        markup += QStringLiteral("<u>deep</u>");
        for (int level = depth - 1; level >= 0; --level)
            markup += QStringLiteral("</") + tags[level % tags.size()] + u'>';
        markup += QStringLiteral("</i> after</b> plain <br>next<!-- <div> --></p>");
        auto* html = new QMimeData; // the clipboard takes it
        html->setHtml(markup);
        QGuiApplication::clipboard()->setMimeData(html);
        box()->setFocus();
        text().form()->pasteClipboard();
        QGuiApplication::clipboard()->clear();
        // A div is a paragraph of its own, at any depth.
        const QString expected = QStringLiteral("before bold \ndeep\nafter plain \nnext");
        QCOMPARE(box()->toPlainText(), expected);
        QVERIFY(formatAt(int(expected.indexOf("deep"))).fontWeight() >= QFont::Bold);
        QVERIFY(formatAt(int(expected.indexOf("deep"))).fontItalic());
        QCOMPARE(formatAt(int(expected.indexOf("deep"))).fontUnderline(), innermostKept);
        QVERIFY(formatAt(int(expected.indexOf("after"))).fontWeight() >= QFont::Bold);
        QVERIFY(formatAt(int(expected.indexOf("plain"))).fontWeight() < QFont::Bold);
    }

    // A long plain text goes in a part at a time, while the window answers:
    // it arrives whole at the caret in place of the selection, formatted as
    // Qt's own insertion of the whole text formats it, and one Ctrl+Z takes
    // it all back.
    void longPlainPasteArrivesWholeAsOneStep_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("above"); // characters of a paragraph before it
        QTest::newRow("at the caret") << QStringLiteral("a plain line of words\n") << 6 << 6 << 0;
        QTest::newRow("over a bold selection") << QStringLiteral("words\n") << 6 << 10 << 0;
        // Line breaks and characters beyond 16 bits fall across the parts.
        QTest::newRow("CR LF and emoji") << QStringLiteral("abc\U0001F600\r\n") << 3 << 12 << 0;
        QTest::newRow("lone CR") << QStringLiteral("xyz\r") << 0 << 16 << 0;
        // Far enough down that the layout does not wait for the whole.
        QTest::newRow("below a long text")
            << QStringLiteral("words\n") << 40'007 << 40'011 << 40'000;
    }

    void longPlainPasteArrivesWholeAsOneStep() {
        QFETCH(QString, line);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, above);
        writeMarkedDocument(QStringLiteral("bold"), {}, {}); // "alpha BETA gamma"
        if (above > 0)
            QTextCursor(box()->document()).insertText(QString(above, u'z') + u'\n');
        box()->document()->setModified(false);
        const QString before = box()->toPlainText();
        const QByteArray rtfBefore = box()->toRtf();
        QString pasted;
        while (pasted.size() < 1'000'000)
            pasted += line;
        // What Qt's own insertion of the whole text makes of the same document.
        std::unique_ptr<QTextDocument> expected(box()->document()->clone());
        QTextCursor whole(expected.get());
        whole.setPosition(from);
        whole.setPosition(to, QTextCursor::KeepAnchor);
        whole.insertText(pasted);

        select(from, to);
        auto* data = new QMimeData; // the clipboard takes it
        data->setText(pasted);
        QGuiApplication::clipboard()->setMimeData(data);
        text().form()->pasteClipboard();
        QVERIFY(platform::WindowTask::isRunning(text().client())); // in parts
        waitForLoad(text());
        QGuiApplication::clipboard()->clear();
        QCOMPARE(box()->toPlainText().size(), expected->toPlainText().size());
        QVERIFY(box()->toPlainText() == expected->toPlainText());
        QCOMPARE(box()->document()->blockCount(), expected->blockCount());
        QVERIFY(box()->toRtf() == platform::rtf::write(*expected));
        QCOMPARE(box()->textCursor().position(), whole.position());
        QVERIFY(box()->document()->isModified());

        box()->setFocus();
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box()->toPlainText(), before);
        QVERIFY(box()->toRtf() == rtfBefore);
        expected->undo(&whole); // where Qt's own undo leaves the caret
        QCOMPARE(box()->textCursor().position(), whole.position());
        QVERIFY(!box()->document()->isModified());
    }

    // Cancel, or Escape on the progress panel, while a long paste goes in
    // leaves the document as it was: text, formats, the steps to undo, the
    // selection and whether it has changed since it was saved.
    void cancelledPasteLeavesTheDocumentAsItWas_data() {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("allIn"); // cancelled while it is laid out
        QTest::newRow("Cancel, changed document") << false << false << false;
        QTest::newRow("Escape, saved document") << true << true << false;
        QTest::newRow("Cancel once all is in") << false << false << true;
    }

    void cancelledPasteLeavesTheDocumentAsItWas() {
        QFETCH(bool, escape);
        QFETCH(bool, saved);
        QFETCH(bool, allIn);
        typeDocument("one two three");
        select(4, 7);
        press("Command4"); // "two" bold: a second step to undo
        if (saved)
            box()->document()->setModified(false);
        const QString before = box()->toPlainText();
        const QByteArray rtfBefore = box()->toRtf();
        const int steps = box()->document()->availableUndoSteps();
        startLongPaste();
        auto* panel = text().client()->findChild<platform::ProgressPanel*>();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible()); // after the moment the panel waits
        QVERIFY(box()->toPlainText().size() > before.size());
        if (allIn)
            QTRY_VERIFY_WITH_TIMEOUT(box()->document()->characterCount() > 30'000'000, 60'000);
        QVERIFY(platform::WindowTask::isRunning(text().client()));
        QVERIFY(!box()->isEnabled());
        if (escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("Cancel")),
                              Qt::LeftButton);
        QGuiApplication::clipboard()->clear();
        QVERIFY(!platform::WindowTask::isRunning(text().client()));
        QCOMPARE(box()->toPlainText(), before);
        QVERIFY(box()->toRtf() == rtfBefore);
        QCOMPARE(box()->document()->availableUndoSteps(), steps);
        QVERIFY(!box()->document()->isRedoAvailable());
        QCOMPARE(box()->document()->isModified(), !saved);
        QCOMPARE(box()->textCursor().selectionStart(), 4);
        QCOMPARE(box()->textCursor().selectionEnd(), 7);
        QVERIFY(box()->isEnabled());
        // The history goes on as before: the next undo takes the bold back.
        QTest::qWait(platform::ProgressPanel::ShowAfterMs); // nothing left behind goes on
        QCOMPARE(box()->toPlainText(), before);
        box()->undo();
        QVERIFY(formatAt(5).fontWeight() < QFont::Bold);
        QCOMPARE(box()->toPlainText(), before);
    }

    // A long paste at the top of the document is laid out once all of it
    // is in, not part by part as it goes in (which costs more, and moves
    // every paragraph below it each time), also when the window is resized
    // meanwhile; the paste ends once the layout has passed the caret, which
    // then shows.
    void longPasteAtTheTopIsLaidOutOnceItIsIn() {
        typeDocument("below");
        select(0, 0);
        startLongPaste(3'000'000);
        QGuiApplication::clipboard()->clear();
        const QTextDocument& document = *box()->document();
        const auto pastedLaidOut = [&] { return document.firstBlock().layout()->lineCount() > 0; };
        QTRY_VERIFY(document.characterCount() > 100'000);
        QVERIFY(document.characterCount() < 3'000'000);
        QVERIFY(!pastedLaidOut());
        box()->resize(box()->width() + 40, box()->height() + 40); // the text box lays out again
        QCoreApplication::processEvents();
        QVERIFY(!pastedLaidOut());
        QVERIFY(document.characterCount() < 3'000'000);
        waitForLoad(text());
        QVERIFY(box()->toPlainText().endsWith(QStringLiteral("enough\nbelow")));
        const QTextBlock caret = box()->textCursor().block();
        QCOMPARE(caret.text(), QStringLiteral("below"));
        QVERIFY(caret.previous().layout()->lineCount() > 0);
        QVERIFY(pastedLaidOut());
        QVERIFY(box()->viewport()->rect().contains(box()->cursorRect()));
    }

    // A paste of more lines than Qt can lay out (its layout counts in 1/64
    // pixels held in an int: 33.5 million pixels, about 2.2 million lines
    // of this font) would never finish: it is refused with a message.
    void pasteTooLongToShowIsRefused() {
        typeDocument("kept");
        auto* data = new QMimeData; // the clipboard takes it
        data->setText(QString(3'000'000, u'\n'));
        QGuiApplication::clipboard()->setMimeData(data);
        text().form()->pasteClipboard();
        QGuiApplication::clipboard()->clear();
        QVERIFY(!platform::WindowTask::isRunning(text().client()));
        QCOMPARE(env->dialogs.errors.size(), 1);
        QVERIFY2(env->dialogs.errors.first().startsWith("Paste|") &&
                     env->dialogs.errors.first().contains(QLocale().toString(3'000'000)),
                 qPrintable(env->dialogs.errors.first()));
        QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
    }

    // While a long paste goes in, the menus wait with the buttons: File >
    // New or Edit > Cut would change the document under the paste.
    void menusWaitForALongPaste() {
        startLongPaste();
        QGuiApplication::clipboard()->clear();
        QVERIFY(platform::WindowTask::isRunning(text().client()));
        const QList<QMenu*> menus = text().form()->menus();
        QCOMPARE(menus.size(), 2);
        for (QMenu* menu : menus)
            QVERIFY2(!menu->menuAction()->isEnabled(), qPrintable(menu->title()));
        QTRY_VERIFY_WITH_TIMEOUT(!platform::WindowTask::isRunning(text().client()), 120'000);
        for (QMenu* menu : menus)
            QVERIFY2(menu->menuAction()->isEnabled(), qPrintable(menu->title()));
    }

    // The window closed while a long paste goes in: the paste goes with it.
    void closingDuringAPasteEndsIt() {
        startLongPaste();
        QTRY_VERIFY(box()->toPlainText().size() > 100'000);
        QVERIFY(platform::WindowTask::isRunning(text().client()));
        env->dialogs.confirmAnswers.enqueue(true); // discard the changes
        closeWithCloseBox(text());
        QGuiApplication::clipboard()->clear();
        QVERIFY(!text().exists());
        QTest::qWait(200); // the paste's next parts would come now
        frame->showTool("text");
        QVERIFY(box()->toPlainText().isEmpty());
        QVERIFY(box()->isEnabled());
    }

    // The cost of opening a document, counted before it is read: a file
    // that would take more memory than the machine has free is refused.
    void openingCostCountsParagraphs_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<qint64>("paragraphs");
        QTest::newRow("none") << QByteArray("{\\rtf1 words}") << qint64(0);
        QTest::newRow("par, not pard or pararsid")
            << QByteArray("{\\rtf1\\pard a\\par b\\pararsid5\\par\n}") << qint64(2);
        QTest::newRow("rows and cells")
            << QByteArray("{\\rtf1 \\trowd a\\cell b\\cell\\row\\cellx9}") << qint64(3);
        QTest::newRow("at the very end") << QByteArray("{\\rtf1 x\\par") << qint64(1);
    }

    void openingCostCountsParagraphs() {
        QFETCH(QByteArray, rtf);
        QFETCH(qint64, paragraphs);
        QCOMPARE(platform::RichTextBox::paragraphsIn(rtf), paragraphs);
        // More paragraphs and more bytes cost more.
        QVERIFY(platform::RichTextBox::openingCost(paragraphs + 1, rtf.size()) >
                platform::RichTextBox::openingCost(paragraphs, rtf.size()));
        // 100 MB of bare paragraphs took 2.24 GB: the estimate is not below it.
        QVERIFY(platform::RichTextBox::openingCost(100'000'000 / 6, 100'000'000) >=
                qint64(2'240'000'000));
    }

    // The layout keeps the box's width only once a paragraph shows an
    // alignment that needs it; a pasted centred paragraph is centred across
    // the box.
    void pageWidthFollowsTheBoxOnlyForAlignment() {
        QApplication::setActiveWindow(frame.get());
        typeDocument("left only");
        QCoreApplication::processEvents();
        QVERIFY(box()->document()->pageSize().width() < box()->viewport()->width());
        auto* html = new QMimeData; // the clipboard takes it
        html->setHtml(QStringLiteral("<p>before</p><p align=center>centred</p>"));
        QGuiApplication::clipboard()->setMimeData(html);
        text().form()->pasteClipboard();
        QGuiApplication::clipboard()->clear();
        QTRY_COMPARE(box()->document()->pageSize().width(), qreal(box()->viewport()->width()));
        const QTextBlock centred = box()->document()->findBlock(
            int(box()->toPlainText().indexOf(QStringLiteral("centred"))));
        QVERIFY(centred.blockFormat().alignment() & Qt::AlignHCenter);
        const QRectF line = centred.layout()->lineAt(0).naturalTextRect();
        const qreal middle = centred.layout()->position().x() + line.center().x();
        QVERIFY2(qAbs(middle - box()->viewport()->width() / 2.0) < 10,
                 qPrintable(QString::number(middle)));
    }

    // Paragraphs run right to left where their text does, however the
    // document came to hold it.
    void rightToLeftTextRunsRightToLeft_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("direction");
        QTest::newRow("Latin") << QStringLiteral("plain words") << int(Qt::LeftToRight);
        QTest::newRow("Hebrew") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD")
                                << int(Qt::RightToLeft);
        QTest::newRow("Arabic after Latin")
            << QStringLiteral("x \u0645\u0631\u062D\u0628\u0627") << int(Qt::LeftToRight);
        QTest::newRow("Arabic first")
            << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 x") << int(Qt::RightToLeft);
    }

    void rightToLeftTextRunsRightToLeft() {
        QFETCH(QString, typed);
        QFETCH(int, direction);
        typeDocument("first paragraph");
        QTest::keyClick(box(), Qt::Key_Return);
        box()->insertPlainText(typed); // as typed, through an input method

        QCOMPARE(int(box()->document()->lastBlock().textDirection()), direction);
        QCOMPARE(int(box()->document()->firstBlock().textDirection()), int(Qt::LeftToRight));
    }

    void pasteKeepsOnlyWhatSaveKeeps() {
        auto* html = new QMimeData; // the clipboard takes it
        html->setHtml(QStringLiteral(
            "<p align=center><span style='font-size:20px'>big</span> <s>struck</s> <sup>up</sup> "
            "<span style='background:yellow'>lit</span> <b>bold</b></p>"
            "<ol><li>one</li><li>two</li></ol><ul><li>dot</li></ul>"
            "<table><tr><td>A1</td><td>B1</td></tr><tr><td>A2</td><td>B2</td></tr></table>"
            "<p>pic<img src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJ"
            "AAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='>end</p>"));
        QGuiApplication::clipboard()->setMimeData(html);
        box()->setFocus();
        text().form()->pasteClipboard();
        QGuiApplication::clipboard()->clear();

        const QStringList lines = box()->toPlainText().split(u'\n');
        QVERIFY2(lines.contains("big struck up lit bold"), qPrintable(lines.join('|')));
        QVERIFY2(lines.contains("1.\tone") && lines.contains("2.\ttwo"),
                 qPrintable(lines.join('|')));
        QVERIFY2(lines.contains(u"\u2022\tdot"_qs), qPrintable(lines.join('|')));
        QVERIFY2(lines.contains("A1\tB1") && lines.contains("A2\tB2"), qPrintable(lines.join('|')));
        QVERIFY2(lines.contains("picend"), qPrintable(lines.join('|'))); // no picture
        QVERIFY(!box()->toPlainText().contains(QChar::ObjectReplacementCharacter));
        // Sizes in points; what the document cannot hold is gone.
        QCOMPARE(formatAt(0).fontPointSize(), 15.0);
        QVERIFY(!formatAt(5).fontStrikeOut());
        QCOMPARE(formatAt(12).verticalAlignment(), QTextCharFormat::AlignNormal);
        QVERIFY(!formatAt(16).hasProperty(QTextFormat::BackgroundBrush));
        QVERIFY(formatAt(20).fontWeight() >= QFont::Bold);
        QCOMPARE(box()->document()->firstBlock().blockFormat().alignment() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        // What the box shows is what a save writes and a reader reads back.
        QTextDocument back;
        platform::rtf::read(box()->toRtf(), back);
        QCOMPARE(back.toPlainText(), box()->toPlainText());
    }

    void undoAndRedoEachCommand_data() {
        QTest::addColumn<QString>("button");
        for (const char* b :
             {"Command1", "Command2", "Command4", "Command5", "Command13", "Command6", "Command7",
              "Command8", "Command9", "Command10", "Command11", "Command12"})
            QTest::newRow(b) << b;
    }
    void undoAndRedoEachCommand() {
        QFETCH(QString, button);
        env->dialogs.openAnswers.enqueue(QStringLiteral("/tmp/picked.rtf"));
        env->dialogs.fontAnswers.enqueue(QFont(QStringLiteral("Courier New"), 14));
        env->dialogs.colourAnswers.enqueue(QColor(200, 10, 10));
        typeDocument("alpha beta gamma");
        // Justified, which no button gives, so that every alignment is a change.
        QTextCursor all = box()->textCursor();
        QTextBlockFormat justified;
        justified.setAlignment(Qt::AlignJustify);
        all.mergeBlockFormat(justified);
        select(6, 10);
        const QString before = rtf();
        press(qPrintable(button));
        const QString after = rtf();
        QVERIFY(after != before);
        // One step per press, back and forth.
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rtf(), before);
        QTest::keyClick(box(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rtf(), after);
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(box(), Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(rtf(), after);
    }

    // A document from elsewhere shows its picture, table, link and list;
    // typing, formatting and undo work inside its cells; a save keeps them.
    void documentsFromElsewhereAreEditedAround() {
        open(writeDocumentFromElsewhere());
        QTextDocument* d = box()->document();
        QVERIFY(table());
        QCOMPARE(table()->rows(), 2);
        QCOMPARE(table()->columns(), 2);
        QVERIFY(d->toPlainText().contains(QStringLiteral("Logo \uFFFC")));
        QVERIFY(d->toPlainText().contains(QStringLiteral("1.\tone\n2.\ttwo")));
        const QString before = rtf();
        // Typing in a cell, at the caret a click there puts.
        box()->setFocus();
        QTest::mouseClick(box()->viewport(), Qt::LeftButton, {},
                          box()->cursorRect(table()->cellAt(1, 1).lastCursorPosition()).center());
        QTest::keyClicks(box(), "!");
        QCOMPARE(table()->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("B2!"));
        QCOMPARE(table()->rows(), 2);
        // Bold on the cell's text, as its button does it.
        QTextCursor cell = table()->cellAt(1, 1).firstCursorPosition();
        cell.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        box()->setTextCursor(cell);
        press("Command4");
        QVERIFY(shownPressed("Command4"));
        // Undo takes both back, a step each.
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rtf(), before);
        QTest::keyClick(box(), Qt::Key_Y, Qt::ControlModifier);
        const QString saved = dir->filePath("saved.rtf");
        env->dialogs.saveAnswers.enqueue(saved);
        press("Command3");
        waitForLoad(text());
        QVERIFY(env->dialogs.errors.isEmpty());
        QVERIFY(!env->dialogs.calls.join(u',').contains("choose")); // nothing was lost
        QTextDocument back;
        QVERIFY(platform::rtf::read(contents(saved), back));
        QCOMPARE(back.toPlainText(), d->toPlainText());
        const QByteArray file = contents(saved);
        for (const char* kept :
             {"\\pngblip", "\\trowd", "\\cellx4000", "HYPERLINK \"https://example.org/\"",
              "\\ls1\\ilvl0 {\\listtext", "\\listtable"})
            QVERIFY2(file.contains(kept), kept);
    }

    // A long table is laid out a slice at a time, as long runs of paragraphs
    // are: taking the document in and a turn of the event loop after it lay
    // out a small part of its 10,000 cells, and the rest follows.
    void longTableIsLaidOutInSlices() {
        QByteArray rtf = "{\\rtf1\\ansi before\\par ";
        for (int r = 0; r < 5000; ++r)
            rtf += "\\trowd\\cellx2000\\cellx4000\\pard\\intbl row " + QByteArray::number(r) +
                   "\\cell second cell\\cell\\row ";
        const QString path = writeFile("rows.rtf", rtf + "\\pard after\\par}");
        QString reason;
        auto read = RichTextBox::readFile(path, box()->document()->defaultFont(), &reason);
        QVERIFY2(read, qPrintable(reason));
        const QTextDocument* document = read.get();
        QVERIFY(document->blockCount() > 10000);
        const auto laidOut = [document] {
            int blocks = 0;
            for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
                blocks += b.layout()->lineCount() > 0 ? 1 : 0;
            return blocks;
        };
        box()->takeDocument(std::move(read));
        QCoreApplication::processEvents();
        QVERIFY2(laidOut() <= 2500, qPrintable(QString::number(laidOut())));
        QTRY_VERIFY_WITH_TIMEOUT(laidOut() == document->blockCount(), 60000);
    }

    // What the editor cannot keep is said once, before the first save would
    // drop it, with the offer of another name; a document holding nothing of
    // the kind saves without a word.
    void saveSaysOnceWhatItDrops_data() {
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<QStringList>("said"); // the kinds named
        QTest::addColumn<int>("answer");       // 0 another name, 1 save, -1 cancel
        const QByteArray header = "{\\header Head\\par}{\\footer Foot\\par}";
        const QStringList headers{"headers and footers"};
        QTest::newRow("saved over it") << header << headers << 1;
        QTest::newRow("saved under another name") << header << headers << 0;
        QTest::newRow("cancelled") << header << headers << -1;
        QTest::newRow("fields and sections")
            << QByteArray("{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\sect ")
            << QStringList{"fields other than links", "section breaks"} << 1;
        QTest::newRow("tables nested six deep")
            << QByteArray("\\trowd\\cellx4000\\pard\\intbl\\itap6 deep\\nestcell"
                          "\\pard\\intbl\\cell\\row ")
            << QStringList{"tables nested more than five deep"} << 1;
        QTest::newRow("nothing dropped") << QByteArray() << QStringList() << 1;
    }
    void saveSaysOnceWhatItDrops() {
        QFETCH(QByteArray, held);
        QFETCH(QStringList, said);
        QFETCH(int, answer);
        const QString original = writeDocumentFromElsewhere(held);
        const QByteArray originalBytes = contents(original);
        open(original);
        QTest::keyClicks(box(), "x");
        const QString other = dir->filePath("other.rtf");
        env->dialogs.calls.clear();
        env->dialogs.saveAnswers.enqueue(original);
        if (answer >= 0)
            env->dialogs.chooseAnswers.enqueue(answer);
        else
            env->dialogs.chooseAnswers.enqueue(std::nullopt);
        env->dialogs.saveAnswers.enqueue(other);
        press("Command3");
        waitForLoad(text());
        if (said.isEmpty()) {
            QCOMPARE(env->dialogs.calls, QStringList{"save"});
            QVERIFY(contents(original).contains("x"));
            return;
        }
        QCOMPARE(env->dialogs.calls.size(), answer == 0 ? 3 : 2);
        QVERIFY(env->dialogs.calls[1].startsWith("choose:"));
        for (const QString& kind : said)
            QVERIFY2(env->dialogs.calls[1].contains(kind), qPrintable(env->dialogs.calls[1]));
        if (answer == -1) {
            QCOMPARE(contents(original), originalBytes);
            QVERIFY(box()->document()->isModified());
            return;
        }
        // Saved where the answer said; the other file as it was.
        QCOMPARE(contents(original) == originalBytes, answer == 0);
        QCOMPARE(QFile::exists(other), answer == 0);
        QVERIFY(!box()->document()->isModified());
        // Said once: the next save asks nothing.
        QTest::keyClicks(box(), "y");
        env->dialogs.calls.clear();
        env->dialogs.saveAnswers.enqueue(original);
        press("Command3");
        waitForLoad(text());
        QCOMPARE(env->dialogs.calls, QStringList{"save"});
    }

    // A link opens with Ctrl held, in the desktop's browser; a plain click
    // places the caret; a target that is no web or mail address stays shut.
    void ctrlClickFollowsALink() {
        open(writeDocumentFromElsewhere());
        box()->setFocus();
        QTest::mouseClick(box()->viewport(), Qt::LeftButton, {}, linkPoint());
        QVERIFY(env->browser.opened.isEmpty());
        QCOMPARE(box()->textCursor().position(),
                 box()->toPlainText().indexOf(QStringLiteral("the site")) + 3);
        QTest::mouseClick(box()->viewport(), Qt::LeftButton, Qt::ControlModifier, linkPoint());
        QCOMPARE(env->browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
        QVERIFY(env->dialogs.errors.isEmpty());

        const QString unsafe =
            writeFile("unsafe.rtf",
                      "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"file:///bin/sh\"}{\\fldrslt "
                      "the site}} now.\\par}");
        env->dialogs.confirmAnswers.enqueue(true);
        open(unsafe);
        QTest::mouseClick(box()->viewport(), Qt::LeftButton, Qt::ControlModifier, linkPoint());
        QCOMPARE(env->browser.opened.size(), 1);
        QCOMPARE(env->dialogs.errors.size(), 1);
        QVERIFY(env->dialogs.errors[0].contains("file:///bin/sh"));
    }

    // Ctrl+click hands a web address whole to the browser and a mail
    // address with only the fields a message is written from; anything
    // else stays shut, named as the document writes it.
    void ctrlClickOpensWebAndMailOnly_data() {
        QTest::addColumn<QString>("target"); // as the document has it
        QTest::addColumn<QString>("opened"); // what the desktop gets, or nothing
        QTest::addColumn<QString>("said");   // the message, or nothing
        const QString route = "https://maps.example.org/route?via=" + QString(5000, u'7');
        QTest::newRow("a web address of 5,000 characters") << route << route << "";
        QTest::newRow("mail with a subject and a body")
            << "mailto:a@b.test?subject=Hi%20there&body=See%20you"
            << "mailto:a@b.test?subject=Hi%20there&body=See%20you"
            << "";
        QTest::newRow("mail with a file to attach")
            << "mailto:a@b.test?subject=Hi&attach=/home/me/.ssh/id_rsa&body=x"
            << "mailto:a@b.test?subject=Hi&body=x"
            << "";
        QTest::newRow("mail with every field it keeps and others")
            << "mailto:a@b.test?To=c@d.test&X-Mailer=m&cc=e@f.test&%61ttach=/etc/passwd"
               "&bcc=g@h.test&attachment=/etc/shadow"
            << "mailto:a@b.test?To=c@d.test&cc=e@f.test&bcc=g@h.test"
            << "";
        QTest::newRow("mail with only a file to attach") << "mailto:a@b.test?attach=/etc/passwd"
                                                         << "mailto:a@b.test"
                                                         << "";
        QTest::newRow("a file server") << "ftp://files.example.org/pub"
                                       << ""
                                       << "The link leads to ftp://files.example.org/pub, which";
        QTest::newRow("a file server address of 100,000 characters")
            << "ftp://files.example.org/" + QString(100'000, u'f') << ""
            << "The link leads to ftp://files.example.org/ffff";
        QTest::newRow("an address that does not parse")
            << "http://[example.org/"
            << ""
            << "The link leads to http://[example.org/, which";
    }
    void ctrlClickOpensWebAndMailOnly() {
        QFETCH(QString, target);
        QFETCH(QString, opened);
        QFETCH(QString, said);
        open(writeFile("link.rtf", "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"" +
                                       target.toLatin1() + "\"}{\\fldrslt the site}} now.\\par}"));
        QTest::mouseClick(box()->viewport(), Qt::LeftButton, Qt::ControlModifier, linkPoint());
        QCOMPARE(env->browser.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        if (said.isEmpty()) {
            QCOMPARE(env->dialogs.errors, QStringList());
        } else {
            QCOMPARE(env->dialogs.errors.size(), 1);
            QVERIFY2(env->dialogs.errors[0].contains(said), qPrintable(env->dialogs.errors[0]));
            // Readable, however long the address.
            QVERIFY(env->dialogs.errors[0].size() < 2000);
        }
    }

    // A screen reader finds the link in the document's page, with its
    // target, and pressing it follows it as Ctrl+click does.
    void linksAreLinksToAScreenReader() {
        open(writeDocumentFromElsewhere());
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(box()->viewport());
        QVERIFY(page);
        QAccessibleInterface* link = nullptr;
        for (int i = 0; i < page->childCount() && !link; ++i)
            if (page->child(i)->role() == QAccessible::Link)
                link = page->child(i);
        QVERIFY(link);
        QCOMPARE(link->text(QAccessible::Name), QStringLiteral("the site"));
        QCOMPARE(link->text(QAccessible::Description), QStringLiteral("https://example.org/"));
        QCOMPARE(link->parent(), page);
        QCOMPARE(page->indexOfChild(link) >= 0, true);
        QVERIFY(link->actionInterface());
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(env->browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
        // A document without links has none.
        env->dialogs.confirmAnswers.enqueue(true);
        open(writeFile("plain.rtf", "{\\rtf1 plain\\par}"));
        for (int i = 0; i < page->childCount(); ++i)
            QVERIFY(page->child(i)->role() != QAccessible::Link);
    }

    // Half a gigabyte of a picture's data opens, through File > Open,
    // within the memory of the file and a little more: the picture is
    // dropped, the rest read, and the save says so.
    void aHugePictureIsDroppedWithinTheMemoryBound() {
        if (!resetPeakMemory())
            QSKIP("the system does not reset the peak of a process's memory");
        const QString path = dir->filePath("huge.rtf");
        constexpr qint64 Digits = qint64(500) << 20;
        {
            // Written a megabyte at a time, never held whole here.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\\rtf1 before{\\pict\\pngblip 89504e470d0a1a0a0000000d4948445200000010"
                    "00000010080600000000");
            const QByteArray slice(1 << 20, 'a');
            for (qint64 written = 0; written < Digits; written += slice.size())
                QVERIFY(f.write(slice) == slice.size());
            f.write("} after\\par}");
        }
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemory();
        open(path);
        const qint64 taken = peakMemory() - before;
        QCOMPARE(box()->toPlainText(), QStringLiteral("before after"));
        // The file is read once into memory; the picture's data adds at most
        // what a document's picture may hold.
        QVERIFY2(taken < Digits + (qint64(160) << 20),
                 qPrintable(QString::number(taken >> 20) + " MiB"));
        QFile::remove(path);
        QTest::keyClicks(box(), "x");
        env->dialogs.saveAnswers.enqueue(dir->filePath("small.rtf"));
        env->dialogs.chooseAnswers.enqueue(1);
        press("Command3");
        waitForLoad(text());
        QVERIFY(env->dialogs.calls.join(u',').contains("pictures it could not read"));
    }

    void typingUndoesAndOpeningStartsAfresh() {
        typeDocument("typed");
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box()->toPlainText(), QString());
        QTest::keyClick(box(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(box()->toPlainText(), QStringLiteral("typed"));
        const QString path = writeFile("opened.rtf", "{\\rtf1 opened\\par}");
        env->dialogs.confirmAnswers.enqueue(true);
        env->dialogs.openAnswers.enqueue(path);
        text().form()->openDocument();
        waitForLoad(text());
        QVERIFY(!box()->document()->isUndoAvailable());
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box()->toPlainText(), QStringLiteral("opened"));
        // The opened document keeps a history of its own edits.
        QTest::keyClick(box(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(box(), "!");
        QCOMPARE(box()->toPlainText(), QStringLiteral("opened!"));
        QVERIFY(box()->document()->isModified());
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box()->toPlainText(), QStringLiteral("opened"));
        // A second open replaces the first one's document as well.
        env->dialogs.confirmAnswers.enqueue(true);
        env->dialogs.openAnswers.enqueue(writeFile("second.rtf", "{\\rtf1 second\\par}"));
        text().form()->openDocument();
        waitForLoad(text());
        QCOMPARE(box()->toPlainText(), QStringLiteral("second"));
        QVERIFY(!box()->document()->isModified());
        QCOMPARE(box()->findChildren<QTextDocument*>().size(), 1);
    }

    void longLinesDoNotWrap() {
        typeDocument(QString(400, u'w'));
        press("Command7");
        QCoreApplication::processEvents();
        QCOMPARE(box()->document()->firstBlock().layout()->lineCount(), 1);
    }

    void sizes() {
        typeDocument("sized text");
        select(0, 5);
        QCOMPARE(box()->selectionFontSize(), std::optional<double>(9.75));
        press("Command9");
        press("Command9");
        QCOMPARE(box()->selectionFontSize(), std::optional<double>(11.75));
        press("Command10");
        QCOMPARE(box()->selectionFontSize(), std::optional<double>(10.75));
        QVERIFY(rtf().contains("\\fs22 sized"));
        // Mixed sizes: each run moves by one point.
        select(0, 10);
        QCOMPARE(box()->selectionFontSize(), std::optional<double>());
        press("Command9");
        QCOMPARE(formatAt(0).fontPointSize(), 11.75);
        QCOMPARE(formatAt(8).fontPointSize(), 10.75);
        // Never below one point.
        select(6, 10);
        for (int i = 0; i < 15; ++i)
            press("Command10");
        QCOMPARE(box()->selectionFontSize(), std::optional<double>(1.0));
    }

    void fontButton() {
        typeDocument("face");
        select(0, 4);
        press("Command11"); // cancelled on a new window: empty name, 8 pt
        QCOMPARE(box()->selectionFontSize(), std::optional<double>(8.0));
        QCOMPARE(formatAt(0).fontFamilies().toStringList().value(0, "Arial"),
                 QStringLiteral("Arial"));
        QFont chosen(QStringLiteral("Courier New"));
        chosen.setPointSizeF(14);
        chosen.setBold(true);
        env->dialogs.fontAnswers.enqueue(chosen);
        press("Command11");
        QCOMPARE(box()->selectionFontSize(), std::optional<double>(14.0));
        QCOMPARE(formatAt(0).fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
        QCOMPARE(box()->selectionBold(), std::optional<bool>(false)); // bold is not applied
        select(0, 2);
        press("Command11"); // cancelled: the last choice again
        QCOMPARE(formatAt(0).fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    }

    void colourButton() {
        typeDocument("ink");
        select(0, 3);
        press("Command12"); // cancelled on a new window: black
        QCOMPARE(formatAt(0).foreground().color(), QColor(Qt::black));
        env->dialogs.colourAnswers.enqueue(QColor(0, 128, 255));
        press("Command12");
        QCOMPARE(formatAt(0).foreground().color(), QColor(0, 128, 255));
        QVERIFY(rtf().contains("\\red0\\green128\\blue255;"));
        select(0, 1);
        press("Command12"); // cancelled: the last colour
        QCOMPARE(formatAt(0).foreground().color(), QColor(0, 128, 255));
    }

    void removeAndInsertFileName() {
        typeDocument("keep this word");
        select(5, 5);
        press("Command1"); // nothing selected: nothing changes
        QCOMPARE(box()->toPlainText(), QStringLiteral("keep this word"));
        select(5, 10);
        press("Command1");
        QCOMPARE(box()->toPlainText(), QStringLiteral("keep word"));

        select(5, 5);
        press("Command2"); // cancelled on a new window
        QCOMPARE(box()->toPlainText(), QStringLiteral("keep *.rtfword"));
        env->dialogs.openAnswers.enqueue(QStringLiteral("C:\\Docs\\Letter.rtf"));
        select(0, 4);
        press("Command2");
        QCOMPARE(box()->toPlainText(), QStringLiteral("C:\\Docs\\Letter.rtf *.rtfword"));
        select(0, 0);
        press("Command2"); // cancelled: the earlier path again
        QVERIFY(box()->toPlainText().startsWith("C:\\Docs\\Letter.rtfC:\\Docs\\Letter.rtf"));
        // A name is text, never read as rich text.
        env->dialogs.openAnswers.enqueue(QStringLiteral("{\\b x}"));
        select(0, 0);
        press("Command2");
        QVERIFY(box()->toPlainText().startsWith("{\\b x}"));
    }

    void save() {
        typeDocument("saved words");
        select(0, 5);
        press("Command4");
        const QString path = dir->filePath("doc.rtf");
        env->dialogs.saveAnswers.enqueue(path);
        press("Command3");
        waitForLoad(text()); // written on a worker
        // The box's font is Arial at 9.75 points (the form's layout), which
        // \fs gives in whole half-points; "saved" is bold, " words" not;
        // the colour table holds only the automatic colour.
        QCOMPARE(contents(path),
                 QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                            "{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\n"
                            "{\\colortbl ;}\n"
                            "\\pard\\ql {\\f0\\fs20\\b saved}{\\f0\\fs20  words}\\par\n"
                            "}\n"));

        QTest::keyClicks(box(), " more");
        env->dialogs.saveAnswers.enqueue(path); // replaced without a question
        press("Command3");
        waitForLoad(text());
        QVERIFY(contents(path).contains("more"));
        QVERIFY(env->dialogs.errors.isEmpty());
    }

    void saveCancelledWritesNothing() {
        typeDocument("x");
        const QString path = dir->filePath("earlier.rtf");
        env->dialogs.saveAnswers.enqueue(path);
        press("Command3");
        waitForLoad(text());
        const QByteArray before = contents(path);
        QVERIFY(!before.isEmpty());
        QTest::keyClicks(box(), "changed");
        press("Command3"); // cancelled: the earlier file stays as it was
        QCOMPARE(contents(path), before);
        QVERIFY(env->dialogs.errors.isEmpty());
    }

    void saveFailures_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("missing folder") << "nowhere/doc.rtf";
        QTest::newRow("a file as the folder") << "plain/doc.rtf";
    }
    void saveFailures() {
        QFETCH(QString, target);
        QFile plain(dir->filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        typeDocument("x");
        env->dialogs.saveAnswers.enqueue(dir->filePath(target));
        press("Command3");
        waitForLoad(text());
        QCOMPARE(env->dialogs.errors.size(), 1);
        QVERIFY(env->dialogs.errors[0].contains(dir->filePath(target)));
    }

    // A save stopped before it is done, by Cancel or by Escape, leaves the
    // file as it was, says so, and leaves the document unchanged and unsaved.
    void stoppedSaveLeavesTheFile_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
    }
    void stoppedSaveLeavesTheFile() {
        QFETCH(QString, how);
        const QByteArray earlier = "{\\rtf1 earlier\\par}";
        const QString path = writeFile("earlier.rtf", earlier);
        typeDocument("changed");
        env->dialogs.saveAnswers.enqueue(path);
        press("Command3");
        auto* panel = text().client()->findChild<platform::ProgressPanel*>();
        QVERIFY(panel); // the save is under way
        if (how == "cancel")
            panel->findChild<QPushButton*>("Cancel")->click();
        else
            QTest::keyClick(panel, Qt::Key_Escape);
        QTest::qWait(platform::ProgressPanel::ShowAfterMs); // anything left behind runs now
        QCOMPARE(contents(path), earlier);
        QVERIFY(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden) ==
                QStringList{"earlier.rtf"});     // no partial file beside it
        QCOMPARE(env->dialogs.errors.size(), 1); // the user is told
        QVERIFY2(env->dialogs.errors[0].contains("cancelled") &&
                     env->dialogs.errors[0].contains(path),
                 qPrintable(env->dialogs.errors[0]));
        QVERIFY(!platform::WindowTask::isRunning(text().client()));
        QCOMPARE(box()->toPlainText(), QStringLiteral("changed"));
        QVERIFY(box()->document()->isModified());
        QVERIFY(box()->isEnabled());
    }

    // A save that has begun ends before its window closes or the suite
    // ends, however the close comes: the window stays in view meanwhile,
    // and the document is saved, so nothing is kept aside for the next start.
    void closeDuringASaveWaitsForIt_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"Ctrl+W", "close box", "frame's close box", "File > Exit",
                                "tool switch", "tool switch, then File > Exit"})
            QTest::newRow(how) << how;
    }
    void closeDuringASaveWaitsForIt() {
        QFETCH(QString, how);
        QApplication::setActiveWindow(frame.get());
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        typeDocument("saved on the way out");
        const QString path = dir->filePath("closed.rtf");
        env->dialogs.saveAnswers.enqueue(path);
        press("Command3");
        QVERIFY(platform::WindowTask::isRunning(text().client())); // under way
        const bool exits = how.endsWith("Exit") || how == "frame's close box";
        if (how.startsWith("tool switch"))
            frame->showTool("paint");
        if (how == "Ctrl+W")
            QTest::keyClick(frame.get(), Qt::Key_W, Qt::ControlModifier);
        else if (how == "close box")
            text().subWindow()->close();
        else if (how == "frame's close box")
            frame->close();
        else if (how.endsWith("File > Exit"))
            frame->exitAction()->trigger();
        if (how != "tool switch") {
            QVERIFY(text().exists());
            QVERIFY(text().isVisible()); // in view, with its progress
            QVERIFY(frame->isVisible());
        }
        if (how == "tool switch")
            waitForLoad(text());
        else
            QTRY_VERIFY_WITH_TIMEOUT(!text().exists(), 10000);
        if (exits) {
            QTRY_VERIFY(!frame->isVisible());
            QCOMPARE(env->printer.endDocCalls, 1);
        }
        QVERIFY(env->dialogs.errors.isEmpty());
        QString reason;
        const auto saved = RichTextBox::readFile(path, QFont(), &reason);
        QVERIFY2(saved, qPrintable(reason));
        QCOMPARE(saved->toPlainText(), QStringLiteral("saved on the way out"));
        if (how == "tool switch")
            QVERIFY(!box()->document()->isModified());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the form goes
        QVERIFY(env->recovery.waitForWrites(10000));
        QCOMPARE(QDir(env->recovery.folder()).entryList({"text-*"}, QDir::Files), QStringList());
    }

    // Cancel while a close waits for the save: the file stays as it was,
    // the user is told, and then the window closes, its work kept aside.
    void cancelWhileACloseWaits() {
        const QByteArray earlier = "{\\rtf1 earlier\\par}";
        const QString path = writeFile("earlier.rtf", earlier);
        typeDocument("unsaved");
        env->dialogs.saveAnswers.enqueue(path);
        press("Command3");
        auto* panel = text().client()->findChild<platform::ProgressPanel*>();
        QVERIFY(panel);
        text().subWindow()->close();
        QVERIFY(text().exists());
        panel->findChild<QPushButton*>("Cancel")->click();
        QTRY_VERIFY(!text().exists());
        QCOMPARE(contents(path), earlier);
        QCOMPARE(env->dialogs.errors.size(), 1);
        QVERIFY2(env->dialogs.errors[0].contains("cancelled"), qPrintable(env->dialogs.errors[0]));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the form goes
        QVERIFY(env->recovery.waitForWrites(10000));
        QCOMPARE(QDir(env->recovery.folder()).entryList({"text-*.rtf"}, QDir::Files).size(), 1);
    }

    // A save over a file this window did not open or save last first puts
    // a copy of the old file in the desktop's trash, where a file manager's
    // Restore finds it; then the save goes on as ever. Where no trash takes
    // the copy, the save goes on all the same.
    void saveOverAnotherFileKeepsItInTheTrash_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("trashed");
        QTest::newRow("new file") << "none" << false;
        QTest::newRow("file opened by this window") << "opened" << false;
        QTest::newRow("file saved last") << "saved" << false;
        QTest::newRow("file saved last, then changed elsewhere") << "changed" << true;
        QTest::newRow("file from elsewhere") << "foreign" << true;
        QTest::newRow("trash unwritable") << "unwritable" << false;
    }
    void saveOverAnotherFileKeepsItInTheTrash() {
        QFETCH(QString, before);
        QFETCH(bool, trashed);
        const QByteArray old = "{\\rtf1\\ansi old words\\par}";
        const QString path = dir->filePath("old report.rtf");
        if (before == "opened" || before == "foreign" || before == "unwritable")
            writeFile("old report.rtf", old);
        if (before == "opened") {
            env->dialogs.openAnswers.enqueue(path);
            text().client()->findChild<QAction*>("mnuOpen")->trigger();
            waitForLoad(text());
        } else if (before == "saved" || before == "changed") {
            typeDocument("first");
            env->dialogs.saveAnswers.enqueue(path);
            press("Command3");
            waitForLoad(text());
            if (before == "changed")
                writeFile("old report.rtf", old); // another program writes it
        } else if (before == "unwritable") {
            QFile blocker(trash()); // a file where the trash's folder goes
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        typeDocument(" new");
        env->dialogs.saveAnswers.enqueue(path);
        press("Command3");
        waitForLoad(text());
        QVERIFY(env->dialogs.errors.isEmpty());
        QVERIFY(contents(path).contains(" new"));
        QVERIFY(!box()->document()->isModified());
        const QStringList files =
            QDir(trash() + "/files").entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (!trashed) {
            QCOMPARE(files, QStringList());
            return;
        }
        QCOMPARE(files, QStringList{"old report.rtf"});
        QCOMPARE(contents(trash() + "/files/old report.rtf"), old);
        const QString info = contents(trash() + "/info/old report.rtf.trashinfo");
        const QRegularExpression record("^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=("
                                        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n$");
        const QRegularExpressionMatch found = record.match(info);
        QVERIFY2(found.hasMatch(), qPrintable(info));
        QCOMPARE(found.captured(1),
                 QFileInfo(dir->path()).canonicalFilePath() + "/old%20report.rtf");
        const QDateTime when = QDateTime::fromString(found.captured(2), Qt::ISODate);
        QVERIFY2(std::abs(when.secsTo(QDateTime::currentDateTime())) < 60, qPrintable(info));
        // A file manager's Restore brings the old bytes back to their place.
        const QString restore = QStandardPaths::findExecutable("trash-restore");
        if (restore.isEmpty())
            SKIP_UNLESS_REQUIRED("trash-cli is not installed");
        QVERIFY(QFile::rename(path, path + ".new"));
        QProcess restoring;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dataHome->path());
        restoring.setProcessEnvironment(environment);
        restoring.start(restore, {QFileInfo(dir->path()).canonicalFilePath()});
        restoring.write("0\n");
        restoring.closeWriteChannel();
        QVERIFY(restoring.waitForFinished(30000));
        QCOMPARE(contents(path), old);
    }

    // Qt's layout holds heights to 8,388,607 pixels down its page: a
    // document of more short paragraphs than fit above that opens whole,
    // is laid out to its end, takes typing there, and saves whole.
    void manyParagraphsOpenAndSaveWhole() {
        const qreal lineHeight =
            std::floor(QFontMetricsF(box()->document()->defaultFont()).height());
        const int paragraphs = int(8388607 / lineHeight) + 20000;
        const QString path = writeFile(
            "many.rtf", "{\\rtf1\\ansi " + QByteArray("\\par\n").repeated(paragraphs) + "}");
        env->dialogs.openAnswers.enqueue(path);
        text().client()->findChild<QAction*>("mnuOpen")->trigger();
        waitForLoad(text());
        QTextDocument* d = box()->document();
        QCOMPARE(d->blockCount(), paragraphs);
        // Laid out to the end: the paragraph before the last one has its line.
        QTRY_VERIFY_WITH_TIMEOUT(d->lastBlock().previous().layout()->lineCount() == 1, 300000);
        // Each paragraph a line below the one before, to the last (give or
        // take a line and margins where a page ends). The file's paragraphs
        // are in RTF's default size, not the box's.
        const QTextBlock second = d->firstBlock().next();
        const qreal step = second.next().layout()->position().y() - second.layout()->position().y();
        QVERIFY(step >= lineHeight);
        const qreal span =
            d->lastBlock().layout()->position().y() - second.layout()->position().y();
        const qreal lines = (paragraphs - 2) * step;
        QVERIFY2(span >= lines && span <= lines + step + 2 * d->documentMargin(),
                 qPrintable(QStringLiteral("%1 for %2 lines").arg(span).arg(paragraphs - 2)));

        box()->setFocus();
        QTest::keyClick(box(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(box(), "z");
        QCOMPARE(d->lastBlock().text(), QStringLiteral("z"));
        QCOMPARE(d->blockCount(), paragraphs);
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(d->lastBlock().text().isEmpty());

        const QString saved = dir->filePath("saved.rtf");
        env->dialogs.saveAnswers.enqueue(saved);
        press("Command3");
        waitForLoad(text());
        QVERIFY(env->dialogs.errors.isEmpty());
        QCOMPARE(contents(saved).count("\\par\n"), qsizetype(paragraphs));
        QVERIFY(!d->isModified());
    }

    void print() {
        typeDocument("print me");
        press("Command14");
        press("Command14");
        QVERIFY(env->printer.delivered.isEmpty());
        const QString source = rtf();
        QCOMPARE(env->printer.pending, source + "\n" + source + "\n");
        frame->close(); // the frame unloads: the document goes out
        QCOMPARE(env->printer.delivered, QStringList{source + "\n" + source + "\n"});
    }

    void printWithoutPrinter() {
        env->printer.present = false;
        press("Command14");
        QCOMPARE(env->dialogs.errors.size(), 1);
        QVERIFY(!env->printer.hasPendingDocument());
    }

    void menus() {
        const auto titles = [&] {
            QStringList t;
            for (QAction* a : frame->menuBar()->actions())
                t << a->text();
            return t;
        };
        QCOMPARE(titles(), (QStringList{"File", "Edit"}));
        QAction* mnuNew = text().client()->findChild<QAction*>("mnuNew");
        QAction* mnuOpen = text().client()->findChild<QAction*>("mnuOpen");
        QAction* mnuQuit = text().client()->findChild<QAction*>("mnuQuit");
        typeDocument("unsaved");
        mnuNew->trigger(); // asks; the scripted answer is no
        QCOMPARE(env->dialogs.calls, QStringList{"confirm"});
        QCOMPARE(box()->toPlainText(), QStringLiteral("unsaved"));
        env->dialogs.confirmAnswers.enqueue(true);
        mnuNew->trigger();
        QVERIFY(box()->toPlainText().isEmpty());

        // Open: an RTF file replaces the document; anything else is refused.
        QFile rtfFile(dir->filePath("in.rtf"));
        QVERIFY(rtfFile.open(QIODevice::WriteOnly));
        rtfFile.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 from {\\b file}\\par}");
        rtfFile.close();
        env->dialogs.openAnswers.enqueue(rtfFile.fileName());
        mnuOpen->trigger();
        waitForLoad(text());
        QCOMPARE(box()->toPlainText(), QStringLiteral("from file"));
        QFile notRtf(dir->filePath("plain.txt"));
        QVERIFY(notRtf.open(QIODevice::WriteOnly));
        notRtf.write("just text");
        notRtf.close();
        env->dialogs.openAnswers.enqueue(notRtf.fileName());
        mnuOpen->trigger();
        waitForLoad(text());
        QCOMPARE(env->dialogs.errors.size(), 1);
        QCOMPARE(box()->toPlainText(), QStringLiteral("from file"));

        mnuQuit->trigger(); // unchanged since it was opened: no question
        QVERIFY(!text().exists());
        // Quit closes this window alone, as its close box does.
        QVERIFY(frame->isVisible());
        QVERIFY(frame->paint().exists());
    }

    // A file that cannot be opened is said in a message; while the message
    // is up, the suite goes on answering, and afterwards the document is as
    // it was.
    void failedOpenIsSaidAndChangesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain text") << "notes.txt" << QByteArray("just some words\n");
        QTest::newRow("empty rtf") << "empty.rtf" << QByteArray();
        QTest::newRow("bitmap") << "picture.bmp" << QByteArray("BM\x46\0\0\0\0\0\0\0\x36", 12);
        QTest::newRow("missing") << "" << QByteArray();
    }

    void failedOpenIsSaidAndChangesNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        typeDocument("kept");
        box()->document()->setModified(false);
        const QString path =
            name.isEmpty() ? dir->filePath("no such file.rtf") : writeFile(name, bytes);
        env->dialogs.openAnswers.enqueue(path);
        text().client()->findChild<QAction*>("mnuOpen")->trigger();
        waitForLoad(text());
        QCOMPARE(env->dialogs.errors.size(), 1);
        QVERIFY2(env->dialogs.errors.first().contains(QDir::toNativeSeparators(path)),
                 qPrintable(env->dialogs.errors.first()));
        QTest::qWait(platform::ProgressPanel::ShowAfterMs); // anything left behind fires now
        QVERIFY(text().exists());
        QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
        QVERIFY(text().client()->findChildren<platform::WindowTask*>().isEmpty());
        QVERIFY(text().client()->findChildren<platform::ProgressPanel*>().isEmpty());
        QVERIFY(text().client()->findChild<QPushButton*>("Command4")->isEnabled());
        // The dialogs offer the name they offered before, not the file
        // that could not be read.
        QCOMPARE(text().form()->commonDialog().FileName, QStringLiteral("*.rtf"));
    }

    // A click on a button of the row leaves the keyboard in the document:
    // typing goes on where it was, and Space types a blank, not a click.
    void buttonsLeaveTheCaretInTheDocument_data() {
        QTest::addColumn<QString>("button");
        for (const char* b : {"Command1", "Command4", "Command5", "Command13", "Command6",
                              "Command7", "Command8", "Command9", "Command10", "Command14"})
            QTest::newRow(b) << b;
    }

    void buttonsLeaveTheCaretInTheDocument() {
        QFETCH(QString, button);
        QApplication::setActiveWindow(frame.get());
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        typeDocument("Dear ");
        QTest::mouseClick(text().client()->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), box());
        QTest::keyClicks(QApplication::focusWidget(), "Sir ok");
        QCOMPARE(box()->toPlainText(), QStringLiteral("Dear Sir ok"));
        // Tab still reaches the buttons, in their order.
        QVERIFY(text().client()->findChild<QPushButton*>(button)->focusPolicy() & Qt::TabFocus);
    }

    void switchingKeepsEverything() {
        typeDocument("kept");
        env->dialogs.colourAnswers.enqueue(QColor(255, 0, 0));
        select(0, 4);
        press("Command12");
        frame->showTool("clip");
        frame->showTool("text");
        QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
        QCOMPARE((&text().form()->commonDialog())->Color, 0x000000FFu);
        closeWithCloseBox(text());
        frame->showTool("paint");
        QVERIFY(box()->toPlainText().isEmpty());
        QCOMPARE((&text().form()->commonDialog())->FileName, QStringLiteral("*.rtf"));
        QCOMPARE((&text().form()->commonDialog())->Color, 0u);
    }
};

QTEST_MAIN(TestText)
#include "tst_text.moc"
