/*
 * Each Show method hands the current shared value (file name, colour or font) to the Dialogs
 * service, stores what comes back only when something does, and reports through ended; the
 * question, prompt and choice methods follow the same path. The owner is checked after the dialog
 * returns, because events keep running while it is open.
 */
#include "ui/commondialog.h"

#include "ui/toolwindow.h"

#include <QFont>

namespace platform {

// The owner check comes first, so a window closed while the dialog was up gives OwnerClosed even
// when the user chose, and the caller must not touch the form.
DialogOutcome CommonDialog::ended(bool chosen) const {
    if (!ToolWindow::isOpen(m_owner))
        return DialogOutcome::OwnerClosed;
    return chosen ? DialogOutcome::Chosen : DialogOutcome::Cancelled;
}

DialogOutcome CommonDialog::ShowOpen() {
    const auto chosen = m_dialogs.openFile(Filter, FileName);
    if (chosen)
        FileName = *chosen;
    return ended(chosen.has_value());
}

DialogOutcome CommonDialog::ShowSave() {
    const auto chosen = m_dialogs.saveFile(Filter, FileName);
    if (chosen)
        FileName = *chosen;
    return ended(chosen.has_value());
}

DialogOutcome CommonDialog::ShowColor() {
    const auto chosen = m_dialogs.colour(toQColor(Color));
    if (chosen)
        Color = fromQColor(*chosen);
    return ended(chosen.has_value());
}

DialogOutcome CommonDialog::ShowFont() {
    // An empty FontName or a size of zero or less keeps the default QFont's family or size.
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
    return ended(chosen.has_value());
}

DialogOutcome CommonDialog::confirm(const QString& title, const QString& question) {
    return ended(m_dialogs.confirm(title, question));
}

DialogOutcome CommonDialog::prompt(const QString& title, const QString& prompt, QString* text) {
    // `text` is read before the dialog opens, so it must point to a string even when the user
    // cancels.
    const auto typed = m_dialogs.prompt(title, prompt, *text);
    if (typed)
        *text = *typed;
    return ended(typed.has_value());
}

DialogOutcome CommonDialog::choose(const QString& title, const QString& question,
                                   const QStringList& answers, int* taken) {
    // `taken` is written only when an answer came back; on Cancelled it keeps its old value.
    const std::optional<int> answer = m_dialogs.choose(title, question, answers);
    if (answer)
        *taken = *answer;
    return ended(answer.has_value());
}

} // namespace platform
