#pragma once

#include "platform/imagelist.h"
#include "platform/mdiframe.h"
#include "platform/services.h"

#include <QString>

#include <array>

class QAction;
class QMenu;
class TextForm;
class PaintForm;
class ClipForm;
class NotesForm;
class TimerForm;

namespace platform {
class KeyedToolbar;
class ToolWindow;
template <class Form> class FormWindow;
} // namespace platform

// The suite's one top-level window: an MDI frame whose toolbar shows one
// tool window and hides the four others.
class Orq : public platform::MdiFrame {
    Q_OBJECT
public:
    explicit Orq(platform::Services& services, QWidget* parent = nullptr);
    ~Orq() override;

    // Shows the frame maximised with the picture editor maximised inside.
    void startUp();

    platform::FormWindow<TextForm>& text() const;
    platform::FormWindow<PaintForm>& paint() const;
    platform::FormWindow<ClipForm>& clip() const;
    platform::FormWindow<NotesForm>& notes() const;
    platform::FormWindow<TimerForm>& timer() const;

    // The five tool windows, in the order the frame unloads them.
    std::array<platform::ToolWindow*, 5> toolWindows() const { return m_windows; }

    platform::KeyedToolbar* toolbar() const { return m_toolbar; }
    QMenu* fileMenu() const { return m_mnuFile; }
    QAction* exitAction() const { return m_mnuFileExit; }

    // Handlers.
    void showTool(const QString& key);
    void exitSuite();

protected:
    void closeEvent(QCloseEvent* event) override;
    QString activeToolKey() const override;

private:
    platform::ToolWindow* window(const char* key) const;

    platform::Services& m_services;
    platform::ImageList m_images;
    std::array<platform::ToolWindow*, 5> m_windows{};    // in the order of the tool table
    std::array<std::array<std::size_t, 4>, 5> m_hides{}; // each tool's others, in hiding order
    platform::KeyedToolbar* m_toolbar = nullptr;
    QMenu* m_mnuFile = nullptr;
    QAction* m_mnuFileExit = nullptr;
};
