#include "paint/paint.h"

#include "formats/pictures.h"
#include "kept/recovery.h"
#include "platform/files.h"
#include "platform/recentfiles.h"
#include "ui/accessibility.h"
#include "ui/keyedtoolbar.h"
#include "ui/picturebox.h"
#include "ui/saving.h"
#include "ui/windowtask.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPushButton>
#include <QShortcut>

#include <vector>

using namespace platform;

const std::array<PaintForm::Swatch, 18> PaintForm::swatches = {{
    {"Picture1", 0, 0x000000FF, QT_TRANSLATE_NOOP("PaintForm", "pure red")},
    {"Picture2", 240, 0x008080FF, QT_TRANSLATE_NOOP("PaintForm", "light red")},
    {"Picture3", 480, 0x0000FFFF, QT_TRANSLATE_NOOP("PaintForm", "yellow")},
    {"Picture4", 720, 0x0080FF80, QT_TRANSLATE_NOOP("PaintForm", "light green")},
    {"Picture5", 960, 0x00008000, QT_TRANSLATE_NOOP("PaintForm", "dark green")},
    {"Picture6", 1200, 0x00FF0000, QT_TRANSLATE_NOOP("PaintForm", "pure blue")},
    {"Picture7", 1440, 0x00800000, QT_TRANSLATE_NOOP("PaintForm", "navy")},
    {"Picture8", 1680, 0x00800080, QT_TRANSLATE_NOOP("PaintForm", "purple")},
    {"Picture9", 1920, 0x00C000C0, QT_TRANSLATE_NOOP("PaintForm", "violet")},
    {"Picture10", 2160, 0x00FF00FF, QT_TRANSLATE_NOOP("PaintForm", "magenta")},
    {"Picture11", 2400, 0x00FFC0FF, QT_TRANSLATE_NOOP("PaintForm", "pale violet")},
    {"Picture12", 2640, 0x00404080, QT_TRANSLATE_NOOP("PaintForm", "brown")},
    {"Picture13", 2880, 0x000040C0, QT_TRANSLATE_NOOP("PaintForm", "rust")},
    {"Picture14", 3120, 0x000080FF, QT_TRANSLATE_NOOP("PaintForm", "orange")},
    {"Picture15", 3360, 0x0080C0FF, QT_TRANSLATE_NOOP("PaintForm", "light orange")},
    {"Picture16", 3600, 0x00C0C0FF, QT_TRANSLATE_NOOP("PaintForm", "pink")},
    {"Picture18", 3840, 0x00400040, QT_TRANSLATE_NOOP("PaintForm", "dark purple")},
    {"Picture19", 4080, 0x00FFFFFF, QT_TRANSLATE_NOOP("PaintForm", "white")},
}};

const std::array<int, 12> PaintForm::penWidths = {1, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55};

const std::array<PaintForm::Command, 6> PaintForm::commands = {{
    {.key = "new",
     .tooltip = QT_TRANSLATE_NOOP("PaintForm", "New Image"),
     .imageKey = "new",
     .run = &PaintForm::newPicture},
    {.key = "open",
     .tooltip = QT_TRANSLATE_NOOP("PaintForm", "Open File"),
     .imageKey = "open",
     .run = &PaintForm::openPicture},
    {.key = "save",
     .tooltip = QT_TRANSLATE_NOOP("PaintForm", "Save File"),
     .imageKey = "save",
     .run = &PaintForm::savePicture},
    {.key = "size",
     .tooltip = QT_TRANSLATE_NOOP("PaintForm", "Size"),
     .imageKey = "resize",
     .run = &PaintForm::resizeCanvas,
     .separatorBefore = true},
    {.key = "pencil",
     .tooltip = QT_TRANSLATE_NOOP("PaintForm", "Pencil"),
     .imageKey = "pencil",
     .run = &PaintForm::choosePencil,
     .separatorBefore = true},
    {.key = "line",
     .tooltip = QT_TRANSLATE_NOOP("PaintForm", "Line"),
     .imageKey = "line",
     .run = &PaintForm::chooseLine},
}};

namespace {

// Toolbar1's buttons at the design font: 16-pixel pictures on 23 x 22
// buttons.
constexpr QSize CommandIconSize(16, 16);
constexpr QSize CommandButtonSize(23, 22);
// A pencil move draws a short diagonal from the pointer, 10 twips each way.
constexpr float PencilMoveTwips = 10;
// The writer's quality for a kept picture: the lightest compression that
// still compresses (zlib level 1), as the copy is written often.
constexpr int KeptPictureQuality = 85;
// From about this many pixels (2048 x 2048) a kept copy takes long enough to
// write that a closing window shows its progress rather than stop.
constexpr qint64 LargeCopyPixels = qint64(2048) * 2048;

// The form's controls: the docked bars first, then what they and the
// client area hold, in front-to-back order of creation.
std::vector<Control> layoutRows() {
    std::vector<Control> rows = {
        {.name = "Toolbar1",
         .kind = Kind::Custom,
         .width = 11880,
         .height = 330,
         .flags = DockTop,
         .accessibleName = QT_TRANSLATE_NOOP("PaintForm", "Picture commands")},
        {.name = "Toolbar2",
         .kind = Kind::Container,
         .top = 330,
         .width = 1425,
         .height = 6765,
         .flags = DockLeft,
         .accessibleName = QT_TRANSLATE_NOOP("PaintForm", "Palette")},
        {.name = "picColor",
         .kind = Kind::PictureBox,
         .left = 120,
         .top = 0,
         .width = 135,
         .height = 4695,
         .parent = "Toolbar2",
         .backColour = 0x00404040,
         .accessibleName = QT_TRANSLATE_NOOP("PaintForm", "Current colour")},
    };
    for (const PaintForm::Swatch& s : PaintForm::swatches)
        rows.push_back({.name = s.name,
                        .kind = Kind::PictureBox,
                        .left = 360,
                        .top = s.top,
                        .width = 855,
                        .height = 255,
                        .flags = Clickable,
                        .parent = "Toolbar2",
                        .backColour = s.colour,
                        .accessibleName = s.colourName});
    rows.push_back({.name = "cmdColor",
                    .kind = Kind::CommandButton,
                    .caption = QT_TRANSLATE_NOOP("PaintForm", "More..."),
                    .left = 360,
                    .top = 4440,
                    .width = 855,
                    .height = 255,
                    .parent = "Toolbar2"});
    rows.push_back({.name = "Picture17",
                    .kind = Kind::PictureBox,
                    .left = 120,
                    .top = 4800,
                    .width = 1150,
                    .height = 1510,
                    .parent = "Toolbar2",
                    .accessibleName = QT_TRANSLATE_NOOP("PaintForm", "Pen width")});
    for (std::size_t i = 0; i < PaintForm::penWidths.size(); ++i)
        rows.push_back({.name = QStringLiteral("Command%1").arg(i + 3),
                        .kind = Kind::CommandButton,
                        .caption = QString::number(PaintForm::penWidths[i]),
                        .left = int(i % 3) * 360,
                        .top = int(i / 3) * 360,
                        .width = 375,
                        .height = 375,
                        .parent = "Picture17"});
    rows.push_back({.name = "picPicture",
                    .kind = Kind::PictureBox,
                    .left = 1440,
                    .top = 360,
                    .width = 10455,
                    .height = 6735,
                    .flags = AutoRedraw,
                    .backColour = WindowBackground,
                    .foreColour = WindowText,
                    .accessibleName = QT_TRANSLATE_NOOP("PaintForm", "Canvas")});
    rows.push_back({.name = "ToolPop",
                    .kind = Kind::PictureBox,
                    .left = 5160,
                    .top = 3000,
                    .width = 2535,
                    .height = 1215,
                    .flags = Hidden | PopUpBorder,
                    .accessibleName = QT_TRANSLATE_NOOP("PaintForm", "Tool chooser")});
    rows.push_back({.name = "Label1",
                    .kind = Kind::Label,
                    .caption = QT_TRANSLATE_NOOP("PaintForm", "Please select a tool..."),
                    .left = 240,
                    .top = 120,
                    .width = 2295,
                    .height = 375,
                    .parent = "ToolPop"});
    rows.push_back({.name = "Command1",
                    .kind = Kind::CommandButton,
                    .caption = QT_TRANSLATE_NOOP("PaintForm", "Pencil"),
                    .left = 120,
                    .top = 480,
                    .width = 1095,
                    .height = 495,
                    .parent = "ToolPop"});
    rows.push_back({.name = "Command2",
                    .kind = Kind::CommandButton,
                    .caption = QT_TRANSLATE_NOOP("PaintForm", "Line"),
                    .left = 1200,
                    .top = 480,
                    .width = 1095,
                    .height = 495,
                    .parent = "ToolPop"});
    return rows;
}

} // namespace

ToolWindow::Settings PaintForm::windowSettings() {
    return {.name = "Paint",
            .caption = "Tavrin Picture Edit",
            .restoredClientTwips = QRect(60, 870, 11880, 7095),
            .icon = ":/icons/paint.svg"};
}

PaintForm::PaintForm(PaintVariables& variables, Services& services)
    : m_variables(variables)
    , m_services(services)
    , ImageList1(scaledPixels(CommandIconSize), 0x00C0C0C0)
    , cdlPaint(services.dialogs, this) {
    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(0x00808080));
    // What is written straight on the grey (the tool chooser's caption)
    // reads on it whatever the desktop's colours.
    p.setColor(QPalette::WindowText, readableOn(p.color(QPalette::Window)));
    setPalette(p);
    setAutoFillBackground(true);

    QList<ToolbarEntry> entries;
    for (const Command& command : commands) {
        const QString imageKey = QString::fromLatin1(command.imageKey);
        ImageList1.add(imageKey, QStringLiteral(":/icons/") + imageKey + QStringLiteral("16.svg"));
        if (command.separatorBefore)
            entries.append(ToolbarEntry::separator());
        entries.append({.key = command.key, .tooltip = tr(command.tooltip), .imageKey = imageKey});
    }
    const std::vector<Control> rows = layoutRows();
    const QHash<QString, Factory> factories = {
        {QStringLiteral("Toolbar1"), [&](const Control&, QWidget* parent) -> QWidget* {
             return new KeyedToolbar(entries, ImageList1, scaledPixels(CommandButtonSize), parent);
         }}};
    const Controls c = buildLayout(this, rows, factories);
    for (const char* bar : {"Toolbar1", "Toolbar2"}) {
        // The bars keep the desktop's colours, not the form's grey.
        c.widget(bar)->setPalette(QGuiApplication::palette());
        c.widget(bar)->setAutoFillBackground(true);
    }

    // The dialog shows a filter without a name part as its pattern, "*.bmp".
    cdlPaint.Filter = QStringLiteral("*.bmp");
    Toolbar1 = c.get<KeyedToolbar>("Toolbar1");
    picPicture = c.get<PictureBox>("picPicture");
    picColor = c.get<PictureBox>("picColor");
    ToolPop = c.widget("ToolPop");
    Picture17 = c.widget("Picture17");
    // A screen reader hears the colour the strip shows.
    picColor->setAccessibleDescription(colourName(picColor->backColor()));

    connect(Toolbar1, &KeyedToolbar::ButtonClick, this, &PaintForm::runCommand);
    connect(picPicture, &PictureBox::MouseDown, this, &PaintForm::pressOnCanvas);
    connect(picPicture, &PictureBox::MouseMove, this, &PaintForm::moveOnCanvas);
    connect(picPicture, &PictureBox::MouseUp, this, &PaintForm::releaseOnCanvas);
    // The chooser's buttons choose as the toolbar's do, and close it.
    connect(c.get<QPushButton>("Command1"), &QPushButton::clicked, this, [this] {
        ToolPop->setVisible(false);
        choosePencil();
    });
    connect(c.get<QPushButton>("Command2"), &QPushButton::clicked, this, [this] {
        ToolPop->setVisible(false);
        chooseLine();
    });
    connect(c.get<QPushButton>("cmdColor"), &QPushButton::clicked, this, &PaintForm::chooseColour);
    for (const Swatch& s : swatches) {
        auto* swatch = c.get<PictureBox>(s.name);
        connect(swatch, &PictureBox::Click, this, [this, swatch] { takeSwatchColour(swatch); });
    }
    for (std::size_t i = 0; i < penWidths.size(); ++i) {
        m_widthButtons[i] = c.get<QPushButton>(QStringLiteral("Command%1").arg(i + 3));
        connect(m_widthButtons[i], &QPushButton::clicked, this,
                [this, width = penWidths[i]] { takeWidth(width); });
        // The width in use shows pressed.
        showsOnOffState(m_widthButtons[i]);
    }
    showWidthInUse(picPicture->drawWidth());
    showChosenTool(); // the tool outlives the form

    // Undo and redo of the canvas: keys only, nothing added to the layout.
    const auto key = [this](QKeySequence sequence, auto action) {
        auto* shortcut = new QShortcut(sequence, this, action);
        shortcut->setContext(Qt::WindowShortcut); // the form is visible only while in view
    };
    // They wait, as the canvas does, for a picture being opened or saved.
    const auto unlessBusy = [this](void (PaintForm::*handler)()) {
        return [this, handler] {
            if (!WindowTask::isRunning(this))
                (this->*handler)();
        };
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Z), unlessBusy(&PaintForm::undoOnCanvas));
    key(QKeySequence(Qt::CTRL | Qt::Key_Y), unlessBusy(&PaintForm::redoOnCanvas));
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), unlessBusy(&PaintForm::redoOnCanvas));
    // The canvas's view: zoom in and out, and back to a pixel a pixel.
    key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { picPicture->zoomIn(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { picPicture->zoomIn(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { picPicture->zoomOut(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { picPicture->zoomToActualSize(); });
    // The toolbar's file commands, with its handlers and dialogs.
    key(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { runKey(QStringLiteral("new")); });
    key(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { runKey(QStringLiteral("open")); });
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { runKey(QStringLiteral("save")); });

    // Unsaved drawing is kept aside as PNG: the image is shared here, at no
    // cost, and encoded on a worker with light compression, for speed.
    picPicture->document()->markSaved();
    m_kept.watch(m_services.recovery,
                 {.kind = QStringLiteral("picture"),
                  .suffix = QStringLiteral("png"),
                  .unsaved = [this] { return !picPicture->document()->isSaved(); },
                  .snapshot = [this]() -> Recovery::Writer {
                      return [image = picPicture->image()](QIODevice& device) {
                          QImageWriter writer(&device, "png");
                          writer.setQuality(KeptPictureQuality);
                          return writer.write(image);
                      };
                  },
                  .fileName = [this] { return cdlPaint.FileName; }});
}

void PaintForm::runKey(const QString& key) {
    if (!WindowTask::isRunning(this)) // the toolbar waits: opening, saving, restoring
        runCommand(key);
}

// --- the canvas and its tools -------------------------------------------

void PaintForm::pressOnCanvas(int button, int, float x, float y) {
    // A stroke, or a line, is one step to undo, from the first button down
    // until no button is held.
    const bool firstButton = picPicture->heldButtons() == button;
    if (firstButton && (m_variables.currentTool == PaintVariables::PencilTool ||
                        m_variables.currentTool == PaintVariables::LineTool))
        m_stroke = picPicture->document()->beginChange(Canvas::Kind::Strokes);
    switch (m_variables.currentTool) {
    case PaintVariables::NoTool:
        ToolPop->setVisible(true);
        break;
    case PaintVariables::PencilTool:
        picPicture->Line(x, y, x + 1, y + 1);
        break;
    case PaintVariables::LineTool:
        // The canvas is far smaller than a 32-bit range, so these always fit.
        m_variables.lineStartX = singleToLong(x).value_or(0);
        m_variables.lineStartY = singleToLong(y).value_or(0);
        break;
    default:
        break;
    }
}

void PaintForm::moveOnCanvas(int button, int, float x, float y) {
    if (button == 1 && m_variables.currentTool == PaintVariables::PencilTool)
        picPicture->Line(x, y, x + PencilMoveTwips, y + PencilMoveTwips);
}

void PaintForm::releaseOnCanvas(int, int, float x, float y) {
    if (m_variables.currentTool == PaintVariables::LineTool)
        picPicture->Line(float(m_variables.lineStartX), float(m_variables.lineStartY), x, y);
    if (picPicture->heldButtons() == 0)
        m_stroke.end();
    m_kept.changed();
}

void PaintForm::undoOnCanvas() {
    picPicture->undo();
    m_kept.changed();
}

void PaintForm::redoOnCanvas() {
    picPicture->redo();
    m_kept.changed();
}

void PaintForm::choosePencil() {
    m_variables.currentTool = PaintVariables::PencilTool;
    showChosenTool();
}

void PaintForm::chooseLine() {
    m_variables.currentTool = PaintVariables::LineTool;
    showChosenTool();
}

void PaintForm::showChosenTool() {
    Toolbar1->setChecked(QStringLiteral("pencil"),
                         m_variables.currentTool == PaintVariables::PencilTool);
    Toolbar1->setChecked(QStringLiteral("line"),
                         m_variables.currentTool == PaintVariables::LineTool);
}

// --- palette and pen widths ---------------------------------------------

QString PaintForm::colourName(ColourValue colour) {
    for (const Swatch& s : swatches)
        if (s.colour == colour)
            return tr(s.colourName);
    const QColor c = toQColor(colour);
    return tr("red %1, green %2, blue %3").arg(c.red()).arg(c.green()).arg(c.blue());
}

void PaintForm::takeColour(ColourValue colour) {
    picPicture->setForeColor(colour);
    picColor->setBackColor(colour);
    picColor->setAccessibleDescription(colourName(colour));
}

void PaintForm::takeSwatchColour(PictureBox* swatch) {
    takeColour(swatch->backColor());
}

void PaintForm::chooseColour() {
    // A cancelled dialog still hands over the colour it holds.
    if (cdlPaint.ShowColor() != DialogOutcome::OwnerClosed)
        takeColour(cdlPaint.Color);
}

void PaintForm::showWidthInUse(int width) {
    // The panel says the width in use, and its button shows pressed.
    Picture17->setAccessibleDescription(width == 1 ? tr("1 pixel") : tr("%1 pixels").arg(width));
    for (std::size_t i = 0; i < penWidths.size(); ++i)
        m_widthButtons[i]->setChecked(penWidths[i] == width);
}

void PaintForm::takeWidth(int width) {
    picPicture->setDrawWidth(width);
    showWidthInUse(width);
}

// --- toolbar commands ---------------------------------------------------

void PaintForm::runCommand(const QString& key) {
    for (const Command& command : commands) {
        if (key == QLatin1String(command.key)) {
            (this->*command.run)();
            // A click toggled the tool's button; the tool chosen says what it shows.
            if (ToolWindow::isOpen(this))
                showChosenTool();
            return;
        }
    }
}

void PaintForm::newPicture() {
    const Canvas::Change change = picPicture->document()->beginChange(Canvas::Kind::Whole);
    picPicture->setPicture(QImage());
    m_variables.currentTool = PaintVariables::NoTool;
    picPicture->document()->markSaved(); // a new picture has nothing to lose
    m_kept.keepNow();
}

void PaintForm::openPicture() {
    // Every failing step is skipped: the canvas stays exactly as it was.
    const QString earlierName = cdlPaint.FileName;
    // The bitmaps first, as laid out, then every picture the editor reads.
    const QString bitmaps = cdlPaint.Filter;
    cdlPaint.Filter =
        bitmaps + QStringLiteral(";;") + tr("All pictures (%1)").arg(readablePicturePatterns());
    const DialogOutcome chosen = cdlPaint.ShowOpen();
    if (chosen == DialogOutcome::OwnerClosed)
        return;
    cdlPaint.Filter = bitmaps;
    if (chosen != DialogOutcome::Chosen || cdlPaint.FileName.isEmpty())
        return;
    readPicture(cdlPaint.FileName, earlierName, false);
}

bool PaintForm::openFile(const QString& path) {
    if (WindowTask::isRunning(this))
        return false;
    const QString earlierName = cdlPaint.FileName;
    cdlPaint.FileName = path; // as the open dialog leaves it
    readPicture(path, earlierName, true);
    return true;
}

void PaintForm::readPicture(const QString& path, const QString& earlierName, bool sayFailure) {
    // Decoded on a worker: a large or hostile picture does not stop the
    // window. What a run-length bitmap skips takes the canvas's colour.
    const QRgb background = toQColor(picPicture->backColor(), palette()).rgb();
    auto picture = std::make_shared<QImage>();
    auto stamp = std::make_shared<FileStamp>(); // as the file stood when it was read
    auto reason = std::make_shared<QString>();
    WindowTask::start(
        this, tr("Opening %1").arg(QFileInfo(path).fileName()),
        [path, background, picture, stamp, reason](WindowTask::Progress&) {
            *stamp = FileStamp::of(path);
            *picture = LoadPicture(path, background, reason.get());
        },
        [this, path, picture, stamp, earlierName, reason, sayFailure] {
            if (picture->isNull()) {
                // Save offers the name it offered before, not a file the
                // editor refused and would replace.
                cdlPaint.FileName = earlierName;
                // The toolbar's Open stays silent, as laid out; a file
                // named elsewhere has no dialog to show it was refused.
                if (sayFailure)
                    m_services.dialogs.error(
                        tr("Open File"),
                        fileFailure(tr("The picture could not be opened from"), path, *reason));
                return;
            }
            {
                const Canvas::Change change =
                    picPicture->document()->beginChange(Canvas::Kind::Whole);
                picPicture->setPicture(std::move(*picture));
            }
            picPicture->document()->markSaved(); // as in the file
            m_ownFile = *stamp;
            // The desktop's Recent shows it; a list that cannot be written
            // takes nothing from the open or the save.
            rememberRecentFile(path);
            m_kept.keepNow();
        },
        [this, earlierName] { cdlPaint.FileName = earlierName; }); // as before the command
}

void PaintForm::savePicture() {
    if (cdlPaint.ShowSave() != DialogOutcome::Chosen || cdlPaint.FileName.isEmpty())
        return;
    // Encoded and written on a worker, so a large picture does not stop the
    // window; the canvas waits meanwhile. Once begun, the save ends before
    // the window closes; Cancel leaves the file as it was.
    const QString path = cdlPaint.FileName;
    auto outcome = std::make_shared<SaveOutcome>();
    WindowTask::startSave(
        this, tr("Saving %1").arg(QFileInfo(path).fileName()), {},
        [path, outcome, image = picPicture->image(),
         own = m_ownFile](WindowTask::Progress& progress) {
            saveOnWorker(
                path, own, progress,
                [&] {
                    return SavePicture(image, path, [&progress](qint64 done, qint64 total) {
                        progress.total = total;
                        progress.done = done;
                        return !progress.cancelled;
                    });
                },
                outcome.get());
        },
        [this, path, outcome] {
            if (outcome->saved) {
                picPicture->document()->markSaved();
                m_ownFile = outcome->stamp;
                // For the desktop's Recent, as above.
                rememberRecentFile(path);
                m_kept.keepNow(); // saved: the kept copy goes
                return;
            }
            sayNotSaved(m_services.dialogs, tr("Save File"),
                        tr("The picture could not be saved as"), path, *outcome);
        },
        {});
}

bool PaintForm::askSize(const QString& prompt, int current, int border, int* pixels) {
    QString answer = QString::number(current);
    if (cdlPaint.prompt(tr("Resize"), prompt, &answer) != DialogOutcome::Chosen)
        return false;
    const auto twips = textToSingle(answer);
    if (!twips) {
        m_services.dialogs.error(tr("Size"), tr("\"%1\" is not a number.").arg(answer));
        return false;
    }
    // The range is checked on the size as typed, so that the message and
    // the check agree; the canvas then takes the nearest whole pixel.
    const int lowest = (1 + 2 * border) * TwipsPerPixel;
    const int highest = (MaxPictureSide + 2 * border) * TwipsPerPixel;
    const double outer = std::round(double(*twips) / TwipsPerPixel);
    if (*twips < lowest || *twips > highest) {
        m_services.dialogs.error(tr("Size"),
                                 tr("%1 twips is outside the allowed range: from %2 to %3 twips "
                                    "(1 to %4 pixels inside the border).")
                                     .arg(answer)
                                     .arg(lowest)
                                     .arg(highest)
                                     .arg(MaxPictureSide));
        return false;
    }
    *pixels = int(outer);
    return true;
}

void PaintForm::resizeCanvas() {
    // Each prompt that is cancelled or answered wrongly ends the command;
    // a width already set stays.
    const int border = picPicture->borderPixels();
    int pixels = 0;
    if (!askSize(tr("Please enter the new Width"), picPicture->widthTwips(), border, &pixels))
        return;
    // Both sizes are one step to undo, however far the command got.
    Canvas::Change change = picPicture->document()->beginChange(Canvas::Kind::Whole);
    picPicture->resize(pixels, picPicture->height());
    if (askSize(tr("Please enter the new Height"), picPicture->heightTwips(), border, &pixels))
        picPicture->resize(picPicture->width(), pixels);
    change.end();
    m_kept.changed();
}

void PaintForm::restoreKept(const Recovery::Kept& kept,
                            std::function<void(bool, const QString&)> done) {
    struct Outcome {
        QImage picture;
        QString reason;
    };
    auto outcome = std::make_shared<Outcome>();
    const Recovery& store = m_services.recovery;
    const bool started = WindowTask::start(
        this, tr("Restoring the kept picture"),
        [&store, kept, outcome](WindowTask::Progress&) {
            // Through the store: no link followed, nothing but a file read.
            if (const std::unique_ptr<QFile> copy = store.openCopy(kept, &outcome->reason))
                outcome->picture = LoadPicture(*copy, &outcome->reason);
        },
        [this, kept, outcome, done] {
            if (outcome->picture.isNull()) {
                done(false, outcome->reason);
                return;
            }
            {
                const Canvas::Change change =
                    picPicture->document()->beginChange(Canvas::Kind::Whole);
                picPicture->setPicture(std::move(outcome->picture));
            }
            cdlPaint.FileName = kept.fileName;
            m_kept.replaces({kept}); // the old copy goes once this one is whole
            done(true, {});
        },
        [done] { done(false, {}); });
    if (!started)
        done(false, {}); // a file still opening: the copy stays for the next start
}

bool PaintForm::mayClose() {
    // A large picture's copy takes seconds to write: the window shows its
    // progress meanwhile. A small one is written before the close returns.
    const QSize size = picPicture->document()->size();
    const bool large = qint64(size.width()) * size.height() >= LargeCopyPixels;
    return (!large || keptBeforeClosing(this, m_kept, tr("Keeping the picture aside"))) &&
           m_kept.mayClose(
        m_services.dialogs, windowSettings().caption, [this] { savePicture(); },
        [this] { return WindowTask::isRunning(this); });
}
