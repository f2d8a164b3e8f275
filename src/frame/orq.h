#pragma once

#include "kept/recovery.h"
#include "platform/services.h"
#include "ui/imagelist.h"
#include "ui/mdiframe.h"

#include <QString>

#include <array>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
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
    // The tools, in the order of the toolbar and of unloading.
    enum class Tool { Text, Paint, Clip, Notes, Timer };
    static constexpr std::size_t ToolCount = 5;

    explicit Orq(platform::Services& services, QWidget* parent = nullptr);
    ~Orq() override;

    // Shows the frame maximised with the picture editor maximised inside,
    // and offers back the work a suite that has ended kept aside.
    void startUp();

    platform::FormWindow<TextForm>& text() const;
    platform::FormWindow<PaintForm>& paint() const;
    platform::FormWindow<ClipForm>& clip() const;
    platform::FormWindow<NotesForm>& notes() const;
    platform::FormWindow<TimerForm>& timer() const;

    // The five tool windows, in the order the frame unloads them.
    std::array<platform::ToolWindow*, ToolCount> toolWindows() const { return m_windows; }

    platform::KeyedToolbar* toolbar() const { return m_toolbar; }
    QMenu* fileMenu() const { return m_mnuFile; }
    QAction* exitAction() const { return m_mnuFileExit; }

    // Handlers.
    void showTool(const QString& key);
    void exitSuite();
    void restoreKeptWork();
    void discardKeptWork();
    void sayWorkCannotBeKept(const QString& reason);
    void sayWorkIsKeptAgain();
    // Files named on the command line, dropped on the suite or handed over
    // by a second start: each opens in the tool that reads it, as that
    // tool's Open does, and the tool of the last one opened is shown.
    void openFiles(const QStringList& paths);
    // Shows the frame in front of other windows: a second start asked.
    void bringForward();

    // The bar above the tool windows that offers kept work back, and the
    // one that says it cannot be kept.
    QFrame* keptBar() const { return m_keptBar; }
    QLabel* keptLabel() const { return m_keptLabel; }
    QFrame* failureBar() const { return m_failureBar; }
    QLabel* failureLabel() const { return m_failureLabel; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QString activeToolKey() const override;

private:
    platform::ToolWindow* window(Tool tool) const;
    void offerKeptWork(const QList<platform::Recovery::Kept>& found);
    void offerClosedWork(const QString& kind);
    void sayNotRestored(const platform::Recovery::Kept& kept, const QString& reason);

    platform::Services& m_services;
    platform::ImageList m_images;
    std::array<platform::ToolWindow*, ToolCount> m_windows{}; // indexed by Tool
    platform::KeyedToolbar* m_toolbar = nullptr;
    QMenu* m_mnuFile = nullptr;
    QAction* m_mnuFileExit = nullptr;
    QFrame* m_keptBar = nullptr;
    QLabel* m_keptLabel = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QFrame* m_failureBar = nullptr;
    QLabel* m_failureLabel = nullptr;
    QList<platform::Recovery::Kept> m_offered; // the newest text and picture
    QList<platform::Recovery::Kept> m_barKept; // every copy the bar speaks for
};
