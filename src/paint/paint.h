#pragma once

#include "kept/recovery.h"
#include "platform/services.h"
#include "platform/trash.h"
#include "ui/canvas.h"
#include "ui/commondialog.h"
#include "ui/formwindow.h"
#include "ui/imagelist.h"

#include <QWidget>

#include <functional>

#include <array>
#include <cstdint>

class QPushButton;

namespace platform {
class KeyedToolbar;
class PictureBox;
} // namespace platform

// The picture editor's window variables: they outlive its controls.
struct PaintVariables {
    enum Tool : std::uint8_t { NoTool = 0, PencilTool = 1, LineTool = 2 };
    std::uint8_t currentTool = NoTool;
    std::int32_t lineStartX = 0;
    std::int32_t lineStartY = 0;
};

// The picture editor's form: a canvas, a pencil and a line tool, a
// palette, pen widths, and file and size commands.
class PaintForm : public QWidget {
    Q_OBJECT
public:
    static platform::ToolWindow::Settings windowSettings();
    using Variables = PaintVariables;
    PaintForm(PaintVariables& variables, platform::Services& services);

    struct Swatch {
        const char* name;
        int top;
        platform::ColourValue colour;
        const char* colourName;
    };
    static const std::array<Swatch, 18> swatches;
    static const std::array<int, 12> penWidths;
    // A swatch's name, or the colour's red, green and blue values.
    static QString colourName(platform::ColourValue colour);

    platform::PictureBox* canvas() const { return picPicture; }
    platform::CommonDialog& commonDialog() { return cdlPaint; }

    // Handlers.
    void pressOnCanvas(int button, int shift, float x, float y);
    void moveOnCanvas(int button, int shift, float x, float y);
    void releaseOnCanvas(int button, int shift, float x, float y);
    // The tool in use, from the toolbar or the tool chooser.
    void choosePencil();
    void chooseLine();
    void takeSwatchColour(platform::PictureBox* swatch);
    void chooseColour();
    void takeWidth(int width);
    void runCommand(const QString& key);
    void undoOnCanvas();
    void redoOnCanvas();
    // Opens a file named elsewhere (the command line, a drop) as Open File
    // does once its dialog has chosen it, and says why where it cannot.
    // False when the window is busy with other long work.
    bool openFile(const QString& path);

    // Brings back a kept copy as unsaved work: one step to undo, with the
    // name of the file last saved or opened; `done` gets whether it came
    // back, and why not where the copy could not be read.
    void restoreKept(const platform::Recovery::Kept& kept,
                     std::function<void(bool, const QString&)> done);
    // Asked before the window closes: only while its work cannot be kept.
    bool mayClose();

private:
    // One button of Toolbar1: what it shows and what it does.
    struct Command {
        const char* key;
        const char* tooltip;
        const char* imageKey; // in ImageList1
        void (PaintForm::*run)();
        bool separatorBefore = false;
    };
    static const std::array<Command, 6> commands;

    void takeColour(platform::ColourValue colour);
    void showWidthInUse(int width);
    void showChosenTool();
    void runKey(const QString& key);
    void newPicture();
    void openPicture();
    void readPicture(const QString& path, const QString& earlierName, bool sayFailure);
    void savePicture();
    void resizeCanvas();
    bool askSize(const QString& prompt, int current, int border, int* pixels);

    PaintVariables& m_variables;
    platform::Services& m_services;
    platform::ImageList ImageList1;
    platform::CommonDialog cdlPaint;
    platform::KeyedToolbar* Toolbar1 = nullptr;
    platform::PictureBox* picPicture = nullptr;
    platform::PictureBox* picColor = nullptr;
    QWidget* ToolPop = nullptr;
    QWidget* Picture17 = nullptr; // the pen widths' panel, which says the chosen width
    std::array<QPushButton*, 12> m_widthButtons{}; // in the order of penWidths
    // The stroke in progress: from the first button down until none is held.
    platform::Canvas::Change m_stroke;
    platform::FileStamp m_ownFile; // the file this window opened or saved last
    // Last, so the canvas is still there when the work is kept at the end.
    platform::KeptWork m_kept;
};

// The picture editor, the window the suite opens with.
using Paint = platform::FormWindow<PaintForm>;
