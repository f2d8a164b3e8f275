#include "ui/picturebox.h"

#include "ui/accessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace platform {

namespace {

int buttonValue(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

int buttonsValue(Qt::MouseButtons buttons) {
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

int shiftValue(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace

PictureBox::PictureBox(QWidget* parent, bool autoRedraw)
    : QFrame(parent)
    , m_backColor(fromQColor(palette().color(QPalette::Window)))
    , m_canvas(autoRedraw ? std::make_unique<Canvas>() : nullptr) {
    installAccessibility();
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    // Opaque in its colour from the start: a panel over the canvas must
    // not show the drawing through.
    if (m_canvas)
        setAttribute(Qt::WA_OpaquePaintEvent);
    else
        setAutoFillBackground(true);
}

void PictureBox::setPopUpBorder() {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    m_popUpBorder = true;
}

void PictureBox::setClickable(bool clickable) {
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_clickable && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        click();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PictureBox::setBackColor(ColourValue value) {
    m_backColor = value;
    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(value, p));
    setPalette(p);
    setAutoFillBackground(!m_canvas);
    if (m_canvas && !hasPicture())
        Cls();
    update();
}

QColor PictureBox::backQColor() const {
    return toQColor(m_backColor, palette());
}

void PictureBox::Line(float x1, float y1, float x2, float y2) {
    if (!m_canvas)
        return;
    // Canvas twips to pixel centres.
    const auto toPixel = [](float twips) {
        return std::floor(double(twips) / TwipsPerPixel) + 0.5;
    };
    const QRect touched =
        m_canvas->line(QPointF(toPixel(x1), toPixel(y1)), QPointF(toPixel(x2), toPixel(y2)),
                       toQColor(m_foreColor, palette()), m_drawWidth);
    update(touched.translated(contentsRect().topLeft()));
}

void PictureBox::Cls() {
    if (!m_canvas)
        return;
    m_canvas->cls(backQColor());
    update();
}

void PictureBox::setPicture(QImage picture) {
    if (!m_canvas)
        return;
    m_canvas->setPicture(std::move(picture), backQColor());
    showDocument();
}

const QImage& PictureBox::image() const {
    static const QImage none;
    return m_canvas ? m_canvas->image() : none;
}

bool PictureBox::undo() {
    const bool undone = m_canvas && m_canvas->undo();
    if (undone)
        showDocument();
    return undone;
}

bool PictureBox::redo() {
    const bool redone = m_canvas && m_canvas->redo();
    if (redone)
        showDocument();
    return redone;
}

void PictureBox::showDocument() {
    // The document's image first, so that taking its size allocates nothing.
    const int border = 2 * frameWidth();
    resize(m_canvas->size().width() + border, m_canvas->size().height() + border);
    update();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (m_canvas)
        m_canvas->resize(contentsRect().size(), backQColor());
}

void PictureBox::paintEvent(QPaintEvent* event) {
    if (!m_canvas) {
        QFrame::paintEvent(event);
        if (hasFocus()) {
            // Black and white together show on a swatch of any colour.
            QPainter painter(this);
            const QRect inner = contentsRect().adjusted(1, 1, -2, -2);
            painter.setPen(Qt::black);
            painter.drawRect(inner);
            painter.setPen(Qt::white);
            painter.drawRect(inner.adjusted(1, 1, -1, -1));
        }
        if (m_popUpBorder) {
            // The raised panel's outer light edge vanishes on a light canvas.
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        return;
    }
    QPainter painter(this);
    const QRect inner = contentsRect();
    const QRect target = event->rect() & inner;
    if (!target.isEmpty())
        painter.drawImage(target, m_canvas->image(), target.translated(-inner.topLeft()));
    painter.end();
    QFrame::paintEvent(event); // the border
}

void PictureBox::emitMouse(void (PictureBox::*signal)(int, int, float, float), int button,
                           QMouseEvent* event) {
    m_heldButtons = buttonsValue(event->buttons());
    const QPointF p = event->position() - QPointF(contentsRect().topLeft());
    emit(this->*signal)(button, shiftValue(event->modifiers()), float(p.x() * TwipsPerPixel),
                        float(p.y() * TwipsPerPixel));
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    emitMouse(&PictureBox::MouseDown, buttonValue(event->button()), event);
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    emitMouse(&PictureBox::MouseMove, buttonsValue(event->buttons()), event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    emitMouse(&PictureBox::MouseUp, buttonValue(event->button()), event);
    if (m_pressed && event->buttons() == Qt::NoButton) {
        m_pressed = false;
        if (rect().contains(event->position().toPoint()))
            emit Click();
    }
}

} // namespace platform
