#include "text/text.h"

#include "platform/files.h"
#include "platform/richtextbox.h"

#include <QMenu>
#include <QPushButton>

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

const std::array<Control, 15> layout = {{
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

Text::Text(QMdiArea* area, Services& services, QObject* parent)
    : ToolWindow(area,
                 {.name = "Text",
                  .caption = "Tavrin Scrivo Express",
                  .restoredClientTwips = QRect(240, 810, 11880, 8310),
                  .icon = ":/icons/page.svg",
                  .firstFocus = "RichTextBox1"},
                 parent)
    , m_services(services) {}

QList<QMenu*> Text::menus() const {
    if (!mnuFile || !mnuEdit)
        return {};
    return {mnuFile, mnuEdit};
}

void Text::createControls(QWidget* client) {
    const QHash<QString, Factory> factories = {
        {QStringLiteral("RichTextBox1"), [](const Control& row, QWidget* parent) -> QWidget* {
             auto* box = new RichTextBox(parent);
             // The document's own font, so that text typed anywhere starts in it.
             box->document()->setDefaultFont(makeFont(*row.font, box->font()));
             return box;
         }}};
    const Controls c = buildLayout(client, layout, factories);
    RichTextBox1 = c.get<RichTextBox>("RichTextBox1");

    CommonDialog1.emplace(m_services.dialogs);
    CommonDialog1->FileName = QStringLiteral("*.rtf");
    CommonDialog1->Filter = QStringLiteral("Rich Text (*.rtf)");
    CommonDialog1->Color = 0;
    CommonDialog1->FontSize = 8;

    const std::array<std::pair<const char*, void (Text::*)()>, 14> handlers = {{
        {"Command1", &Text::Command1Click},
        {"Command2", &Text::Command2Click},
        {"Command3", &Text::Command3Click},
        {"Command4", &Text::Command4Click},
        {"Command5", &Text::Command5Click},
        {"Command13", &Text::Command13Click},
        {"Command6", &Text::Command6Click},
        {"Command7", &Text::Command7Click},
        {"Command8", &Text::Command8Click},
        {"Command9", &Text::Command9Click},
        {"Command10", &Text::Command10Click},
        {"Command11", &Text::Command11Click},
        {"Command12", &Text::Command12Click},
        {"Command14", &Text::Command14Click},
    }};
    for (const auto& [name, handler] : handlers)
        connect(c.get<QPushButton>(name), &QPushButton::clicked, this, handler);

    mnuFile = new QMenu(QStringLiteral("File"), client);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuEdit = new QMenu(QStringLiteral("Edit"), client);
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    const std::array<std::tuple<QMenu*, const char*, const char*, void (Text::*)()>, 6> items = {{
        {mnuFile, "mnuNew", "New", &Text::mnuNewClick},
        {mnuFile, "mnuOpen", "Open", &Text::mnuOpenClick},
        {mnuFile, "mnuQuit", "Quit", &Text::mnuQuitClick},
        {mnuEdit, "mnuCut", "Cut", &Text::mnuCutClick},
        {mnuEdit, "mnuCopy", "Copy", &Text::mnuCopyClick},
        {mnuEdit, "mnuPaste", "Paste", &Text::mnuPasteClick},
    }};
    for (const auto& [menu, name, caption, handler] : items) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    }
}

void Text::controlsDestroyed() {
    RichTextBox1 = nullptr;
    CommonDialog1.reset();
}

// --- the fourteen buttons -------------------------------------------------

void Text::Command1Click() {
    RichTextBox1->setSelRTF(QString());
}

void Text::Command2Click() {
    // A cancelled dialog still puts in the name it holds.
    CommonDialog1->ShowOpen();
    RichTextBox1->setSelRTF(CommonDialog1->FileName);
}

void Text::Command3Click() {
    if (!CommonDialog1->ShowSave())
        return; // nothing is written or replaced
    QString reason;
    if (RichTextBox1->SaveFile(CommonDialog1->FileName, &reason)) {
        RichTextBox1->document()->setModified(false);
        return;
    }
    m_services.dialogs.error(QStringLiteral("Save"),
                             fileFailure(QStringLiteral("The document could not be saved as"),
                                         CommonDialog1->FileName, reason));
}

void Text::Command4Click() {
    RichTextBox1->setSelBold(RichTextBox1->SelBold() != true);
}

void Text::Command5Click() {
    RichTextBox1->setSelItalic(true);
}

void Text::Command13Click() {
    RichTextBox1->setSelUnderline(RichTextBox1->SelUnderline() != true);
}

void Text::Command6Click() {
    RichTextBox1->setSelAlignment(0);
}

void Text::Command7Click() {
    RichTextBox1->setSelAlignment(2);
}

void Text::Command8Click() {
    RichTextBox1->setSelAlignment(1);
}

void Text::changeSize(double delta) {
    const auto size = RichTextBox1->SelFontSize();
    if (!size) {
        // Mixed sizes: each run moves by itself.
        RichTextBox1->addToEachRunFontSize(delta, smallestSize, largestSize);
        return;
    }
    RichTextBox1->setSelFontSize(std::clamp(*size + delta, smallestSize, largestSize));
}

void Text::Command9Click() {
    changeSize(+1);
}

void Text::Command10Click() {
    changeSize(-1);
}

void Text::Command11Click() {
    // A cancelled dialog still applies the name and size it holds; an empty
    // name leaves the typeface as it is.
    CommonDialog1->ShowFont();
    if (!CommonDialog1->FontName.isEmpty())
        RichTextBox1->setSelFontName(CommonDialog1->FontName);
    RichTextBox1->setSelFontSize(
        std::clamp(double(CommonDialog1->FontSize), smallestSize, largestSize));
}

void Text::Command12Click() {
    CommonDialog1->ShowColor();
    RichTextBox1->setSelColor(CommonDialog1->Color);
}

void Text::Command14Click() {
    if (!m_services.printer.hasDefaultPrinter()) {
        m_services.dialogs.error(QStringLiteral("Print"),
                                 QStringLiteral("There is no default printer, so nothing was "
                                                "printed. Set up a printer and try again."));
        return;
    }
    m_services.printer.printLine(QString::fromLatin1(RichTextBox1->TextRTF()));
}

// --- the menu bar ---------------------------------------------------------

bool Text::mayDiscard() {
    return !RichTextBox1->document()->isModified() ||
           m_services.dialogs.confirm(QStringLiteral("Tavrin Scrivo Express"),
                                      QStringLiteral("The document has changed since it was last "
                                                     "saved. Discard the changes?"));
}

void Text::mnuNewClick() {
    if (!mayDiscard())
        return;
    RichTextBox1->clear();
    RichTextBox1->document()->setModified(false);
}

void Text::mnuOpenClick() {
    if (!mayDiscard() || !CommonDialog1->ShowOpen())
        return;
    QString reason;
    if (!RichTextBox1->LoadFile(CommonDialog1->FileName, &reason))
        m_services.dialogs.error(
            QStringLiteral("Open"),
            fileFailure(QStringLiteral("The document could not be opened from"),
                        CommonDialog1->FileName, reason));
}

void Text::mnuQuitClick() {
    if (mayDiscard())
        Unload();
}

void Text::mnuCutClick() {
    RichTextBox1->cut();
}

void Text::mnuCopyClick() {
    RichTextBox1->copy();
}

void Text::mnuPasteClick() {
    RichTextBox1->paste();
}
