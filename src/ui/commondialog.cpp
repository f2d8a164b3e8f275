#include "ui/commondialog.h"

#include <QFont>

namespace platform {

bool CommonDialog::ShowOpen() {
    const auto chosen = m_dialogs.openFile(Filter, FileName);
    if (chosen)
        FileName = *chosen;
    return chosen.has_value();
}

bool CommonDialog::ShowSave() {
    const auto chosen = m_dialogs.saveFile(Filter, FileName);
    if (chosen)
        FileName = *chosen;
    return chosen.has_value();
}

bool CommonDialog::ShowColor() {
    const auto chosen = m_dialogs.colour(toQColor(Color));
    if (chosen)
        Color = fromQColor(*chosen);
    return chosen.has_value();
}

bool CommonDialog::ShowFont() {
    QFont initial;
    if (!FontName.isEmpty())
        initial.setFamily(FontName);
    if (FontSize > 0)
        initial.setPointSizeF(FontSize);
    const auto chosen = m_dialogs.font(initial);
    if (chosen) {
        FontName = chosen->family();
        FontSize = float(chosen->pointSizeF());
    }
    return chosen.has_value();
}

} // namespace platform
