#pragma once

#include "kept/recovery.h"
#include "platform/services.h"
#include "platform/trash.h"
#include "ui/commondialog.h"
#include "ui/formwindow.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QPushButton;
class QTimer;

namespace platform {
class RichTextBox;
namespace rtf {
class PartWriter;
}
} // namespace platform

// The rich-text editor's form: fourteen buttons that act on the selection,
// save the document as RTF and print its RTF source; File and Edit menus.
class TextForm : public QWidget {
    Q_OBJECT
public:
    static platform::ToolWindow::Settings windowSettings();
    explicit TextForm(platform::Services& services);
    ~TextForm() override;

    QList<QMenu*> menus() const { return {mnuFile, mnuEdit}; }
    platform::RichTextBox* richTextBox() const { return RichTextBox1; }
    platform::CommonDialog& commonDialog() { return CommonDialog1; }

    // The sizes the size buttons and the font button keep to, in points.
    static constexpr double smallestSize = 1;
    static constexpr double largestSize = 1638;

    // Handlers, bound to the buttons of the row and the menu items.
    void removeSelection();
    void insertFileName(); // in place of the selection
    void saveDocument();
    void toggleBold();
    void makeItalic();
    void toggleUnderline();
    void alignLeft();
    void centre();
    void alignRight();
    void sizeUp();
    void sizeDown();
    void chooseFont();
    void chooseTextColour();
    void printSource(); // the document's RTF, markup and all
    void newDocument();
    void openDocument();
    // Opens a file named elsewhere (the command line, a drop) as Open does
    // once its dialog has chosen it. False when the window is busy with
    // other long work and cannot take it now.
    bool openFile(const QString& path);
    void closeWindow(); // this window only, not the whole suite
    void cutSelection();
    void copySelection();
    void pasteClipboard();
    // A link clicked with Ctrl: a web or mail address opens on the desktop.
    void followLink(const QString& target);

    // Brings back a kept copy as unsaved work over the document, one step
    // to undo, with the name of the file last saved or opened; `done` gets
    // whether it came back, and why not where the copy could not be read.
    void restoreKept(const platform::Recovery::Kept& kept,
                     std::function<void(bool, const QString&)> done);
    // Asked before the window closes: only while its work cannot be kept.
    bool mayClose();

private:
    void changeSize(double delta);
    void readDocument(const QString& path, const QString& earlierName);
    bool mayDiscard();
    // Before the first save of a document whose file held what the editor
    // cannot keep: says which kinds a save drops, and offers another name.
    // False when the user cancels.
    bool mayDropWhatWasNotKept();

    // What the state buttons show as pressed.
    bool selectionIsBold() const;
    bool selectionIsItalic() const;
    bool selectionIsUnderlined() const;
    bool paragraphsAlignedLeft() const;
    bool paragraphsCentred() const;
    bool paragraphsAlignedRight() const;
    void showSelectionState();
    // A key's command: as its button or menu item does it, and only while
    // the buttons and menu items can be used.
    void runKey(void (TextForm::*handler)());
    // A long document's kept copy is made a part at a time between turns,
    // so that a pause in typing does not stop the window while it is made.
    bool keptCopyIsBeingMade();
    void makeKeptCopyAPart();
    void forgetKeptCopy();

    using StateReader = bool (TextForm::*)() const;
    QList<std::pair<QPushButton*, StateReader>> m_stateButtons;

    platform::Services& m_services;
    platform::CommonDialog CommonDialog1;
    platform::RichTextBox* RichTextBox1 = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuEdit = nullptr;
    std::unique_ptr<platform::rtf::PartWriter> m_keptRtf; // before m_kept, which may use it
    bool m_keptRtfMade = false;
    QTimer* m_keptRtfPace = nullptr;
    platform::FileStamp m_ownFile; // the file this window opened or saved last
    // Last, so the document is still there when the work is kept at the end.
    platform::KeptWork m_kept;
};

// The rich-text editor. It keeps nothing outside its form.
using Text = platform::FormWindow<TextForm>;
