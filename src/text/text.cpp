#include "text/text.h"

#include "formats/rtfkept.h"
#include "formats/rtfwriter.h"
#include "kept/recovery.h"
#include "platform/files.h"
#include "platform/recentfiles.h"
#include "ui/accessibility.h"
#include "ui/richtextbox.h"
#include "ui/saving.h"
#include "ui/windowtask.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace platform;

namespace {

// How long each turn of the event loop spends making RTF, for a save or a
// kept copy alike.
constexpr qint64 RtfSliceNs = 8'000'000;
// A document this long, or of this many paragraphs, takes more than a frame
// to write as RTF at once; its kept copy is made in slices, with this rest
// between them for the window.
constexpr int LongDocumentCharacters = 1'000'000;
constexpr int LongDocumentParagraphs = 20'000;
constexpr int KeptCopyRestMs = 10;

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

const std::array<Control, 15> layoutRows = {{
    {.name = "RichTextBox1",
     .kind = Kind::Custom,
     .left = 120,
     .top = 840,
     .width = 11655,
     .height = 6135,
     .tabIndex = 0,
     .backColour = WindowBackground,
     .font = FontSpec{"Arial", 9.75},
     .accessibleName = QT_TRANSLATE_NOOP("TextForm", "Document")},
    button("Command1", 120, 1, ":/icons/t_new.svg",
           QT_TRANSLATE_NOOP("TextForm", "Remove Selection")),
    button("Command2", 720, 2, ":/icons/t_open.svg",
           QT_TRANSLATE_NOOP("TextForm", "Insert File Name")),
    button("Command3", 1320, 3, ":/icons/t_save.svg", QT_TRANSLATE_NOOP("TextForm", "Save")),
    button("Command4", 2400, 4, ":/icons/t_bold.svg", QT_TRANSLATE_NOOP("TextForm", "Bold"),
           buttonBold),
    button("Command5", 3000, 5, ":/icons/t_italic.svg", QT_TRANSLATE_NOOP("TextForm", "Italic"),
           buttonItalic),
    button("Command13", 3600, 13, ":/icons/t_underline.svg",
           QT_TRANSLATE_NOOP("TextForm", "Underline"), buttonUnderline),
    button("Command6", 4680, 6, ":/icons/t_left.svg", QT_TRANSLATE_NOOP("TextForm", "Align Left")),
    button("Command7", 5280, 7, ":/icons/t_centre.svg", QT_TRANSLATE_NOOP("TextForm", "Centre")),
    button("Command8", 5880, 8, ":/icons/t_right.svg",
           QT_TRANSLATE_NOOP("TextForm", "Align Right")),
    captioned("Command9", QT_TRANSLATE_NOOP("TextForm", "Size +"), 7200, 9),
    captioned("Command10", QT_TRANSLATE_NOOP("TextForm", "Size -"), 7920, 10),
    captioned("Command11", QT_TRANSLATE_NOOP("TextForm", "font"), 8640, 11),
    button("Command12", 9360, 12, ":/icons/t_colour.svg",
           QT_TRANSLATE_NOOP("TextForm", "Text Colour")),
    button("Command14", 10080, 14, ":/icons/t_print.svg", QT_TRANSLATE_NOOP("TextForm", "Print")),
}};

} // namespace

ToolWindow::Settings TextForm::windowSettings() {
    return {.name = "Text",
            .caption = "Tavrin Scrivo Express",
            .restoredClientTwips = QRect(240, 810, 11880, 8310),
            .icon = ":/icons/page.svg",
            .firstFocus = "RichTextBox1"};
}

TextForm::TextForm(Services& services)
    : m_services(services)
    , CommonDialog1(services.dialogs, this) {
    const QHash<QString, Factory> factories = {
        {QStringLiteral("RichTextBox1"), [](const Control& row, QWidget* parent) -> QWidget* {
             auto* box = new RichTextBox(parent);
             // The document's own font, so that text typed anywhere starts in it.
             box->document()->setDefaultFont(makeFont(*row.font, box->font()));
             return box;
         }}};
    const Controls c = buildLayout(this, layoutRows, factories);
    RichTextBox1 = c.get<RichTextBox>("RichTextBox1");

    // Color 0 and FontSize 8 are the dialog's own starting values.
    CommonDialog1.FileName = QStringLiteral("*.rtf");
    CommonDialog1.Filter = tr("Rich Text (*.rtf)");

    // Each button's handler and, for a button that shows a state, what it
    // shows as pressed.
    const std::array<std::tuple<const char*, void (TextForm::*)(), StateReader>, 14> handlers = {{
        {"Command1", &TextForm::removeSelection, nullptr},
        {"Command2", &TextForm::insertFileName, nullptr},
        {"Command3", &TextForm::saveDocument, nullptr},
        {"Command4", &TextForm::toggleBold, &TextForm::selectionIsBold},
        {"Command5", &TextForm::makeItalic, &TextForm::selectionIsItalic},
        {"Command13", &TextForm::toggleUnderline, &TextForm::selectionIsUnderlined},
        {"Command6", &TextForm::alignLeft, &TextForm::paragraphsAlignedLeft},
        {"Command7", &TextForm::centre, &TextForm::paragraphsCentred},
        {"Command8", &TextForm::alignRight, &TextForm::paragraphsAlignedRight},
        {"Command9", &TextForm::sizeUp, nullptr},
        {"Command10", &TextForm::sizeDown, nullptr},
        {"Command11", &TextForm::chooseFont, nullptr},
        {"Command12", &TextForm::chooseTextColour, nullptr},
        {"Command14", &TextForm::printSource, nullptr},
    }};
    for (const auto& [name, handler, shows] : handlers) {
        auto* button = c.get<QPushButton>(name);
        // A click leaves the caret and the selection in the document, as a
        // word processor's toolbar does; Tab still reaches the buttons.
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, handler);
        if (shows) {
            showsOnOffState(button);
            m_stateButtons.append({button, shows});
            // The click toggled the button; the document says what it shows.
            connect(button, &QPushButton::clicked, this, &TextForm::showSelectionState);
        }
    }
    // The state follows the caret, the selection, typing, undo and redo.
    connect(RichTextBox1, &QTextEdit::cursorPositionChanged, this, &TextForm::showSelectionState);
    connect(RichTextBox1, &QTextEdit::selectionChanged, this, &TextForm::showSelectionState);
    connect(RichTextBox1, &QTextEdit::textChanged, this, &TextForm::showSelectionState);
    connect(RichTextBox1, &QTextEdit::currentCharFormatChanged, this,
            &TextForm::showSelectionState);
    showSelectionState();
    connect(RichTextBox1, &RichTextBox::pasteRefused, this,
            [this](const QString& reason) { m_services.dialogs.error(tr("Paste"), reason); });
    connect(RichTextBox1, &RichTextBox::linkFollowed, this, &TextForm::followLink);

    mnuFile = new QMenu(tr("File"), this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuEdit = new QMenu(tr("Edit"), this);
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    const std::array<std::tuple<QMenu*, const char*, const char*, void (TextForm::*)()>, 6> items =
        {{
            {mnuFile, "mnuNew", QT_TRANSLATE_NOOP("TextForm", "New"), &TextForm::newDocument},
            {mnuFile, "mnuOpen", QT_TRANSLATE_NOOP("TextForm", "Open"), &TextForm::openDocument},
            {mnuFile, "mnuQuit", QT_TRANSLATE_NOOP("TextForm", "Quit"), &TextForm::closeWindow},
            {mnuEdit, "mnuCut", QT_TRANSLATE_NOOP("TextForm", "Cut"), &TextForm::cutSelection},
            {mnuEdit, "mnuCopy", QT_TRANSLATE_NOOP("TextForm", "Copy"), &TextForm::copySelection},
            {mnuEdit, "mnuPaste", QT_TRANSLATE_NOOP("TextForm", "Paste"),
             &TextForm::pasteClipboard},
        }};
    for (const auto& [menu, name, caption, handler] : items) {
        QAction* action = menu->addAction(tr(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    }

    // The keys an editor answers, with the handlers of the buttons and menu
    // items they stand for. They belong to the window, not to the menus, so
    // they work wherever the focus is in it. Size + is Ctrl+Shift+> whether
    // the key arrives as ">" or as the "." it is typed on; Size - likewise.
    const std::array<std::pair<QKeyCombination, void (TextForm::*)()>, 13> keys = {{
        {Qt::CTRL | Qt::Key_B, &TextForm::toggleBold},
        {Qt::CTRL | Qt::Key_I, &TextForm::makeItalic},
        {Qt::CTRL | Qt::Key_U, &TextForm::toggleUnderline},
        {Qt::CTRL | Qt::Key_L, &TextForm::alignLeft},
        {Qt::CTRL | Qt::Key_E, &TextForm::centre},
        {Qt::CTRL | Qt::Key_R, &TextForm::alignRight},
        {Qt::CTRL | Qt::Key_S, &TextForm::saveDocument},
        {Qt::CTRL | Qt::Key_O, &TextForm::openDocument},
        {Qt::CTRL | Qt::Key_N, &TextForm::newDocument},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Greater, &TextForm::sizeUp},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Period, &TextForm::sizeUp},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Less, &TextForm::sizeDown},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Comma, &TextForm::sizeDown},
    }};
    for (const auto& [combination, handler] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(combination), this);
        shortcut->setContext(Qt::WindowShortcut); // the form is visible only while in view
        connect(shortcut, &QShortcut::activated, this, [this, h = handler] { runKey(h); });
    }

    // Unsaved work is kept aside as RTF, taken here and written on a worker.
    m_kept.watch(m_services.recovery,
                 {.kind = QStringLiteral("text"),
                  .suffix = QStringLiteral("rtf"),
                  .unsaved = [this] { return RichTextBox1->document()->isModified(); },
                  .snapshot = [this]() -> Recovery::Writer {
                      // Made already in parts, or at once (a window closing).
                      const QByteArray rtf = m_keptRtfMade ? m_keptRtf->head() + m_keptRtf->body() +
                                                                 rtf::PartWriter::tail()
                                                           : RichTextBox1->toRtf();
                      forgetKeptCopy();
                      return [rtf](QIODevice& device) { return device.write(rtf) == rtf.size(); };
                  },
                  .fileName = [this] { return CommonDialog1.FileName; },
                  .busy = [this] { return WindowTask::isRunning(this) || keptCopyIsBeingMade(); }});
    m_keptRtfPace = new QTimer(this);
    m_keptRtfPace->setObjectName(QStringLiteral("keptCopyPace"));
    m_keptRtfPace->setInterval(KeptCopyRestMs);
    connect(m_keptRtfPace, &QTimer::timeout, this, &TextForm::makeKeptCopyAPart);
    connect(RichTextBox1, &QTextEdit::textChanged, this, [this] {
        forgetKeptCopy(); // a copy part made is of the document as it was
        m_kept.changed();
    });
    // A long paste is kept once it has ended (see `busy`).
    connect(RichTextBox1, &RichTextBox::pasteEnded, this, [this] { m_kept.changed(); });
}

TextForm::~TextForm() {
    // The box's last signals, as it goes, are not changes to keep.
    disconnect(RichTextBox1, nullptr, this, nullptr);
}

bool TextForm::keptCopyIsBeingMade() {
    const QTextDocument* document = RichTextBox1->document();
    if (m_keptRtfMade || (document->characterCount() < LongDocumentCharacters &&
                          document->blockCount() < LongDocumentParagraphs))
        return false; // a short document's copy is made at once
    if (!m_keptRtf) {
        m_keptRtf = std::make_unique<rtf::PartWriter>(*RichTextBox1->document());
        m_keptRtfPace->start();
    }
    return true;
}

void TextForm::makeKeptCopyAPart() {
    if (!m_keptRtf->writeFor(RtfSliceNs))
        return;
    m_keptRtfPace->stop();
    m_keptRtfMade = true;
    m_kept.keepNow();
}

void TextForm::forgetKeptCopy() {
    m_keptRtfPace->stop();
    m_keptRtf.reset();
    m_keptRtfMade = false;
}

void TextForm::runKey(void (TextForm::*handler)()) {
    if (WindowTask::isRunning(this))
        return; // the buttons wait for an open, save, paste or restore; so do the keys
    (this->*handler)();
    if (ToolWindow::isOpen(this))
        showSelectionState();
}

// --- what the buttons show ----------------------------------------------

bool TextForm::selectionIsBold() const {
    return RichTextBox1->selectionBold() == true; // a mixed selection shows unpressed
}

bool TextForm::selectionIsItalic() const {
    return RichTextBox1->selectionItalic() == true;
}

bool TextForm::selectionIsUnderlined() const {
    return RichTextBox1->selectionUnderline() == true;
}

bool TextForm::paragraphsAlignedLeft() const {
    return RichTextBox1->selectionAlignment() == RichTextBox::AlignLeft;
}

bool TextForm::paragraphsCentred() const {
    return RichTextBox1->selectionAlignment() == RichTextBox::AlignCentre;
}

bool TextForm::paragraphsAlignedRight() const {
    return RichTextBox1->selectionAlignment() == RichTextBox::AlignRight;
}

void TextForm::showSelectionState() {
    for (const auto& [button, shows] : std::as_const(m_stateButtons))
        button->setChecked((this->*shows)());
}

// --- the fourteen buttons -------------------------------------------------

void TextForm::removeSelection() {
    RichTextBox1->replaceSelection(QString());
}

void TextForm::insertFileName() {
    // A cancelled dialog still puts in the name it holds.
    if (CommonDialog1.ShowOpen() == DialogOutcome::OwnerClosed)
        return;
    RichTextBox1->replaceSelection(CommonDialog1.FileName);
}

void TextForm::saveDocument() {
    if (CommonDialog1.ShowSave() != DialogOutcome::Chosen)
        return; // nothing is written or replaced
    if (!mayDropWhatWasNotKept())
        return;
    // The RTF is made here a part at a time, while the document waits, and
    // written on a worker, so a long document does not stop the window.
    // Once begun, the save ends before the window closes; Cancel leaves the
    // file as it was and the document still unsaved.
    const QString path = CommonDialog1.FileName;
    const qint64 paragraphs = RichTextBox1->document()->blockCount();
    auto rtf = std::make_shared<rtf::PartWriter>(*RichTextBox1->document());
    auto outcome = std::make_shared<SaveOutcome>();
    // The bar runs to half while the RTF is made, and on while it is written.
    WindowTask::startSave(
        this, tr("Saving %1").arg(QFileInfo(path).fileName()),
        [rtf, paragraphs](WindowTask::Progress& progress) {
            const bool made = rtf->writeFor(RtfSliceNs);
            progress.total = 2 * paragraphs;
            progress.done = rtf->paragraphsWritten();
            return made;
        },
        [path, rtf, outcome, own = m_ownFile](WindowTask::Progress& progress) {
            saveOnWorker(
                path, own, progress,
                [&] {
                    return RichTextBox::writeFile(path, *rtf,
                                                  [&progress](qint64 done, qint64 total) {
                                                      progress.total = 2 * total;
                                                      progress.done = total + done;
                                                      return !progress.cancelled;
                                                  });
                },
                outcome.get());
        },
        [this, path, outcome] {
            if (outcome->saved) {
                RichTextBox1->document()->setModified(false);
                m_ownFile = outcome->stamp;
                // The desktop's Recent shows it; a list that cannot be written
                // takes nothing from the open or the save.
                rememberRecentFile(path);
                m_kept.keepNow(); // saved: the kept copy goes
                return;
            }
            sayNotSaved(m_services.dialogs, tr("Save"), tr("The document could not be saved as"),
                        path, *outcome);
        },
        [this, path] { m_services.dialogs.error(tr("Save"), saveCancelled(path)); });
}

bool TextForm::mayDropWhatWasNotKept() {
    QTextDocument* document = RichTextBox1->document();
    const rtf::UnkeptKinds kinds = rtf::unkeptKinds(*document);
    if (!kinds)
        return true;
    static const std::array<std::pair<rtf::Unkept, const char*>, 10> names = {{
        {rtf::Unkept::HeadersFooters, QT_TR_NOOP("headers and footers")},
        {rtf::Unkept::Notes, QT_TR_NOOP("footnotes")},
        {rtf::Unkept::Fields, QT_TR_NOOP("fields other than links")},
        {rtf::Unkept::SectionBreaks, QT_TR_NOOP("section breaks")},
        {rtf::Unkept::Shapes, QT_TR_NOOP("drawings and text boxes")},
        {rtf::Unkept::Objects, QT_TR_NOOP("embedded objects")},
        {rtf::Unkept::PicturePlaces, QT_TR_NOOP("the places of floating pictures")},
        {rtf::Unkept::Pictures, QT_TR_NOOP("pictures it could not read")},
        {rtf::Unkept::LongLinks, QT_TR_NOOP("links to addresses of over four million characters")},
        {rtf::Unkept::DeepTables, QT_TR_NOOP("tables nested more than five deep")},
    }};
    QStringList lost;
    for (const auto& [kind, name] : names)
        if (kinds.testFlag(kind))
            lost << tr(name);
    int answer = 0;
    if (CommonDialog1.choose(tr("Save"),
                             tr("The file this document came from held %1, which this editor "
                                "cannot keep: the saved document will be without them. Save it "
                                "under another name, so that the file keeps them?")
                                 .arg(QLocale().createSeparatedList(lost)),
                             {tr("Save Under Another Name..."), tr("Save")},
                             &answer) != DialogOutcome::Chosen)
        return false;
    if (answer == 0 && CommonDialog1.ShowSave() != DialogOutcome::Chosen)
        return false;
    rtf::setUnkeptKinds(*document, {}); // said once
    return true;
}

void TextForm::toggleBold() {
    RichTextBox1->setSelectionBold(RichTextBox1->selectionBold() != true);
}

void TextForm::makeItalic() {
    RichTextBox1->setSelectionItalic(true);
}

void TextForm::toggleUnderline() {
    RichTextBox1->setSelectionUnderline(RichTextBox1->selectionUnderline() != true);
}

void TextForm::alignLeft() {
    RichTextBox1->setSelectionAlignment(RichTextBox::AlignLeft);
}

void TextForm::centre() {
    RichTextBox1->setSelectionAlignment(RichTextBox::AlignCentre);
}

void TextForm::alignRight() {
    RichTextBox1->setSelectionAlignment(RichTextBox::AlignRight);
}

void TextForm::changeSize(double delta) {
    const auto size = RichTextBox1->selectionFontSize();
    if (!size) {
        // Mixed sizes: each run moves by itself.
        RichTextBox1->addToEachRunFontSize(delta, smallestSize, largestSize);
        return;
    }
    RichTextBox1->setSelectionFontSize(std::clamp(*size + delta, smallestSize, largestSize));
}

void TextForm::sizeUp() {
    changeSize(+1);
}

void TextForm::sizeDown() {
    changeSize(-1);
}

void TextForm::chooseFont() {
    // A cancelled dialog still applies the name and size it holds; an empty
    // name leaves the typeface as it is.
    if (CommonDialog1.ShowFont() == DialogOutcome::OwnerClosed)
        return;
    // Typeface and size are one step to undo.
    QTextCursor step = RichTextBox1->textCursor();
    step.beginEditBlock();
    if (!CommonDialog1.FontName.isEmpty())
        RichTextBox1->setSelectionFontFamily(CommonDialog1.FontName);
    RichTextBox1->setSelectionFontSize(
        std::clamp(double(CommonDialog1.FontSize), smallestSize, largestSize));
    step.endEditBlock();
}

void TextForm::chooseTextColour() {
    if (CommonDialog1.ShowColor() == DialogOutcome::OwnerClosed)
        return;
    RichTextBox1->setSelectionColour(CommonDialog1.Color);
}

void TextForm::printSource() {
    if (!m_services.printer.hasDefaultPrinter()) {
        m_services.dialogs.error(tr("Print"), tr("There is no default printer, so nothing was "
                                                 "printed. Set up a printer and try again."));
        return;
    }
    m_services.printer.printLine(QString::fromLatin1(RichTextBox1->toRtf()));
}

// --- the menu bar ---------------------------------------------------------

bool TextForm::mayDiscard() {
    if (!RichTextBox1->document()->isModified())
        return true;
    const DialogOutcome discard = CommonDialog1.confirm(
        windowSettings().caption, tr("The document has changed since it was last "
                                     "saved. Discard the changes?"));
    return discard == DialogOutcome::Chosen;
}

void TextForm::newDocument() {
    if (!mayDiscard())
        return;
    RichTextBox1->clear();
    RichTextBox1->document()->clearUndoRedoStacks(); // a new document, a new history
    RichTextBox1->document()->setModified(false);
    m_kept.keepNow();
}

void TextForm::openDocument() {
    const QString earlierName = CommonDialog1.FileName;
    if (!mayDiscard() || CommonDialog1.ShowOpen() != DialogOutcome::Chosen)
        return;
    readDocument(CommonDialog1.FileName, earlierName);
}

bool TextForm::openFile(const QString& path) {
    if (WindowTask::isRunning(this))
        return false;
    const QString earlierName = CommonDialog1.FileName;
    if (!mayDiscard())
        return true;               // the user kept the document: answered, not refused
    CommonDialog1.FileName = path; // as the open dialog leaves it
    readDocument(path, earlierName);
    return true;
}

void TextForm::readDocument(const QString& path, const QString& earlierName) {
    // Read on a worker, so a large file does not stop the window; the
    // document changes only when the whole file has been read.
    const QFont font = RichTextBox1->document()->defaultFont();
    struct Outcome {
        std::unique_ptr<QTextDocument> document;
        QString reason;
        FileStamp stamp; // as the file stood when it was read
    };
    auto outcome = std::make_shared<Outcome>();
    WindowTask::start(
        this, tr("Opening %1").arg(QFileInfo(path).fileName()),
        [path, font, outcome](WindowTask::Progress& progress) {
            outcome->stamp = FileStamp::of(path);
            outcome->document = RichTextBox::readFile(path, font, &outcome->reason,
                                                      [&progress](qint64 done, qint64 total) {
                                                          progress.total = total;
                                                          progress.done = done;
                                                          return !progress.cancelled;
                                                      });
        },
        [this, path, earlierName, outcome] {
            if (outcome->document) {
                forgetKeptCopy(); // part of a copy of the document going
                RichTextBox1->takeDocument(std::move(outcome->document));
                m_ownFile = outcome->stamp;
                // For the desktop's Recent, as above.
                rememberRecentFile(path);
                showSelectionState();
                m_kept.keepNow(); // replaced: the kept copy goes
                return;
            }
            // The dialogs offer the name they offered before, not a file
            // the editor could not read.
            CommonDialog1.FileName = earlierName;
            m_services.dialogs.error(
                tr("Open"),
                fileFailure(tr("The document could not be opened from"), path, outcome->reason));
        },
        [this, earlierName] { CommonDialog1.FileName = earlierName; }); // as before
}

void TextForm::restoreKept(const Recovery::Kept& kept,
                           std::function<void(bool, const QString&)> done) {
    const QFont font = RichTextBox1->document()->defaultFont();
    struct Outcome {
        std::unique_ptr<QTextDocument> document;
        QString reason;
    };
    auto outcome = std::make_shared<Outcome>();
    const Recovery& store = m_services.recovery;
    const bool started = WindowTask::start(
        this, tr("Restoring the kept text"),
        [&store, kept, font, outcome](WindowTask::Progress& progress) {
            // Through the store: no link followed, nothing but a file read.
            const std::unique_ptr<QFile> copy = store.openCopy(kept, &outcome->reason);
            if (copy)
                outcome->document = RichTextBox::readFile(
                    *copy, font, &outcome->reason,
                    [&progress](qint64, qint64) { return !progress.cancelled; });
        },
        [this, kept, outcome, done] {
            if (!outcome->document) {
                done(false, outcome->reason);
                return;
            }
            // Over the whole document in one step, so Undo takes it back.
            QTextCursor all(RichTextBox1->document());
            all.select(QTextCursor::Document);
            all.insertFragment(QTextDocumentFragment(outcome->document.get()));
            rtf::carryKept(*outcome->document, *RichTextBox1->document());
            CommonDialog1.FileName = kept.fileName;
            m_kept.replaces({kept}); // the old copy goes once this one is whole
            done(true, {});
        },
        [done] { done(false, {}); });
    if (!started)
        done(false, {}); // a file still opening: the copy stays for the next start
}

bool TextForm::mayClose() {
    return m_kept.mayClose(
        m_services.dialogs, windowSettings().caption, [this] { saveDocument(); },
        [this] { return WindowTask::isRunning(this); });
}

void TextForm::closeWindow() {
    const bool changed = RichTextBox1->document()->isModified();
    if (!mayDiscard())
        return;
    // Thrown away at the user's word: neither kept nor offered again.
    if (changed)
        m_kept.forget();
    ToolWindow::closeWindowOf(this); // as its close box does, not the whole suite
}

namespace {

// A mail address with only the fields a message is written from: others,
// such as files to attach, are the sender's to choose, not a link's.
QUrl plainMail(const QUrl& mail) {
    static const QStringList kept = {QStringLiteral("to"), QStringLiteral("cc"),
                                     QStringLiteral("bcc"), QStringLiteral("subject"),
                                     QStringLiteral("body")};
    QUrl plain = mail;
    plain.setFragment({});
    if (!mail.hasQuery())
        return plain;
    QStringList fields;
    // Taken as written, so that no value's encoding changes on the way.
    const QStringList written = mail.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts);
    for (const QString& field : written) {
        const QString name = QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toUtf8());
        if (kept.contains(name.trimmed().toLower()))
            fields << field;
    }
    if (fields.isEmpty())
        plain.setQuery(QString());
    else
        plain.setQuery(fields.join(u'&'));
    return plain;
}

} // namespace

void TextForm::followLink(const QString& target) {
    // Only an address for the web or for mail opens: a link to a file, a
    // program or another service could run something with one click.
    static const QStringList opened = {QStringLiteral("http"), QStringLiteral("https"),
                                       QStringLiteral("mailto")};
    QUrl url(target);
    if (!url.isValid() || !opened.contains(url.scheme().toLower())) {
        m_services.dialogs.error(tr("Open Link"),
                                 tr("The link leads to %1, which is not a web or mail address, "
                                    "so it was not opened.")
                                     .arg(RichTextBox::shownTarget(target)));
        return;
    }
    if (url.scheme().compare(u"mailto", Qt::CaseInsensitive) == 0)
        url = plainMail(url);
    if (!m_services.browser.open(url))
        m_services.dialogs.error(
            tr("Open Link"),
            tr("No program of the desktop could open %1.").arg(RichTextBox::shownTarget(target)));
}

void TextForm::cutSelection() {
    RichTextBox1->cut();
}

void TextForm::copySelection() {
    RichTextBox1->copy();
}

void TextForm::pasteClipboard() {
    RichTextBox1->pasteIfAnswered();
}
