/*
 * Builds the notes journal form from a fixed table of five controls and appends each entry to a
 * text file in the home directory. The constructor wires the buttons: Default wraps the date box
 * in brackets once more, Add Entry writes the date and the note to the file, and Clear empties the
 * note. Any change to the note enables Add Entry again. A successful append disables it until the
 * next change, while a failed one reports through the services' dialogs and leaves it enabled so
 * the entry can be tried again.
 */
#include "notes/notes.h"

#include "platform/files.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <array>

using namespace platform;

namespace {

const std::array<Control, 5> layoutRows = {{
    {.name = "date",
     .kind = Kind::TextBox,
     .left = 240,
     .top = 4440,
     .width = 2655,
     .height = 285,
     .tabIndex = 0,
     .backColour = 0x00E0E0E0,
     .accessibleName = QT_TRANSLATE_NOOP("NotesForm", "Date")},
    {.name = "text",
     .kind = Kind::TextBox,
     .left = 240,
     .top = 240,
     .width = 7575,
     .height = 4095,
     .flags = MultiLine | ScrollVertical,
     .tabIndex = 1,
     .backColour = 0x00FFFFFF,
     .font = FontSpec{"Arial", 9},
     .accessibleName = QT_TRANSLATE_NOOP("NotesForm", "Notes")},
    {.name = "Default",
     .kind = Kind::CommandButton,
     .caption = QT_TRANSLATE_NOOP("NotesForm", "&Default Date"),
     .left = 3000,
     .top = 4440,
     .width = 1935,
     .height = 375,
     .tabIndex = 2},
    {.name = "Entry",
     .kind = Kind::CommandButton,
     .caption = QT_TRANSLATE_NOOP("NotesForm", "&Add Entry"),
     .left = 4920,
     .top = 4440,
     .width = 1815,
     .height = 375,
     .tabIndex = 3},
    {.name = "Clr",
     .kind = Kind::CommandButton,
     .caption = QT_TRANSLATE_NOOP("NotesForm", "Clear"),
     .left = 6720,
     .top = 4440,
     .width = 1095,
     .height = 375,
     .tabIndex = 4},
}};

const QByteArray crlf = QByteArrayLiteral("\r\n");

} // namespace

ToolWindow::Settings NotesForm::windowSettings() {
    return {.name = "Notes",
            .caption = "Tavrin Notes",
            .restoredClientTwips = QRect(1665, 1755, 7935, 5025),
            .icon = ":/icons/notes.svg",
            .firstFocus = "date"};
}

QString NotesForm::notesFilePath() {
    return QDir::home().filePath(QStringLiteral("Orq Notes.txt"));
}

// Example: date "[ x ]" and note "a\nb" give "[ x ]\r\na\r\nb\r\n\r\n", encoded in the local 8-bit
// encoding.
QByteArray NotesForm::entryBytes(const QString& dateText, const QString& note) {
    QString body = note;
    // Existing CR LF pairs are first reduced to LF, so the next replace cannot turn them into
    // "\r\r\n".
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QByteArray bytes = dateText.toLocal8Bit();
    bytes += crlf;
    bytes += body.toLocal8Bit();
    bytes += crlf;
    bytes += crlf;
    return bytes;
}

NotesForm::NotesForm(Services& services)
    : m_services(services) {
    const Controls c = buildLayout(this, layoutRows);
    date = c.get<QLineEdit>("date");
    text = c.get<QPlainTextEdit>("text");
    Entry = c.get<QPushButton>("Entry");

    connect(c.get<QPushButton>("Default"), &QPushButton::clicked, this, &NotesForm::wrapDateAgain);
    connect(Entry, &QPushButton::clicked, this, &NotesForm::addEntry);
    connect(c.get<QPushButton>("Clr"), &QPushButton::clicked, this, &NotesForm::clearNote);
    // Setting the note's text in code also emits textChanged, so Clear on a non-empty note enables
    // Add Entry.
    connect(text, &QPlainTextEdit::textChanged, this, &NotesForm::enableEntry);
}

void NotesForm::wrapDate() {
    // Brackets are added, never checked, so each call nests once more: "x" becomes "[ x ]", then
    // "[ [ x ] ]".
    date->setText(QStringLiteral("[ ") + date->text() + QStringLiteral(" ]"));
}

void NotesForm::Load() {
    wrapDate();
}

void NotesForm::wrapDateAgain() {
    wrapDate();
}

void NotesForm::enableEntry() {
    Entry->setEnabled(true);
}

void NotesForm::clearNote() {
    // Emptying an empty note is no change, so it leaves Entry as it is.
    if (!text->document()->isEmpty())
        text->setPlainText(QString());
}

void NotesForm::addEntry() {
    const QString path = NotesForm::notesFilePath();
    // The raw text keeps non-breaking spaces; only line breaks change.
    QString note = text->document()->toRawText();
    // The raw text separates blocks with U+2029 and may hold U+2028. Turning both into '\n' lets
    // entryBytes write them as CR LF.
    note.replace(QChar::ParagraphSeparator, u'\n');
    note.replace(QChar::LineSeparator, u'\n');
    const QByteArray entry = NotesForm::entryBytes(date->text(), note);

    if (const FileError error = appendFile(path, entry); error.failed()) {
        m_services.dialogs.error(tr("Add Entry"), fileFailure(tr("The entry could not be added to"),
                                                              path, error.text()));
        return;
    }
    // Disabled only after the write succeeds, so the same note is not appended twice unless it is
    // edited.
    Entry->setEnabled(false);
}
