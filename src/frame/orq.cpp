#include "frame/orq.h"

#include "clip/clip.h"
#include "notes/notes.h"
#include "paint/paint.h"
#include "platform/desktop.h"
#include "platform/keyedtoolbar.h"
#include "platform/units.h"
#include "text/text.h"
#include "timer/timer.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>

namespace {

const QList<platform::ToolbarEntry> toolbarEntries = {
    {platform::ToolbarEntry::Kind::Button, "text", "Scrivo", "Text Vyl", "text"},
    platform::ToolbarEntry::separator(),
    {platform::ToolbarEntry::Kind::Button, "paint", "PictureEdit", "Paint Vyl", "paint"},
    platform::ToolbarEntry::separator(),
    {platform::ToolbarEntry::Kind::Button, "clip", "Clip", "", "clip"},
    platform::ToolbarEntry::separator(),
    {platform::ToolbarEntry::Kind::Button, "notes", "Notes", "", "notes"},
    platform::ToolbarEntry::separator(),
    {platform::ToolbarEntry::Kind::Button, "timer", "Timer ", "", "timer"},
};

} // namespace

Orq::Orq(platform::Services& services, QWidget* parent)
    : MdiFrame(parent)
    , m_services(services)
    , m_images(QSize(32, 32), 0x00C0C0C0)
    , m_text(new Text(mdiArea(), services, this))
    , m_paint(new Paint(mdiArea(), services, this))
    , m_clip(new Clip(mdiArea(), services, this))
    , m_notes(new Notes(mdiArea(), services, this))
    , m_timer(new Timer(mdiArea(), services, this)) {
    setObjectName(QStringLiteral("Orq"));
    setWindowTitle(QStringLiteral("Tavrin Dovra to Go"));
    setAccessibleName(windowTitle());
    setWindowIcon(platform::ImageList::drawnIcon(QStringLiteral(":/icons/orq.svg"), QSize(32, 32)));
    mdiArea()->setBackground(platform::toQColor(platform::AppWorkspace));
    // The restored frame: its client area at 1845,1695, 8340 x 6345 twips.
    setGeometry(platform::twipsToPixels(1845, 1695, 8340, 6345));

    for (platform::ToolWindow* w : toolWindows())
        registerToolWindow(w);

    m_switches = {
        {QStringLiteral("text"), {m_text, m_paint, m_clip, m_notes, m_timer}},
        {QStringLiteral("paint"), {m_paint, m_text, m_clip, m_notes, m_timer}},
        {QStringLiteral("clip"), {m_clip, m_paint, m_text, m_notes, m_timer}},
        {QStringLiteral("notes"), {m_notes, m_clip, m_text, m_paint, m_timer}},
        {QStringLiteral("timer"), {m_timer, m_notes, m_clip, m_text, m_paint}},
    };

    m_images.add(QStringLiteral("paint"), QStringLiteral(":/icons/paint.svg"));
    m_images.add(QStringLiteral("text"), QStringLiteral(":/icons/page.svg"));
    m_images.add(QStringLiteral("clip"), QStringLiteral(":/icons/clip.svg"));
    m_images.add(QStringLiteral("notes"), QStringLiteral(":/icons/notes.svg"));
    m_images.add(QStringLiteral("timer"), QStringLiteral(":/icons/timer.svg"));
    m_toolbar = new platform::KeyedToolbar(toolbarEntries, m_images, QSize(58, 52), this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setAccessibleName(QStringLiteral("Tools"));
    // Small enough for "PictureEdit" to fit its 58-pixel button.
    QFont captionFont = m_toolbar->font();
    captionFont.setPointSizeF(7);
    m_toolbar->setFont(captionFont);
    // The row is 810 twips high around its 52-pixel buttons.
    m_toolbar->setFixedHeight(platform::twipsToPixels(810));
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    connect(m_toolbar, &platform::KeyedToolbar::ButtonClick, this, &Orq::Toolbar1ButtonClick);
    setToolSwitcher(m_toolbar);

    m_mnuFile = new QMenu(QStringLiteral("File"), this);
    m_mnuFile->setObjectName(QStringLiteral("mnuFile"));
    m_mnuFileExit = m_mnuFile->addAction(QStringLiteral("&Exit"));
    m_mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(m_mnuFileExit, &QAction::triggered, this, &Orq::mnuFileExitClick);
    setFrameMenus({m_mnuFile});
}

Orq::~Orq() = default;

std::array<platform::ToolWindow*, 5> Orq::toolWindows() const {
    return {m_text, m_paint, m_clip, m_notes, m_timer};
}

void Orq::startUp() {
    platform::showMaximized(this);
    m_paint->Show();
}

void Orq::Toolbar1ButtonClick(const QString& key) {
    const auto found = m_switches.constFind(key);
    if (found == m_switches.cend())
        return;
    const Switch& row = *found;
    row[0]->Show();
    for (std::size_t i = 1; i < row.size(); ++i)
        row[i]->Hide();
}

QString Orq::activeToolKey() const {
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it)
        if ((*it)[0]->isVisible() && (*it)[0]->subWindow() == mdiArea()->currentSubWindow())
            return it.key();
    return {};
}

void Orq::mnuFileExitClick() {
    close();
}

void Orq::closeEvent(QCloseEvent* event) {
    // Every tool window goes without a question, then the frame; what the
    // text editor left for the printer is delivered as the suite ends.
    for (platform::ToolWindow* w : toolWindows())
        w->Unload();
    m_services.printer.endDoc();
    event->accept();
}
