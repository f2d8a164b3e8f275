#include "text/text.h"

#include "platform/backgroundload.h"
#include "platform/files.h"
#include "platform/richtextbox.h"

#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTextCursor>

#include <algorithm>
#include <array>

using namespace platform;

namespace {

const FontSpec buttonBold{"", 8.25, true, false, false};
const FontSpec buttonItalic{"", 8.25, false, true, false};
const FontSpec buttonUnderline{"", 8.25, false, false, true};

// A graphical button of the row: 615 x 615 twips at top 120.
Control button(const char* name, int left, int tabIndex, const char* picture,
               const char* accessibleName, std::optional<FontSpec> font = std::nullopt) {
    return {.name = name,
            .kind = Kind::CommandButton,
            .left = left,
            .top = 120,
            .width = 615,
            .height = 615,
            .flags = Graphical,
            .tabIndex = tabIndex,
            .font = font,
            .accessibleName = accessibleName,
            .picture = picture};
}

Control captioned(const char* name, const char* caption, int left, int tabIndex) {
    return {.name = name,
            .kind = Kind::CommandButton,
            .caption = caption,
            .left = left,
            .top = 120,
            .width = 615,
            .height = 615,
            .tabIndex = tabIndex};
}

const std::array<Control, 15> layoutRows = {{
    {.name = "RichTextBox1",
     .kind = Kind::Custom,
     .left = 120,
     .top = 840,
     .width = 11655,
     .height = 6135,
     .tabIndex = 0,
     .backColour = WindowBackground,
     .font = FontSpec{"Arial", 9.75},
     .accessibleName = "Document"},
    button("Command1", 120, 1, ":/icons/t_new.svg", "Remove Selection"),
    button("Command2", 720, 2, ":/icons/t_open.svg", "Insert File Name"),
    button("Command3", 1320, 3, ":/icons/t_save.svg", "Save"),
    button("Command4", 2400, 4, ":/icons/t_bold.svg", "Bold", buttonBold),
    button("Command5", 3000, 5, ":/icons/t_italic.svg", "Italic", buttonItalic),
    button("Command13", 3600, 13, ":/icons/t_underline.svg", "Underline", buttonUnderline),
    button("Command6", 4680, 6, ":/icons/t_left.svg", "Align Left"),
    button("Command7", 5280, 7, ":/icons/t_centre.svg", "Centre"),
    button("Command8", 5880, 8, ":/icons/t_right.svg", "Align Right"),
    captioned("Command9", "Size +", 7200, 9),
    captioned("Command10", "Size -", 7920, 10),
    captioned("Command11", "font", 8640, 11),
    button("Command12", 9360, 12, ":/icons/t_colour.svg", "Text Colour"),
    button("Command14", 10080, 14, ":/icons/t_print.svg", "Print"),
}};

} // namespace

ToolWindow::Settings TextForm::windowSettings() {
    return {.name = "Text",
            .caption = "Tavrin Scrivo Express",
            .restoredClientTwips = QRect(240, 810, 11880, 8310),
            .icon = ":/icons/page.svg",
            .firstFocus = "RichTextBox1"};
}

TextForm::TextForm(Services& services)
    : m_services(services)
    , CommonDialog1(services.dialogs) {
    const QHash<QString, Factory> factories = {
        {QStringLiteral("RichTextBox1"), [](const Control& row, QWidget* parent) -> QWidget* {
             auto* box = new RichTextBox(parent);
             // The document's own font, so that text typed anywhere starts in it.
             box->document()->setDefaultFont(makeFont(*row.font, box->font()));
             return box;
         }}};
    const Controls c = buildLayout(this, layoutRows, factories);
    RichTextBox1 = c.get<RichTextBox>("RichTextBox1");

    // Color 0 and FontSize 8 are the dialog's own starting values.
    CommonDialog1.FileName = QStringLiteral("*.rtf");
    CommonDialog1.Filter = QStringLiteral("Rich Text (*.rtf)");

    const std::array<std::pair<const char*, void (TextForm::*)()>, 14> handlers = {{
        {"Command1", &TextForm::Command1Click},
        {"Command2", &TextForm::Command2Click},
        {"Command3", &TextForm::Command3Click},
        {"Command4", &TextForm::Command4Click},
        {"Command5", &TextForm::Command5Click},
        {"Command13", &TextForm::Command13Click},
        {"Command6", &TextForm::Command6Click},
        {"Command7", &TextForm::Command7Click},
        {"Command8", &TextForm::Command8Click},
        {"Command9", &TextForm::Command9Click},
        {"Command10", &TextForm::Command10Click},
        {"Command11", &TextForm::Command11Click},
        {"Command12", &TextForm::Command12Click},
        {"Command14", &TextForm::Command14Click},
    }};
    for (const auto& [name, handler] : handlers) {
        auto* button = c.get<QPushButton>(name);
        // A click leaves the caret and the selection in the document, as a
        // word processor's toolbar does; Tab still reaches the buttons.
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, handler);
    }

    mnuFile = new QMenu(QStringLiteral("File"), this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuEdit = new QMenu(QStringLiteral("Edit"), this);
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    const std::array<std::tuple<QMenu*, const char*, const char*, void (TextForm::*)()>, 6> items =
        {{
            {mnuFile, "mnuNew", "New", &TextForm::mnuNewClick},
            {mnuFile, "mnuOpen", "Open", &TextForm::mnuOpenClick},
            {mnuFile, "mnuQuit", "Quit", &TextForm::mnuQuitClick},
            {mnuEdit, "mnuCut", "Cut", &TextForm::mnuCutClick},
            {mnuEdit, "mnuCopy", "Copy", &TextForm::mnuCopyClick},
            {mnuEdit, "mnuPaste", "Paste", &TextForm::mnuPasteClick},
        }};
    for (const auto& [menu, name, caption, handler] : items) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    }
}

// --- the fourteen buttons -------------------------------------------------

void TextForm::Command1Click() {
    RichTextBox1->setSelRTF(QString());
}

void TextForm::Command2Click() {
    // A cancelled dialog still puts in the name it holds.
    CommonDialog1.ShowOpen();
    if (!ToolWindow::isOpen(this))
        return;
    RichTextBox1->setSelRTF(CommonDialog1.FileName);
}

void TextForm::Command3Click() {
    if (!CommonDialog1.ShowSave() || !ToolWindow::isOpen(this))
        return; // nothing is written or replaced
    QString reason;
    if (RichTextBox1->SaveFile(CommonDialog1.FileName, &reason)) {
        RichTextBox1->document()->setModified(false);
        return;
    }
    m_services.dialogs.error(QStringLiteral("Save"),
                             fileFailure(QStringLiteral("The document could not be saved as"),
                                         CommonDialog1.FileName, reason));
}

void TextForm::Command4Click() {
    RichTextBox1->setSelBold(RichTextBox1->SelBold() != true);
}

void TextForm::Command5Click() {
    RichTextBox1->setSelItalic(true);
}

void TextForm::Command13Click() {
    RichTextBox1->setSelUnderline(RichTextBox1->SelUnderline() != true);
}

void TextForm::Command6Click() {
    RichTextBox1->setSelAlignment(RichTextBox::AlignLeft);
}

void TextForm::Command7Click() {
    RichTextBox1->setSelAlignment(RichTextBox::AlignCentre);
}

void TextForm::Command8Click() {
    RichTextBox1->setSelAlignment(RichTextBox::AlignRight);
}

void TextForm::changeSize(double delta) {
    const auto size = RichTextBox1->SelFontSize();
    if (!size) {
        // Mixed sizes: each run moves by itself.
        RichTextBox1->addToEachRunFontSize(delta, smallestSize, largestSize);
        return;
    }
    RichTextBox1->setSelFontSize(std::clamp(*size + delta, smallestSize, largestSize));
}

void TextForm::Command9Click() {
    changeSize(+1);
}

void TextForm::Command10Click() {
    changeSize(-1);
}

void TextForm::Command11Click() {
    // A cancelled dialog still applies the name and size it holds; an empty
    // name leaves the typeface as it is.
    CommonDialog1.ShowFont();
    if (!ToolWindow::isOpen(this))
        return;
    // Typeface and size are one step to undo.
    QTextCursor step = RichTextBox1->textCursor();
    step.beginEditBlock();
    if (!CommonDialog1.FontName.isEmpty())
        RichTextBox1->setSelFontName(CommonDialog1.FontName);
    RichTextBox1->setSelFontSize(
        std::clamp(double(CommonDialog1.FontSize), smallestSize, largestSize));
    step.endEditBlock();
}

void TextForm::Command12Click() {
    CommonDialog1.ShowColor();
    if (!ToolWindow::isOpen(this))
        return;
    RichTextBox1->setSelColor(CommonDialog1.Color);
}

void TextForm::Command14Click() {
    if (!m_services.printer.hasDefaultPrinter()) {
        m_services.dialogs.error(QStringLiteral("Print"),
                                 QStringLiteral("There is no default printer, so nothing was "
                                                "printed. Set up a printer and try again."));
        return;
    }
    m_services.printer.printLine(QString::fromLatin1(RichTextBox1->TextRTF()));
}

// --- the menu bar ---------------------------------------------------------

bool TextForm::mayDiscard() {
    if (!RichTextBox1->document()->isModified())
        return true;
    const bool discard =
        m_services.dialogs.confirm(QStringLiteral("Tavrin Scrivo Express"),
                                   QStringLiteral("The document has changed since it was last "
                                                  "saved. Discard the changes?"));
    return discard && ToolWindow::isOpen(this);
}

void TextForm::mnuNewClick() {
    if (!mayDiscard())
        return;
    RichTextBox1->clear();
    RichTextBox1->document()->clearUndoRedoStacks(); // a new document, a new history
    RichTextBox1->document()->setModified(false);
}

void TextForm::mnuOpenClick() {
    const QString earlierName = CommonDialog1.FileName;
    if (!mayDiscard() || !CommonDialog1.ShowOpen() || !ToolWindow::isOpen(this))
        return;
    // Read on a worker, so a large file does not stop the window; the
    // document changes only when the whole file has been read.
    const QString path = CommonDialog1.FileName;
    const QFont font = RichTextBox1->document()->defaultFont();
    struct Outcome {
        std::unique_ptr<QTextDocument> document;
        QString reason;
    };
    auto outcome = std::make_shared<Outcome>();
    BackgroundLoad::start(
        this, QStringLiteral("Opening %1").arg(QFileInfo(path).fileName()),
        [path, font, outcome](BackgroundLoad::Progress& progress) {
            outcome->document = RichTextBox::readFile(path, font, &outcome->reason,
                                                      [&progress](qint64 done, qint64 total) {
                                                          progress.total = total;
                                                          progress.done = done;
                                                          return !progress.cancelled;
                                                      });
        },
        [this, path, outcome] {
            if (outcome->document) {
                RichTextBox1->takeDocument(std::move(outcome->document));
                return;
            }
            m_services.dialogs.error(
                QStringLiteral("Open"),
                fileFailure(QStringLiteral("The document could not be opened from"), path,
                            outcome->reason));
        },
        [this, earlierName] { CommonDialog1.FileName = earlierName; }); // as before
}

void TextForm::mnuQuitClick() {
    if (mayDiscard())
        ToolWindow::closeWindowOf(this); // as its close box does, not the whole suite
}

void TextForm::mnuCutClick() {
    RichTextBox1->cut();
}

void TextForm::mnuCopyClick() {
    RichTextBox1->copy();
}

void TextForm::mnuPasteClick() {
    RichTextBox1->paste();
}
