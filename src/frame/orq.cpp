#include "frame/orq.h"

#include "clip/clip.h"
#include "notes/notes.h"
#include "paint/paint.h"
#include "platform/desktop.h"
#include "platform/units.h"
#include "text/text.h"
#include "timer/timer.h"
#include "ui/keyedtoolbar.h"
#include "ui/windowtask.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <string_view>

namespace {

using platform::Services;
using platform::ToolWindow;

// The tools, in the order of the toolbar and of unloading, indexed by
// Orq::Tool. A click on a tool's button shows its window, then hides the
// others in `hides` order.
using Tool = Orq::Tool;

struct ToolEntry {
    const char* key;
    const char* caption; // the tool's name: not translated
    const char* tooltip; // a name too: not translated
    const char* picture;
    ToolWindow* (*make)(QMdiArea* area, Services& services, QObject* parent);
    std::array<Tool, 4> hides;
};

template <class Form> ToolWindow* make(QMdiArea* area, Services& services, QObject* parent) {
    return new platform::FormWindow<Form>(area, services, parent);
}

constexpr std::array<ToolEntry, Orq::ToolCount> tools = {{
    {.key = "text",
     .caption = "Scrivo",
     .tooltip = "Text Vyl",
     .picture = ":/icons/page.svg",
     .make = make<TextForm>,
     .hides = {Tool::Paint, Tool::Clip, Tool::Notes, Tool::Timer}},
    {.key = "paint",
     .caption = "PictureEdit",
     .tooltip = "Paint Vyl",
     .picture = ":/icons/paint.svg",
     .make = make<PaintForm>,
     .hides = {Tool::Text, Tool::Clip, Tool::Notes, Tool::Timer}},
    {.key = "clip",
     .caption = "Clip",
     .tooltip = "",
     .picture = ":/icons/clip.svg",
     .make = make<ClipForm>,
     .hides = {Tool::Paint, Tool::Text, Tool::Notes, Tool::Timer}},
    {.key = "notes",
     .caption = "Notes",
     .tooltip = "",
     .picture = ":/icons/notes.svg",
     .make = make<NotesForm>,
     .hides = {Tool::Clip, Tool::Text, Tool::Paint, Tool::Timer}},
    {.key = "timer",
     .caption = "Timer ",
     .tooltip = "",
     .picture = ":/icons/timer.svg",
     .make = make<TimerForm>,
     .hides = {Tool::Notes, Tool::Clip, Tool::Text, Tool::Paint}},
}};

// The table's rows follow the enum; the compiler checks it.
constexpr bool rowIs(Tool tool, std::string_view key) {
    return tools[std::size_t(tool)].key == key;
}
static_assert(rowIs(Tool::Text, "text") && rowIs(Tool::Paint, "paint") &&
              rowIs(Tool::Clip, "clip") && rowIs(Tool::Notes, "notes") &&
              rowIs(Tool::Timer, "timer"));

// A bar across the top of the client area: a message, then its buttons.
QFrame* makeBar(QWidget* parent, const QString& name, const QString& accessibleName,
                QLabel** label) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(name);
    bar->setAccessibleName(accessibleName);
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::ToolTipBase);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    *label = new QLabel(bar);
    (*label)->setWordWrap(true);
    (*label)->setForegroundRole(QPalette::ToolTipText);
    row->addWidget(*label, 1);
    bar->hide();
    return bar;
}

QPushButton* addButton(QFrame* bar, const QString& caption) {
    auto* button = new QPushButton(caption, bar);
    button->setAccessibleName(caption);
    bar->layout()->addWidget(button);
    return button;
}

// The local files a drag carries; none for text, or a link to elsewhere.
QStringList localFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

// How often files handed over while a dialog is open look for its end.
constexpr int ModalRetryMilliseconds = 250;

// The switcher's buttons at the design font: a 32-pixel picture above a
// 7-point caption.
constexpr QSize ToolIconSize(32, 32);
constexpr QSize ToolButtonSize(58, 52);
constexpr double CaptionPoints = 7;

} // namespace

Orq::Orq(Services& services, QWidget* parent)
    : MdiFrame(parent)
    , m_services(services)
    , m_images(platform::scaledPixels(ToolIconSize), 0x00C0C0C0) {
    setObjectName(QStringLiteral("Orq"));
    setWindowTitle(QStringLiteral("Tavrin Dovra to Go")); // a name: not translated
    setAccessibleName(windowTitle());
    setWindowIcon(platform::ImageList::drawnIcon(QStringLiteral(":/icons/orq.svg"), ToolIconSize));
    mdiArea()->setBackground(platform::toQColor(platform::AppWorkspace));

    // The bars sit above the tool windows, and push them down only while
    // they show.
    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_keptBar = makeBar(client, QStringLiteral("keptBar"), tr("Kept work"), &m_keptLabel);
    m_restoreButton = addButton(m_keptBar, tr("Restore"));
    connect(m_restoreButton, &QPushButton::clicked, this, &Orq::restoreKeptWork);
    connect(addButton(m_keptBar, tr("Discard")), &QPushButton::clicked, this,
            &Orq::discardKeptWork);
    m_failureBar =
        makeBar(client, QStringLiteral("failureBar"), tr("Work cannot be kept"), &m_failureLabel);
    connect(addButton(m_failureBar, tr("Dismiss")), &QPushButton::clicked, m_failureBar,
            &QWidget::hide);
    column->addWidget(m_keptBar);
    column->addWidget(m_failureBar);
    QMdiArea* area = mdiArea();
    takeCentralWidget(); // the area stays, below the bars
    column->addWidget(area, 1);
    setCentralWidget(client);
    connect(&services.recovery, &platform::Recovery::cannotKeep, this, &Orq::sayWorkCannotBeKept);
    connect(&services.recovery, &platform::Recovery::canKeepAgain, this, &Orq::sayWorkIsKeptAgain);
    connect(&services.recovery, &platform::Recovery::endedFound, this, &Orq::offerKeptWork);
    // The restored frame: its client area at 1845,1695, 8340 x 6345 twips.
    setGeometry(platform::twipsToPixels(1845, 1695, 8340, 6345));

    QList<platform::ToolbarEntry> entries;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const ToolEntry& tool = tools[i];
        m_windows[i] = tool.make(mdiArea(), services, this);
        m_images.add(QString::fromLatin1(tool.key), QString::fromLatin1(tool.picture));
        if (!entries.isEmpty())
            entries.append(platform::ToolbarEntry::separator());
        entries.append({.key = tool.key,
                        .caption = tool.caption,
                        .tooltip = tool.tooltip,
                        .imageKey = tool.key});
    }
    m_toolbar =
        new platform::KeyedToolbar(entries, m_images, platform::scaledPixels(ToolButtonSize), this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setAccessibleName(tr("Tools"));
    // Small enough for "PictureEdit" to fit its 58-pixel button at the
    // design font; caption and button grow with the user's font together.
    QFont captionFont = m_toolbar->font();
    captionFont.setPointSizeF(CaptionPoints * platform::fontScale());
    m_toolbar->setFont(captionFont);
    // The row is 810 twips high around its 52-pixel buttons.
    m_toolbar->setFixedHeight(platform::twipsToPixels(810));
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    connect(m_toolbar, &platform::KeyedToolbar::ButtonClick, this, &Orq::showTool);
    setToolSwitcher(m_toolbar);

    m_mnuFile = new QMenu(tr("File"), this);
    m_mnuFile->setObjectName(QStringLiteral("mnuFile"));
    m_mnuFileExit = m_mnuFile->addAction(tr("&Exit"));
    m_mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(m_mnuFileExit, &QAction::triggered, this, &Orq::exitSuite);
    setFrameMenus({m_mnuFile});
    setAcceptDrops(true);
}

Orq::~Orq() = default;

ToolWindow* Orq::window(Tool tool) const {
    return m_windows[std::size_t(tool)];
}

Text& Orq::text() const {
    return *static_cast<Text*>(window(Tool::Text));
}
Paint& Orq::paint() const {
    return *static_cast<Paint*>(window(Tool::Paint));
}
Clip& Orq::clip() const {
    return *static_cast<Clip*>(window(Tool::Clip));
}
Notes& Orq::notes() const {
    return *static_cast<Notes*>(window(Tool::Notes));
}
Timer& Orq::timer() const {
    return *static_cast<Timer*>(window(Tool::Timer));
}

void Orq::startUp() {
    platform::showMaximized(this);
    paint().Show();
    // Looked over on the store's worker: however many folders earlier
    // suites left, the frame does not wait for them.
    m_services.recovery.lookOverEnded();
}

void Orq::offerKeptWork(const QList<platform::Recovery::Kept>& found) {
    // The newest text and the newest picture are offered; Discard removes
    // every copy found, older ones too.
    m_offered.clear();
    m_barKept.clear();
    QStringList what;
    const QLocale locale;
    for (const platform::Recovery::Kept& kept : found) {
        const bool text = kept.kind == QLatin1String("text");
        if (!text && kept.kind != QLatin1String("picture"))
            continue;
        m_barKept.append(kept);
        if (std::any_of(m_offered.begin(), m_offered.end(),
                        [&](const platform::Recovery::Kept& k) { return k.kind == kept.kind; }))
            continue;
        m_offered.append(kept);
        const QString when = locale.toString(kept.when, QLocale::ShortFormat);
        what << (text ? tr("a text from %1") : tr("a picture from %1")).arg(when);
    }
    if (m_offered.isEmpty())
        return;
    const auto here = std::count_if(m_barKept.begin(), m_barKept.end(),
                                    [](const platform::Recovery::Kept& k) { return k.closedHere; });
    QString said =
        (here == 0                 ? tr("Unsaved work was kept when the suite last ended: %1.")
         : here == m_barKept.size() ? tr("Unsaved work was kept when its window closed: %1.")
                                    : tr("Unsaved work was kept: %1."))
            .arg(what.join(tr(" and ")));
    if (m_barKept.size() > m_offered.size()) {
        // Named as they are: texts, pictures or both, and how many.
        const auto texts = std::count_if(m_barKept.begin(), m_barKept.end(),
                                         [](const platform::Recovery::Kept& k) {
                                             return k.kind == QLatin1String("text");
                                         });
        const auto pictures = m_barKept.size() - texts;
        const QString all = QString::number(m_barKept.size());
        const QString from = locale.toString(m_barKept.last().when, QLocale::ShortFormat);
        const QString to = locale.toString(m_barKept.first().when, QLocale::ShortFormat);
        said += u' ';
        if (pictures == 0)
            said += tr("%1 texts were kept in all, from %2 to %3. Restore brings back the "
                       "newest; Discard removes all %1.")
                        .arg(all, from, to);
        else if (texts == 0)
            said += tr("%1 pictures were kept in all, from %2 to %3. Restore brings back the "
                       "newest; Discard removes all %1.")
                        .arg(all, from, to);
        else
            said += tr("%1 copies were kept in all, from %2 to %3 (texts: %4, pictures: %5). "
                       "Restore brings back the newest text and picture; Discard removes all %1.")
                        .arg(all, from, to, QString::number(texts), QString::number(pictures));
    }
    m_keptLabel->setText(said);
    m_restoreButton->show();
    m_keptBar->show();
}

void Orq::offerClosedWork(const QString& kind) {
    // What a window of this kind kept as it closed, offered where the user
    // makes it again; beside what the bar offers already, if anything.
    QList<platform::Recovery::Kept> found = m_services.recovery.takeClosed(kind);
    if (found.isEmpty())
        return;
    if (m_keptBar->isVisible() && m_restoreButton->isVisible())
        found += m_barKept;
    std::stable_sort(found.begin(), found.end(),
                     [](const platform::Recovery::Kept& a, const platform::Recovery::Kept& b) {
                         return a.when > b.when;
                     });
    offerKeptWork(found);
}

void Orq::restoreKeptWork() {
    m_keptBar->hide();
    m_barKept.clear();
    const QList<platform::Recovery::Kept> offered = std::exchange(m_offered, {});
    bool text = false;
    for (const platform::Recovery::Kept& kept : offered) {
        // The kept copy goes once this suite keeps the work itself; one
        // that cannot be read is said, and offered to Discard.
        const auto done = [this, kept](bool restored, const QString& reason) {
            if (!restored && !reason.isEmpty())
                sayNotRestored(kept, reason);
        };
        if (kept.kind == QLatin1String("text")) {
            text = true;
            showTool(QStringLiteral("text"));
            this->text().form()->restoreKept(kept, done);
        } else {
            if (!paint().exists())
                paint().createOrHide();
            paint().form()->restoreKept(kept, done);
        }
    }
    if (!text)
        showTool(QStringLiteral("paint"));
}

void Orq::sayNotRestored(const platform::Recovery::Kept& kept, const QString& reason) {
    // Both copies may fail: the bar then speaks of both.
    const bool first = !m_keptBar->isVisible() || m_restoreButton->isVisible();
    if (first)
        m_barKept.clear();
    m_barKept.append(kept);
    const QString when = QLocale().toString(kept.when, QLocale::ShortFormat);
    const QString said = (kept.kind == QLatin1String("text")
                              ? tr("The kept text from %1 could not be restored: %2.")
                              : tr("The kept picture from %1 could not be restored: %2."))
                             .arg(when, reason);
    m_keptLabel->setText(first ? said : m_keptLabel->text() + u' ' + said);
    m_restoreButton->hide();
    m_keptBar->show();
}

void Orq::discardKeptWork() {
    m_keptBar->hide();
    m_offered.clear();
    m_services.recovery.discard(std::exchange(m_barKept, {}));
}

void Orq::sayWorkCannotBeKept(const QString& reason) {
    QString why = reason;
    if (why.endsWith(u'.'))
        why.chop(1);
    m_failureLabel->setText(tr("Unsaved work cannot be kept aside: %1. Until it can, closing a "
                               "window with unsaved work asks first.")
                                .arg(why));
    m_failureBar->show();
}

void Orq::sayWorkIsKeptAgain() {
    m_failureBar->hide();
}

void Orq::showTool(const QString& key) {
    // Keys are compared exactly; an unknown key does nothing.
    for (std::size_t i = 0; i < tools.size(); ++i) {
        if (key != QLatin1String(tools[i].key))
            continue;
        m_windows[i]->Show();
        for (const Tool hidden : tools[i].hides)
            window(hidden)->createOrHide();
        if (key == QLatin1String("text"))
            offerClosedWork(QStringLiteral("text"));
        else if (key == QLatin1String("paint"))
            offerClosedWork(QStringLiteral("picture"));
        return;
    }
}

QString Orq::activeToolKey() const {
    for (std::size_t i = 0; i < tools.size(); ++i)
        if (m_windows[i]->isVisible() && m_windows[i]->subWindow() == mdiArea()->currentSubWindow())
            return QString::fromLatin1(tools[i].key);
    return {};
}

void Orq::openFiles(const QStringList& paths) {
    // A dialog the user has open holds its window's state as it was asked
    // for: files handed over meanwhile wait until it has closed.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(ModalRetryMilliseconds, this, [this, paths] { openFiles(paths); });
        return;
    }
    // The type the desktop gives a file, by its name and its first bytes:
    // a file named .rtf that is missing still goes to the text editor,
    // whose Open says why it cannot be read.
    const QMimeDatabase types;
    QString shown;
    QStringList notOpened;
    QStringList neither;
    QStringList busy;
    bool textTaken = false;
    bool pictureTaken = false;
    for (const QString& path : paths) {
        const QMimeType type = types.mimeTypeForFile(path);
        const bool isText = type.inherits(QStringLiteral("application/rtf"));
        const bool isPicture = !isText && type.name().startsWith(QLatin1String("image/"));
        const QString name = QFileInfo(path).fileName();
        if (!isText && !isPicture) {
            neither << name;
            continue;
        }
        // One document and one picture at a time: the first of each opens.
        bool& taken = isText ? textTaken : pictureTaken;
        if (taken) {
            notOpened << name;
            continue;
        }
        taken = true;
        const QString key = QLatin1String(isText ? "text" : "paint");
        showTool(key);
        const bool started =
            isText ? text().form()->openFile(path) : paint().form()->openFile(path);
        if (started)
            shown = key;
        else
            busy << name;
    }
    if (!shown.isEmpty())
        showTool(shown);
    QStringList said;
    if (!neither.isEmpty())
        said << tr("Neither the text editor nor the picture editor opens %1.")
                    .arg(neither.join(QLatin1String(", ")));
    if (!notOpened.isEmpty())
        said << tr("One document and one picture open at a time; not opened: %1.")
                    .arg(notOpened.join(QLatin1String(", ")));
    if (!busy.isEmpty())
        said << tr("Not opened while the editor finishes its work: %1.")
                    .arg(busy.join(QLatin1String(", ")));
    if (!said.isEmpty())
        m_services.dialogs.error(tr("Open"), said.join(u' '));
}

void Orq::bringForward() {
    platform::bringForward(this);
}

void Orq::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void Orq::dragMoveEvent(QDragMoveEvent* event) {
    if (localFiles(event->mimeData()).isEmpty())
        return event->ignore();
    event->acceptProposedAction();
}

void Orq::dropEvent(QDropEvent* event) {
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty())
        return event->ignore();
    event->acceptProposedAction();
    // After the drop has ended: the source waits for it, and opening may
    // ask a question first.
    QMetaObject::invokeMethod(
        this, [this, paths] { openFiles(paths); }, Qt::QueuedConnection);
}

void Orq::exitSuite() {
    close();
}

void Orq::closeEvent(QCloseEvent* event) {
    // Every tool window goes without a question while its work is kept,
    // then the frame; what the text editor left for the printer is
    // delivered as the suite ends. A window whose work cannot be kept asks
    // first, and Cancel there keeps the suite running.
    for (ToolWindow* w : m_windows) {
        w->Unload();
        // Still there, and not for a save: the user went back to work that
        // cannot be kept, and the suite stays.
        if (w->exists() && !platform::WindowTask::isSaving(w->client())) {
            event->ignore();
            return;
        }
    }
    // A window whose save has begun stays until the save ends; the suite
    // ends once the last such window has gone.
    bool waiting = false;
    for (ToolWindow* w : m_windows) {
        if (w->exists() && platform::WindowTask::isSaving(w->client())) {
            connect(w->subWindow(), &QObject::destroyed, this, &QWidget::close,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
            waiting = true;
        }
    }
    if (waiting) {
        event->ignore();
        return;
    }
    m_services.printer.endDoc();
    event->accept();
}
