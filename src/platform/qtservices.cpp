/*
 * Qt-based services for the suite: file, colour, font, text and message dialogs, a browser opener,
 * the clipboard, a line printer and a clock. Each dialog method holds a ModalScope while its
 * dialog runs, so a window closed from inside the dialog's event loop is deleted only after the
 * dialog returns. A method that returns a value gives std::nullopt when the user cancels. The
 * printer gathers lines through printLine and prints them as one document at endDoc; endDoc with
 * no line gathered since the last print does nothing.
 */
#include "platform/qtservices.h"

#include "platform/desktop.h"
#include "platform/modal.h"

#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>

namespace platform {

namespace {

// For example, "*.rtf" gives an empty path and the dialog starts with nothing selected, while
// "notes.rtf" is preselected as given.
QString startPath(const QString& fileName) {
    // A pattern such as "*.rtf" is no path to start in; the filter shows it.
    return fileName.contains(QLatin1Char('*')) ? QString() : fileName;
}

} // namespace

std::optional<QString> QtDialogs::fileDialog(QFileDialog::AcceptMode mode, const QString& filter,
                                             const QString& fileName) {
    const ModalScope modal;
    QFileDialog dialog(m_parent, QString(), QString(), filter);
    dialog.setAcceptMode(mode);
    // A typed name of a missing file is accepted, and a save replaces an
    // existing file without asking.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!startPath(fileName).isEmpty())
        dialog.selectFile(fileName);
    // An accepted dialog with no selected file counts as a cancel, so constFirst below always has
    // an entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::openFile(const QString& filter, const QString& fileName) {
    return fileDialog(QFileDialog::AcceptOpen, filter, fileName);
}

std::optional<QString> QtDialogs::saveFile(const QString& filter, const QString& fileName) {
    return fileDialog(QFileDialog::AcceptSave, filter, fileName);
}

std::optional<QColor> QtDialogs::colour(const QColor& initial) {
    const ModalScope modal;
    QColorDialog dialog(initial, m_parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

std::optional<QFont> QtDialogs::font(const QFont& initial) {
    const ModalScope modal;
    bool ok = false;
    const QFont chosen =
        QFontDialog::getFont(&ok, initial, m_parent, QString(), QFontDialog::DontUseNativeDialog);
    if (!ok)
        return std::nullopt;
    return chosen;
}

std::optional<QString> QtDialogs::prompt(const QString& title, const QString& prompt,
                                         const QString& defaultText) {
    const ModalScope modal;
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

void QtDialogs::error(const QString& title, const QString& text) {
    const ModalScope modal;
    QMessageBox::warning(m_parent, title, text);
}

bool QtDialogs::confirm(const QString& title, const QString& question) {
    const ModalScope modal;
    return QMessageBox::question(m_parent, title, question) == QMessageBox::Yes;
}

Dialogs::Unsaved QtDialogs::askAboutUnsaved(const QString& title, const QString& question) {
    const ModalScope modal;
    // Save is the default button, so Enter saves.
    switch (QMessageBox::warning(m_parent, title, question,
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                 QMessageBox::Save)) {
    case QMessageBox::Save:
        return Unsaved::Save;
    case QMessageBox::Discard:
        return Unsaved::Discard;
    default:
        return Unsaved::Cancel; // Escape and the close box too
    }
}

std::optional<int> QtDialogs::choose(const QString& title, const QString& question,
                                     const QStringList& answers) {
    const ModalScope modal;
    // No standard buttons at first, so the only answers are the given ones plus the Cancel added
    // below.
    QMessageBox box(QMessageBox::Warning, title, question, QMessageBox::NoButton, m_parent);
    QList<QAbstractButton*> buttons;
    // The first answer takes AcceptRole and becomes the default button. The others take
    // ActionRole. The position in `buttons` is the answer's index.
    for (const QString& answer : answers)
        buttons.append(box.addButton(answer, buttons.isEmpty() ? QMessageBox::AcceptRole
                                                               : QMessageBox::ActionRole));
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.constFirst()));
    box.addButton(QMessageBox::Cancel);
    box.exec();
    // Cancel, Escape and the close box leave a button that is not in `buttons`, so indexOf gives
    // -1 and the result is nullopt. With answers {"Keep", "Drop"}, clicking "Drop" gives 1.
    const qsizetype taken = buttons.indexOf(box.clickedButton());
    if (taken < 0)
        return std::nullopt;
    return int(taken);
}

bool DesktopBrowser::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

std::optional<QString> QtClipboard::text() {
    // The clipboard is read only when its owner answers within ClipboardPatienceMs; otherwise
    // nothing is read and the result is nullopt.
    if (!clipboardOwnerAnswers(ClipboardPatienceMs))
        return std::nullopt;
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void QtClipboard::clear() {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

bool QtPrinter::hasDefaultPrinter() {
    return !QPrinterInfo::defaultPrinter().isNull();
}

void QtPrinter::printLine(const QString& text) {
    // Lines accumulate in m_document, each ending in a newline; m_open records that there is
    // something for endDoc to print.
    m_open = true;
    m_document += text;
    m_document += QLatin1Char('\n');
}

void QtPrinter::endDoc() {
    if (!m_open)
        return;
    // Cleared before printing, so a second endDoc in a row returns at once.
    m_open = false;
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Tavrin Dovra to Go"));
    QTextDocument document;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    // The source is shown as typed: no shaping, so no ligatures.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSize(9);
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    // A line wider than the page wraps at a word boundary, or inside a word when a single word is
    // too wide.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(m_document);
    document.print(&printer);
    // Emptied after printing, so the next printLine starts a new document.
    m_document.clear();
}

QDateTime SystemClock::now() {
    QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    // Milliseconds are dropped: 10:15:42.731 becomes 10:15:42, while the date is kept.
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    return now;
}

} // namespace platform
