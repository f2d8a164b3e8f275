#pragma once

#include "platform/units.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

namespace platform {

enum class Kind {
    CommandButton,
    TextBox,
    Label,
    PictureBox,
    Container, // a plain box that holds other controls (a side bar, a panel)
    Custom,    // built by a factory the window passes with the table
};

enum Flag : unsigned {
    NoFlags = 0,
    MultiLine = 1u << 0,
    ScrollVertical = 1u << 1,   // a vertical bar; without ScrollHorizontal lines wrap
    ScrollHorizontal = 1u << 2, // a horizontal bar; lines never wrap
    Hidden = 1u << 3,
    SingleBorder = 1u << 4, // a thin single-line border
    DockTop = 1u << 5,      // follows the window: full width along the top
    DockLeft = 1u << 6,     // follows the window: down the left, under DockTop
    AutoRedraw = 1u << 8,   // a picture box with a persistent image
    PopUpBorder = 1u << 10, // a raised panel outlined on all four sides
    Clickable = 1u << 11,   // a picture box used as a button (a swatch)
};
using Flags = unsigned;

struct FontSpec {
    QString family;       // empty: the application's default family
    double pointSize = 0; // 0: the default size
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// One control of a window's layout: positions and sizes in twips, relative
// to the parent's inner area (the form's client area when parent is empty).
struct Control {
    QString name = {};
    Kind kind = Kind::Label;
    QString caption = {};
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Flags flags = NoFlags;
    int tabIndex = -1;
    QString parent = {};
    std::optional<ColourValue> backColour = std::nullopt;
    std::optional<ColourValue> foreColour = std::nullopt;
    std::optional<FontSpec> font = std::nullopt;
    QString accessibleName = {}; // for a control whose caption says nothing
    QString accessibleDescription = {};
    QString picture = {}; // resource path of a graphical button's picture
};

// The controls a layout built, by name. Asking for a name the layout does
// not have, or for the wrong kind of control, stops the program where the
// form is built rather than later, where the control is used.
class Controls {
public:
    void insert(const QString& name, QWidget* widget) { m_byName.insert(name, widget); }
    QWidget* widget(const QString& name) const { return get<QWidget>(name); }
    template <class T> T* get(const QString& name) const {
        T* control = qobject_cast<T*>(m_byName.value(name));
        if (!control)
            qFatal("The layout has no %s named \"%s\"", T::staticMetaObject.className(),
                   qPrintable(name));
        return control;
    }

private:
    QHash<QString, QWidget*> m_byName;
};

using Factory = std::function<QWidget*(const Control&, QWidget* parent)>;

// Builds every row into `client`: objectName is the control's name, the
// accessible name its caption (or the row's accessible name), the tab
// order follows the tab indices, and docked rows follow the client's size.
Controls buildLayout(QWidget* client, std::span<const Control> rows,
                     const QHash<QString, Factory>& factories = {});

void applyColours(QWidget* widget, const Control& row);
QFont makeFont(const FontSpec& wanted, const QFont& base);

} // namespace platform
