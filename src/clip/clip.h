#pragma once

#include "platform/services.h"
#include "ui/formwindow.h"

#include <QWidget>

#include <memory>

class QPlainTextEdit;

// The clipboard viewer's form: the clipboard's text as it was when the
// window was created, and a button that empties the clipboard.
class ClipForm : public QWidget {
    Q_OBJECT
public:
    static platform::ToolWindow::Settings windowSettings();
    explicit ClipForm(platform::Services& services);

    // The load action: takes the clipboard snapshot.
    void Load();

    // Handlers.
    void clearClipboard();

private:
    void showInSlices(std::shared_ptr<const QString> text, qsizetype from);

    platform::Services& m_services;
    QPlainTextEdit* txtText = nullptr;
};

// The clipboard viewer. It keeps nothing outside its form.
using Clip = platform::FormWindow<ClipForm>;
