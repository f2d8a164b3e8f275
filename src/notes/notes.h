#pragma once

#include "platform/services.h"
#include "ui/formwindow.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The notes journal's form: a date line and a note, appended to the notes
// file.
class NotesForm : public QWidget {
    Q_OBJECT
public:
    static platform::ToolWindow::Settings windowSettings();
    // "Orq Notes.txt" in the home directory, on every system.
    static QString notesFilePath();
    // One entry as the file holds it: date line, note, empty line, in CR LF.
    static QByteArray entryBytes(const QString& date, const QString& note);
    explicit NotesForm(platform::Services& services);

    // The load action: wraps the date box in brackets.
    void Load();

    // Handlers.
    void wrapDateAgain();
    void enableEntry();
    void clearNote();
    void addEntry();

private:
    void wrapDate();

    platform::Services& m_services;
    QLineEdit* date = nullptr;
    QPlainTextEdit* text = nullptr;
    QPushButton* Entry = nullptr;
};

// The notes journal. It keeps nothing outside its form.
using Notes = platform::FormWindow<NotesForm>;
