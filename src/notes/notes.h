#pragma once

#include "platform/services.h"
#include "platform/toolwindow.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The notes journal: a date line and a note, appended to the notes file.
class Notes : public platform::ToolWindow {
    Q_OBJECT
public:
    Notes(QMdiArea* area, platform::Services& services, QObject* parent = nullptr);

    // "Orq Notes.txt" in the home directory ("C:\Orq Notes.txt" on Windows).
    static QString notesFilePath();
    // One entry as the file holds it: date line, note, empty line, in CR LF.
    static QByteArray entryBytes(const QString& date, const QString& note);

    // Handlers.
    void DefaultClick();
    void textChange();
    void ClrClick();
    void EntryClick();

protected:
    void createControls(QWidget* client) override;
    void Load() override;
    void controlsDestroyed() override;

private:
    void wrapDate();

    platform::Services& m_services;
    QLineEdit* date = nullptr;
    QPlainTextEdit* text = nullptr;
    QPushButton* Default = nullptr;
    QPushButton* Entry = nullptr;
    QPushButton* Clr = nullptr;
};
