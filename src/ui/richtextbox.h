#pragma once

#include "platform/fileerror.h"
#include "platform/units.h"

#include <QTextDocumentFragment>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace platform::rtf {
class PartWriter;
}

namespace platform {

class LayoutPacer;

// A rich text box over Qt's rich text. The selection's members read and
// set the selection's formatting, or at the insertion point what is typed
// next. Reads give nothing (null) when the selection is mixed.
//
// Each of its jobs has a file of its own: the selection's formatting
// (richtextselection.cpp), what a formatted paste keeps (richtextpaste.cpp),
// long plain pastes in slices (richtextlongpaste.cpp), RTF files
// (richtextfile.cpp), and the text's direction and alignments
// (richtextdirection.cpp); LayoutPacer lays a long document out in turns.
class RichTextBox : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget* parent = nullptr);

    std::optional<bool> selectionBold() const;
    void setSelectionBold(bool on);
    std::optional<bool> selectionItalic() const;
    void setSelectionItalic(bool on);
    std::optional<bool> selectionUnderline() const;
    void setSelectionUnderline(bool on);
    // Of every paragraph the selection touches (at the insertion point, its
    // paragraph); the read is null when they differ.
    enum Alignment { AlignLeft = 0, AlignRight = 1, AlignCentre = 2, AlignJustify = 3 };
    std::optional<int> selectionAlignment() const;
    void setSelectionAlignment(int alignment);
    std::optional<double> selectionFontSize() const;
    void setSelectionFontSize(double points);
    // Adds `delta` points to each run of the selection on its own.
    void addToEachRunFontSize(double delta, double lowest, double highest);
    void setSelectionFontFamily(const QString& family);
    void setSelectionColour(ColourValue colour);
    // Replaces the selection: RTF when the text begins with the RTF header,
    // plain text otherwise; "" removes the selection.
    void replaceSelection(const QString& text);

    // The whole document as RTF.
    QByteArray toRtf() const;
    // The second half of a save in two halves, on a worker thread: writes
    // RTF made a part at a time (rtf::PartWriter), replacing the file as
    // replaceFile does. A keepGoing that says stop leaves the file as it
    // was: a quiet stop.
    [[nodiscard]] static platform::FileError
    writeFile(const QString& path, const rtf::PartWriter& rtf,
              const std::function<bool(qint64, qint64)>& keepGoing = {});
    // Opening a document, in two halves for a worker thread: reading and
    // parsing the file into a document of its own (its thread becomes the
    // interface thread's; null with the reason on failure, when stopped, or
    // when the document would need more memory than the machine has free),
    // then taking that document in, on the interface thread: the box shows
    // it from then on (no copy), and lays it out a part at a time.
    static std::unique_ptr<QTextDocument>
    readFile(const QString& path, const QFont& defaultFont, QString* reason,
             const std::function<bool(qint64, qint64)>& keepGoing = {});
    // The same from a file already open.
    static std::unique_ptr<QTextDocument>
    readFile(QFile& file, const QFont& defaultFont, QString* reason,
             const std::function<bool(qint64, qint64)>& keepGoing = {});
    void takeDocument(std::unique_ptr<QTextDocument> read);

    // About the memory a document of `paragraphs` read from `fileBytes` of
    // RTF takes once open; what readFile holds against the free memory.
    static qint64 openingCost(qint64 paragraphs, qint64 fileBytes);
    // The paragraphs an RTF file makes, counted without reading it.
    static qint64 paragraphsIn(const QByteArray& rtf);

    // Pastes the clipboard, unless the program holding it does not answer
    // within about a second: then nothing, as with an empty clipboard. A
    // long plain text goes in a part at a time while the form's controls
    // wait, with progress and Cancel (platform::WindowTask), still as
    // one step to undo; Cancel leaves the document as it was.
    void pasteIfAnswered();
    // What pasting a plain text of `lines` lines would take of memory, held
    // against the free memory.
    static qint64 pastingCost(qint64 lines, qint64 characters);

    // What a paste puts in: the rich text reduced to what the document
    // holds and Save keeps (bold, italic, underline, font, size in points,
    // colour, alignment); table rows as paragraphs of tab-separated cells,
    // list numbers and bullets as text; no pictures or other objects.
    static QTextDocumentFragment reducedFragment(const QTextDocument& pasted,
                                                 const QFont& defaultFont);

    // A link's target as a tip or a message shows it: whole up to a
    // thousand characters, else its start and end around an ellipsis, as a
    // label of millions of characters would hold the window.
    static QString shownTarget(const QString& target);

    // The image a picture shows, for a document that took the picture
    // without it (from a kept copy, or from another document).
    QVariant loadResource(int type, const QUrl& name) override;

signals:
    // A link clicked with Ctrl held: its target as the document has it, to
    // open. A click without Ctrl places the caret, as in any text, so that
    // editing stays safe.
    void linkFollowed(const QString& target);
    // A paste refused, with the reason to tell the user.
    void pasteRefused(const QString& reason);
    // A paste that went in a part at a time has ended: done or cancelled.
    void pasteEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // Files dragged here are the suite's to open, not text to type: the
    // drag passes on to the window that opens them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void pasteText(const QString& text);
    // Qt lays out every edit at once. A long paste at the top of the
    // document holds that off while its text goes in (no page: Qt lays
    // nothing out), then has the whole laid out again a slice at a time.
    void holdLayout();
    void releaseLayout();
    void watchDocument();
    void keepAlignmentsShown();
    // What a change brought in: a centred or right-aligned paragraph, or a
    // right-to-left character.
    void noticeChange(int position, int removed, int added);
    // Takes what a whole document holds, as a change of all of it would.
    void noticeDocument(const QTextDocument& document);
    void setRightToLeft(bool present);

    // The layout keeps the box's width only once a paragraph needs it to
    // show its alignment: otherwise a new width would lay the whole
    // document out again.
    bool m_alignmentsShown = false;
    // While the document holds no right-to-left character, every paragraph
    // runs left to right without the layout asking each one.
    bool m_rightToLeft = true;
    LayoutPacer* m_layoutPacer;       // lays a long document out a slice at a time
    std::optional<QSizeF> m_heldPage; // while the layout is held: the page it resumes on
    template <class Read>
    std::optional<std::invoke_result_t<Read, const QTextCharFormat&>> uniform(Read read) const;
    void mergeSelection(const QTextCharFormat& format);
};

} // namespace platform
