#pragma once

#include "platform/services.h"
#include "platform/units.h"

#include <QString>

namespace platform {

// The open, save, colour and font dialogs with the values they share. A
// confirmed dialog stores its choice; a cancelled one changes nothing.
class CommonDialog {
public:
    explicit CommonDialog(Dialogs& dialogs)
        : m_dialogs(dialogs) {}

    QString FileName;
    QString Filter;
    ColourValue Color = 0;
    QString FontName;
    float FontSize = 8;

    bool ShowOpen();
    bool ShowSave();
    bool ShowColor();
    bool ShowFont();

private:
    Dialogs& m_dialogs;
};

} // namespace platform
