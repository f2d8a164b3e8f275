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

#include <algorithm>

namespace {

using platform::Services;
using platform::ToolWindow;

// The tools, in the order of the toolbar and of unloading. A click on a
// tool's button shows its window, then hides the others in `hides` order.
struct Tool {
    const char* key;
    const char* caption;
    const char* tooltip;
    const char* picture;
    ToolWindow* (*make)(QMdiArea* area, Services& services, QObject* parent);
    std::array<const char*, 4> hides;
};

template <class Form> ToolWindow* make(QMdiArea* area, Services& services, QObject* parent) {
    return new platform::FormWindow<Form>(area, services, parent);
}

const std::array<Tool, 5> tools = {{
    {.key = "text",
     .caption = "Scrivo",
     .tooltip = "Text Vyl",
     .picture = ":/icons/page.svg",
     .make = make<TextForm>,
     .hides = {"paint", "clip", "notes", "timer"}},
    {.key = "paint",
     .caption = "PictureEdit",
     .tooltip = "Paint Vyl",
     .picture = ":/icons/paint.svg",
     .make = make<PaintForm>,
     .hides = {"text", "clip", "notes", "timer"}},
    {.key = "clip",
     .caption = "Clip",
     .tooltip = "",
     .picture = ":/icons/clip.svg",
     .make = make<ClipForm>,
     .hides = {"paint", "text", "notes", "timer"}},
    {.key = "notes",
     .caption = "Notes",
     .tooltip = "",
     .picture = ":/icons/notes.svg",
     .make = make<NotesForm>,
     .hides = {"clip", "text", "paint", "timer"}},
    {.key = "timer",
     .caption = "Timer ",
     .tooltip = "",
     .picture = ":/icons/timer.svg",
     .make = make<TimerForm>,
     .hides = {"notes", "clip", "text", "paint"}},
}};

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
    setWindowTitle(tr("Tavrin Dovra to Go"));
    setAccessibleName(windowTitle());
    setWindowIcon(platform::ImageList::drawnIcon(QStringLiteral(":/icons/orq.svg"), ToolIconSize));
    mdiArea()->setBackground(platform::toQColor(platform::AppWorkspace));
    // The restored frame: its client area at 1845,1695, 8340 x 6345 twips.
    setGeometry(platform::twipsToPixels(1845, 1695, 8340, 6345));

    QList<platform::ToolbarEntry> entries;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const Tool& tool = tools[i];
        // The hiding order names tools by key: each key is checked here once.
        for (std::size_t h = 0; h < tool.hides.size(); ++h) {
            const auto other = std::find_if(tools.begin(), tools.end(), [&](const Tool& t) {
                return qstrcmp(t.key, tool.hides[h]) == 0;
            });
            if (other == tools.end())
                qFatal("The tool table hides an unknown tool \"%s\"", tool.hides[h]);
            m_hides[i][h] = std::size_t(other - tools.begin());
        }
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
}

Orq::~Orq() = default;

ToolWindow* Orq::window(const char* key) const {
    for (std::size_t i = 0; i < tools.size(); ++i)
        if (qstrcmp(tools[i].key, key) == 0)
            return m_windows[i];
    return nullptr;
}

Text& Orq::text() const {
    return *static_cast<Text*>(window("text"));
}
Paint& Orq::paint() const {
    return *static_cast<Paint*>(window("paint"));
}
Clip& Orq::clip() const {
    return *static_cast<Clip*>(window("clip"));
}
Notes& Orq::notes() const {
    return *static_cast<Notes*>(window("notes"));
}
Timer& Orq::timer() const {
    return *static_cast<Timer*>(window("timer"));
}

void Orq::startUp() {
    platform::showMaximized(this);
    paint().Show();
}

void Orq::showTool(const QString& key) {
    for (std::size_t i = 0; i < tools.size(); ++i) {
        if (key != QLatin1String(tools[i].key))
            continue;
        m_windows[i]->Show();
        for (const std::size_t hidden : m_hides[i])
            m_windows[hidden]->Hide();
        return;
    }
}

QString Orq::activeToolKey() const {
    for (std::size_t i = 0; i < tools.size(); ++i)
        if (m_windows[i]->isVisible() && m_windows[i]->subWindow() == mdiArea()->currentSubWindow())
            return QString::fromLatin1(tools[i].key);
    return {};
}

void Orq::exitSuite() {
    close();
}

void Orq::closeEvent(QCloseEvent* event) {
    // Every tool window goes without a question, then the frame; what the
    // text editor left for the printer is delivered as the suite ends.
    for (ToolWindow* w : m_windows)
        w->Unload();
    m_services.printer.endDoc();
    event->accept();
}
