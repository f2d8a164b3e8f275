#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QToolBar>

class QToolButton;

namespace platform {

class ImageList;

struct ToolbarEntry {
    enum class Kind { Button, Separator };
    Kind kind = Kind::Button;
    QString key;
    QString caption;
    QString tooltip;
    QString imageKey;

    static ToolbarEntry separator() { return {Kind::Separator, {}, {}, {}, {}}; }
};

// A toolbar of keyed buttons and separators. One signal carries the key of
// the clicked button; separators never click.
class KeyedToolbar : public QToolBar {
    Q_OBJECT
public:
    KeyedToolbar(const QList<ToolbarEntry>& entries, const ImageList& images, QSize buttonSize,
                 QWidget* parent = nullptr);

    QToolButton* button(const QString& key) const;
    const QList<ToolbarEntry>& entries() const { return m_entries; }

signals:
    void ButtonClick(const QString& key);

private:
    QList<ToolbarEntry> m_entries;
};

} // namespace platform
