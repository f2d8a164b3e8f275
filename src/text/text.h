#pragma once

#include "platform/commondialog.h"
#include "platform/formwindow.h"
#include "platform/services.h"

#include <QWidget>

class QMenu;

namespace platform {
class RichTextBox;
}

// The rich-text editor's form: fourteen buttons that act on the selection,
// save the document as RTF and print its RTF source; File and Edit menus.
class TextForm : public QWidget {
    Q_OBJECT
public:
    static platform::ToolWindow::Settings windowSettings();
    explicit TextForm(platform::Services& services);

    QList<QMenu*> menus() const { return {mnuFile, mnuEdit}; }
    platform::RichTextBox* richTextBox() const { return RichTextBox1; }
    platform::CommonDialog& commonDialog() { return CommonDialog1; }

    // The sizes the size buttons and the font button keep to, in points.
    static constexpr double smallestSize = 1;
    static constexpr double largestSize = 1638;

    // Handlers.
    void Command1Click();  // remove the selection
    void Command2Click();  // put a chosen file's name in its place
    void Command3Click();  // save
    void Command4Click();  // bold
    void Command5Click();  // italic
    void Command13Click(); // underline
    void Command6Click();  // align left
    void Command7Click();  // centre
    void Command8Click();  // align right
    void Command9Click();  // size up
    void Command10Click(); // size down
    void Command11Click(); // font
    void Command12Click(); // colour
    void Command14Click(); // print
    void mnuNewClick();
    void mnuOpenClick();
    void mnuQuitClick();
    void mnuCutClick();
    void mnuCopyClick();
    void mnuPasteClick();

private:
    void changeSize(double delta);
    bool mayDiscard();

    platform::Services& m_services;
    platform::CommonDialog CommonDialog1;
    platform::RichTextBox* RichTextBox1 = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuEdit = nullptr;
};

// The rich-text editor. It keeps nothing outside its form.
using Text = platform::FormWindow<TextForm>;
