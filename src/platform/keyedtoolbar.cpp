#include "platform/keyedtoolbar.h"

#include "platform/imagelist.h"

#include <QAction>
#include <QLayout>
#include <QToolButton>

namespace platform {

KeyedToolbar::KeyedToolbar(const QList<ToolbarEntry>& entries, const ImageList& images,
                           QSize buttonSize, QWidget* parent)
    : QToolBar(parent)
    , m_entries(entries) {
    // The toolbars belong to the layouts: they cannot be moved, floated or
    // hidden, and offer no menu to do so.
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    toggleViewAction()->setEnabled(false);
    // The buttons fill the bar edge to edge, so the bar is exactly as high
    // as its buttons.
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    setIconSize(images.size());
    const bool captioned = std::any_of(entries.begin(), entries.end(),
                                       [](const ToolbarEntry& e) { return !e.caption.isEmpty(); });
    setToolButtonStyle(captioned ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    for (const ToolbarEntry& entry : entries) {
        if (entry.kind == ToolbarEntry::Kind::Separator) {
            addSeparator();
            continue;
        }
        QAction* action = addAction(images.icon(entry.imageKey), entry.caption);
        action->setIconText(entry.caption); // as given, trailing blanks included
        action->setToolTip(entry.tooltip);
        action->setData(entry.key);
        QWidget* w = widgetForAction(action);
        w->setObjectName(QStringLiteral("button:") + entry.key);
        w->setFixedSize(buttonSize);
        // Screen readers hear the caption, or the tooltip of a picture-only button.
        w->setAccessibleName(entry.caption.isEmpty() ? entry.tooltip : entry.caption);
        if (entry.tooltip.isEmpty())
            w->setToolTip(QString());
        connect(action, &QAction::triggered, this,
                [this, key = entry.key] { emit ButtonClick(key); });
    }
}

QToolButton* KeyedToolbar::button(const QString& key) const {
    return findChild<QToolButton*>(QStringLiteral("button:") + key);
}

} // namespace platform
