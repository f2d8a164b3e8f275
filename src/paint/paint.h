#pragma once

#include "platform/services.h"
#include "platform/toolwindow.h"

#include <cstdint>

// The picture editor, the window the suite opens with.
class Paint : public platform::ToolWindow {
    Q_OBJECT
public:
    Paint(QMdiArea* area, platform::Services& services, QObject* parent = nullptr);

    // Window variables: they outlive the window's controls.
    std::uint8_t currentTool = 0; // 0 none, 1 pencil, 2 line
    std::int32_t lineStartX = 0;
    std::int32_t lineStartY = 0;

protected:
    void createControls(QWidget* client) override;

private:
    platform::Services& m_services;
};
