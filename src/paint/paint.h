#pragma once

#include "platform/commondialog.h"
#include "platform/imagelist.h"
#include "platform/services.h"
#include "platform/toolwindow.h"

#include <cstdint>
#include <optional>

class QPushButton;

namespace platform {
class KeyedToolbar;
class PictureBox;
} // namespace platform

// The picture editor, the window the suite opens with: a canvas, a pencil
// and a line tool, a palette, pen widths, and file and size commands.
class Paint : public platform::ToolWindow {
    Q_OBJECT
public:
    Paint(QMdiArea* area, platform::Services& services, QObject* parent = nullptr);

    // Window variables: they outlive the window's controls.
    std::uint8_t currentTool = 0; // 0 none, 1 pencil, 2 line
    std::int32_t lineStartX = 0;
    std::int32_t lineStartY = 0;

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

    // Handlers.
    void picPictureMouseDown(int button, int shift, float x, float y);
    void picPictureMouseMove(int button, int shift, float x, float y);
    void picPictureMouseUp(int button, int shift, float x, float y);
    void Command1Click(); // "Pencil" in the chooser
    void Command2Click(); // "Line" in the chooser
    void swatchClick(platform::PictureBox* swatch);
    void cmdColorClick();
    void widthClick(int width);
    void Toolbar1ButtonClick(const QString& key);

protected:
    void createControls(QWidget* client) override;
    void controlsDestroyed() override;

private:
    void takeColour(platform::ColourValue colour);
    void describeWidth(int width);
    void newPicture();
    void openPicture();
    void savePicture();
    void resizeCanvas();
    bool askSize(const QString& prompt, int current, int border, int* pixels);

    platform::Services& m_services;
    std::optional<platform::ImageList> ImageList1;
    std::optional<platform::CommonDialog> cdlPaint;
    platform::KeyedToolbar* Toolbar1 = nullptr;
    platform::PictureBox* picPicture = nullptr;
    platform::PictureBox* picColor = nullptr;
    QWidget* ToolPop = nullptr;
    QWidget* penWidthPanel = nullptr; // Picture17, which tells the chosen width
};
