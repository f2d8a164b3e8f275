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
    QString key = {};
    QString caption = {};
    QString tooltip = {};
    QString imageKey = {};

    static ToolbarEntry separator() { return {.kind = Kind::Separator}; }
};

// A toolbar of keyed buttons and separators. One signal carries the key of
// the clicked button; separators never click.
class KeyedToolbar : public QToolBar {
    Q_OBJECT
public:
    KeyedToolbar(const QList<ToolbarEntry>& entries, const ImageList& images, QSize buttonSize,
                 QWidget* parent = nullptr);

    QToolButton* button(const QString& key) const;
    // Shows the keyed button pressed or not, to the eye and to assistive
    // technology; from the first call on, the button shows a state. A click
    // still only sends ButtonClick: the state is the caller's to set again.
    void setChecked(const QString& key, bool checked);
    const QList<ToolbarEntry>& entries() const { return m_entries; }

    // Keyboard use: the buttons stay out of the tab order; once the focus
    // is on one of them, the arrow keys, Home and End move along the bar,
    // Space and Enter press, and Escape or Tab leave it.
    void focusButton(const QString& key);
    bool hasButtonFocus() const;

signals:
    void ButtonClick(const QString& key);
    void leaveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QToolButton*> buttons() const;

    QList<ToolbarEntry> m_entries;
};

} // namespace platform
