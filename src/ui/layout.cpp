#include "ui/layout.h"

#include "platform/desktop.h"
#include "ui/imagelist.h"
#include "ui/picturebox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Keeps the docked controls of one client area on its edges.
class DockKeeper final : public QObject {
public:
    DockKeeper(QWidget* client)
        : QObject(client)
        , m_client(client) {
        client->installEventFilter(this);
    }
    void addTop(QWidget* w) { m_top.push_back(w); }
    void addLeft(QWidget* w) { m_left.push_back(w); }
    void relayout() {
        int y = 0;
        for (QWidget* w : m_top) {
            w->setGeometry(0, y, m_client->width(), w->height());
            y += w->height();
        }
        for (QWidget* w : m_left)
            w->setGeometry(0, y, w->width(), std::max(0, m_client->height() - y));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_client && event->type() == QEvent::Resize)
            relayout();
        return false;
    }

private:
    QWidget* m_client;
    std::vector<QWidget*> m_top;
    std::vector<QWidget*> m_left;
};

// A multi-line text box that takes only text from the clipboard and the
// middle button: an empty or textless clipboard inserts nothing, where the
// stock box can crash on it.
class TextBox final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // A clipboard owner that does not answer leaves the box as it is.
        if (event->matches(QKeySequence::Paste) && !clipboardOwnerAnswers(ClipboardPatienceMs))
            return;
        QPlainTextEdit::keyPressEvent(event);
    }
    bool canInsertFromMimeData(const QMimeData* source) const override {
        return source && source->hasText();
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (canInsertFromMimeData(source))
            insertPlainText(source->text());
    }
};

QWidget* makeTextBox(const Control& row, QWidget* parent) {
    if (!(row.flags & MultiLine)) {
        auto* edit = new QLineEdit(parent);
        edit->setText(row.caption);
        return edit;
    }
    auto* edit = new TextBox(parent);
    edit->setPlainText(row.caption);
    // Tab moves on along the window's tab order; a pasted tab stays.
    edit->setTabChangesFocus(true);
    edit->setVerticalScrollBarPolicy((row.flags & ScrollVertical) ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy((row.flags & ScrollHorizontal) ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAlwaysOff);
    edit->setLineWrapMode((row.flags & ScrollHorizontal) ? QPlainTextEdit::NoWrap
                                                         : QPlainTextEdit::WidgetWidth);
    return edit;
}

// A graphical button. Its picture's black ink is drawn in the button's
// text colour, so that it reads on a light button and on a dark one, and
// again when the desktop's colours change.
class PictureButton final : public QPushButton {
public:
    PictureButton(const QString& caption, const QString& picture, QWidget* parent)
        : QPushButton(caption, parent)
        , m_picture(picture) {
        drawPicture();
    }

protected:
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            drawPicture();
    }

private:
    void drawPicture() {
        // The size the button pictures are drawn at, grown with the font.
        const QSize size = scaledPixels(QSize(24, 23));
        setIcon(ImageList::drawnIcon(m_picture, size, palette().color(QPalette::ButtonText)));
        setIconSize(size);
    }

    QString m_picture;
};

QWidget* makeWidget(const Control& row, QWidget* parent, const QHash<QString, Factory>& factories) {
    switch (row.kind) {
    case Kind::CommandButton: {
        auto* button = row.picture.isEmpty() ? new QPushButton(row.caption, parent)
                                             : new PictureButton(row.caption, row.picture, parent);
        button->setAutoDefault(false);
        return button;
    }
    case Kind::TextBox:
        return makeTextBox(row, parent);
    case Kind::Label: {
        auto* label = new QLabel(row.caption, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        if (row.flags & SingleBorder)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        return label;
    }
    case Kind::PictureBox:
    case Kind::Container: {
        auto* box = new PictureBox(parent, (row.flags & AutoRedraw) != 0);
        if (row.kind == Kind::Container)
            box->setFrameStyle(QFrame::NoFrame);
        else if (row.flags & PopUpBorder)
            box->setPopUpBorder();
        box->setClickable((row.flags & Clickable) != 0);
        return box;
    }
    case Kind::Custom: {
        const auto factory = factories.value(row.name);
        if (!factory)
            qFatal("The layout's custom control %s has no factory", qPrintable(row.name));
        return factory(row, parent);
    }
    }
    return new QWidget(parent);
}

} // namespace

QFont makeFont(const FontSpec& wanted, const QFont& base) {
    QFont font = base;
    if (!wanted.family.isEmpty())
        font.setFamily(wanted.family);
    if (wanted.pointSize > 0)
        font.setPointSizeF(wanted.pointSize);
    font.setBold(wanted.bold);
    font.setItalic(wanted.italic);
    font.setUnderline(wanted.underline);
    return font;
}

void applyColours(QWidget* widget, const Control& row) {
    if (!row.backColour && !row.foreColour)
        return;
    QPalette palette = widget->palette();
    if (row.backColour) {
        const QColor c = toQColor(*row.backColour, palette);
        palette.setColor(QPalette::Window, c);
        palette.setColor(QPalette::Base, c);
        palette.setColor(QPalette::Button, c);
        widget->setAutoFillBackground(true);
        // A fixed background takes a text colour that reads on it; the
        // system's text colour goes with the system's background only.
        if (!isSystemColour(*row.backColour) && !row.foreColour)
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, readableOn(c));
    }
    if (row.foreColour) {
        const QColor c = toQColor(*row.foreColour, palette);
        palette.setColor(QPalette::WindowText, c);
        palette.setColor(QPalette::Text, c);
    }
    widget->setPalette(palette);
}

Controls buildLayout(QWidget* client, std::span<const Control> rows,
                     const QHash<QString, Factory>& factories) {
    Controls controls;
    DockKeeper* docks = nullptr;
    std::vector<std::pair<int, QWidget*>> tabOrder;

    // What the user reads goes through the translator, in the form's name.
    const QByteArray context = client->metaObject()->className();
    const auto translated = [&](const QString& text) {
        return text.isEmpty()
                   ? text
                   : QCoreApplication::translate(context.constData(), text.toUtf8().constData());
    };
    for (const Control& source : rows) {
        Control row = source;
        row.caption = translated(source.caption);
        row.accessibleName = translated(source.accessibleName);
        row.accessibleDescription = translated(source.accessibleDescription);
        // A container comes before what it holds.
        QWidget* parent = row.parent.isEmpty() ? client : controls.widget(row.parent);
        QWidget* w = makeWidget(row, parent, factories);
        w->setObjectName(row.name);
        w->setAccessibleName(row.accessibleName.isEmpty() ? QString(row.caption).remove(u'&')
                                                          : row.accessibleName);
        w->setAccessibleDescription(row.accessibleDescription);
        if (!row.accessibleName.isEmpty() && qobject_cast<QAbstractButton*>(w))
            w->setToolTip(row.accessibleName);
        if (row.font) {
            // A layout's points were chosen beside the design font and grow
            // with the user's; a custom control's font is its content's (a
            // document's own points) and stays as it is.
            FontSpec wanted = *row.font;
            if (row.kind != Kind::Custom)
                wanted.pointSize *= fontScale();
            w->setFont(makeFont(wanted, w->font()));
        }
        if (auto* box = qobject_cast<PictureBox*>(w)) {
            if (row.backColour)
                box->setBackColor(*row.backColour);
            if (row.foreColour)
                box->setForeColor(*row.foreColour);
        } else {
            applyColours(w, row);
        }
        // Inside a container, positions count from its inner area.
        const QPoint inner = parent == client ? QPoint() : parent->contentsRect().topLeft();
        w->setGeometry(twipsToPixels(row.left, row.top, row.width, row.height).translated(inner));
        if (row.flags & (DockTop | DockLeft)) {
            if (!docks)
                docks = new DockKeeper(client);
            (row.flags & DockTop) ? docks->addTop(w) : docks->addLeft(w);
        }
        if (row.tabIndex >= 0) {
            if (row.kind == Kind::PictureBox)
                w->setFocusPolicy(Qt::StrongFocus);
            tabOrder.emplace_back(row.tabIndex, w);
        }
        w->setVisible(!(row.flags & Hidden));
        controls.insert(row.name, w);
    }
    if (docks)
        docks->relayout();

    std::stable_sort(tabOrder.begin(), tabOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* previous = nullptr;
    for (const auto& [index, w] : tabOrder) {
        if (w->focusPolicy() == Qt::NoFocus)
            continue; // labels take no focus
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    return controls;
}

} // namespace platform
