#pragma once

#include "platform/services.h"
#include "platform/units.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// How a dialog that a form showed ended. The form's handler waits inside
// the dialog while events go on, and one of them may close the form's
// window: the dialog then ends as OwnerClosed whatever the user chose, and
// the handler stops, as its window is gone.
enum class [[nodiscard]] DialogOutcome{Chosen, Cancelled, OwnerClosed};

// The dialogs a form shows: the open, save, colour and font dialogs with
// the values they share, and its questions and prompts. A confirmed dialog
// stores its choice; a cancelled one changes nothing.
class CommonDialog {
public:
    // `owner` is the form whose handlers show the dialogs.
    CommonDialog(Dialogs& dialogs, const QWidget* owner)
        : m_dialogs(dialogs)
        , m_owner(owner) {}

    QString FileName;
    QString Filter;
    ColourValue Color = 0;
    QString FontName;
    float FontSize = 8;

    DialogOutcome ShowOpen();
    DialogOutcome ShowSave();
    DialogOutcome ShowColor();
    DialogOutcome ShowFont();

    // A question: Chosen for yes, Cancelled for no.
    DialogOutcome confirm(const QString& title, const QString& question);
    // A line of text, offering `text` and taking what was typed when Chosen.
    DialogOutcome prompt(const QString& title, const QString& prompt, QString* text);
    // A question with answers of its own, the first the default; when
    // Chosen, `taken` is the index of the one taken.
    DialogOutcome choose(const QString& title, const QString& question, const QStringList& answers,
                         int* taken);

private:
    // The one place that says how a dialog ended.
    DialogOutcome ended(bool chosen) const;

    Dialogs& m_dialogs;
    const QWidget* m_owner;
};

} // namespace platform
