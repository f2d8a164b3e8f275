#pragma once

#include "platform/services.h"
#include "platform/toolwindow.h"

class QPlainTextEdit;
class QPushButton;

// The clipboard viewer: the clipboard's text as it was when the window was
// created, and a button that empties the clipboard.
class Clip : public platform::ToolWindow {
    Q_OBJECT
public:
    Clip(QMdiArea* area, platform::Services& services, QObject* parent = nullptr);

    // Handlers.
    void Command1Click();

protected:
    void createControls(QWidget* client) override;
    void Load() override;
    void controlsDestroyed() override;

private:
    platform::Services& m_services;
    QPlainTextEdit* txtText = nullptr;
    QPushButton* Command1 = nullptr;
};
