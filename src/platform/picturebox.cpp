#include "platform/picturebox.h"

#include "platform/accessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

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
    , m_autoRedraw(autoRedraw)
    , m_backColor(fromQColor(palette().color(QPalette::Window))) {
    installAccessibility();
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    // Opaque in its colour from the start: a panel over the canvas must
    // not show the drawing through.
    if (m_autoRedraw)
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
    setAutoFillBackground(!m_autoRedraw);
    if (m_autoRedraw && !hasPicture())
        Cls();
    update();
}

namespace {

constexpr int TileSide = 256;

QRect tileRect(quint64 key) {
    return QRect(int(key >> 32) * TileSide, int(key & 0xFFFFFFFF) * TileSide, TileSide, TileSide);
}

// Keeps in `tiles` a copy of each tile of `image` within `bounds` that
// `area` touches and that is not kept yet.
void keepTiles(std::unordered_map<quint64, QImage>& tiles, const QImage& image, const QRect& area,
               const QRect& bounds) {
    const QRect wanted = area & bounds;
    if (wanted.isEmpty())
        return;
    for (int row = wanted.top() / TileSide; row <= wanted.bottom() / TileSide; ++row) {
        for (int column = wanted.left() / TileSide; column <= wanted.right() / TileSide; ++column) {
            const quint64 key = (quint64(column) << 32) | quint64(row);
            if (!tiles.count(key))
                tiles.emplace(key, image.copy(tileRect(key) & bounds));
        }
    }
}

} // namespace

void PictureBox::keepPictureUnder(const QRect& area) {
    if (m_hasPicture)
        keepTiles(m_pictureTiles, m_image, area, QRect(QPoint(), m_pictureSize) & m_image.rect());
}

void PictureBox::Line(float x1, float y1, float x2, float y2) {
    if (m_image.isNull())
        return;
    // Canvas twips to pixel centres.
    const auto toPixel = [](float twips) {
        return std::floor(double(twips) / TwipsPerPixel) + 0.5;
    };
    const QPointF a(toPixel(x1), toPixel(y1));
    const QPointF b(toPixel(x2), toPixel(y2));
    const QColor colour = toQColor(m_foreColor, palette());
    const double width = m_drawWidth;
    const double margin = width / 2 + 2;
    const QRect touched =
        QRectF(a, b).normalized().adjusted(-margin, -margin, margin, margin).toAlignedRect();
    keepPictureUnder(touched);
    keepForUndo(touched);

    if (a == b) {
        // A segment shorter than a pixel leaves one round dot of the pen's
        // width, exactly that many pixels across.
        drawDot(a, colour);
    } else {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(a, b);
    }
    update(touched.translated(contentsRect().topLeft()));
}

void PictureBox::drawDot(QPointF pixelCentre, const QColor& colour) {
    // Centred on the pixel for an odd width, on its corner for an even one.
    const double r = m_drawWidth / 2.0;
    const double shift = (m_drawWidth % 2) ? 0.0 : 0.5;
    const double cx = pixelCentre.x() - shift;
    const double cy = pixelCentre.y() - shift;
    const QRgb rgb = colour.rgb();
    const int top = int(std::floor(cy - r));
    const int bottom = int(std::ceil(cy + r));
    for (int y = std::max(top, 0); y < std::min(bottom, m_image.height()); ++y) {
        const double dy = y + 0.5 - cy;
        const double span = r * r - dy * dy;
        if (span < 0)
            continue;
        const double half = std::sqrt(span);
        // Pixel centres within [cx - half, cx + half].
        const int from = std::max(int(std::ceil(cx - half - 0.5)), 0);
        const int to = std::min(int(std::floor(cx + half - 0.5)), m_image.width() - 1);
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = from; x <= to; ++x)
            line[x] = rgb;
    }
}

void PictureBox::Cls() {
    if (m_image.isNull())
        return;
    const QColor back = toQColor(m_backColor, palette());
    if (!m_hasPicture) {
        m_image.fill(back);
        update();
        return;
    }
    // Where the picture does not reach, the background colour; where it was
    // drawn over or cut away, its kept tiles. The rest still is the picture.
    const QRect picture(QPoint(), m_pictureSize);
    QPainter painter(&m_image);
    const QRegion bare = QRegion(m_image.rect()) - QRegion(picture);
    for (const QRect& r : bare)
        painter.fillRect(r, back);
    for (auto it = m_pictureTiles.begin(); it != m_pictureTiles.end();) {
        const QPoint at = tileRect(it->first).topLeft();
        painter.drawImage(at, it->second);
        // A tile wholly on the canvas now matches it again; one the canvas
        // cuts stays kept for a larger canvas.
        const bool whole = m_image.rect().contains(QRect(at, it->second.size()));
        it = whole ? m_pictureTiles.erase(it) : std::next(it);
    }
    painter.end();
    update();
}

// --- undo and redo --------------------------------------------------------

namespace {

qint64 bytesOf(const std::unordered_map<quint64, QImage>& tiles) {
    qint64 bytes = 0;
    for (const auto& [key, tile] : tiles)
        bytes += tile.sizeInBytes();
    return bytes;
}

} // namespace

PictureBox::Snapshot PictureBox::snapshot() const {
    return {m_image, m_pictureTiles, m_hasPicture, m_pictureSize};
}

void PictureBox::restore(const Snapshot& state) {
    // The image first, so that taking its size allocates nothing.
    m_image = state.image;
    m_pictureTiles = state.pictureTiles;
    m_hasPicture = state.hasPicture;
    m_pictureSize = state.pictureSize;
    const int border = 2 * frameWidth();
    resize(m_image.width() + border, m_image.height() + border);
    update();
}

void PictureBox::beginChange(Change kind) {
    // A change left open (a release that never came) is a step of its own.
    endChange();
    m_recording.emplace();
    m_recording->kind = kind;
    if (kind == Change::Whole)
        m_recording->wholeBefore = snapshot();
}

void PictureBox::keepForUndo(const QRect& area) {
    if (m_recording && m_recording->kind == Change::Strokes)
        keepTiles(m_recording->before, m_image, area, m_image.rect());
}

void PictureBox::endChange() {
    if (!m_recording)
        return;
    Step step = std::move(*m_recording);
    m_recording.reset();
    if (step.kind == Change::Whole) {
        step.wholeAfter = snapshot();
        const bool same = step.wholeAfter.image.constBits() == step.wholeBefore.image.constBits() &&
                          step.wholeAfter.image.size() == step.wholeBefore.image.size();
        if (same)
            return; // nothing changed
        step.bytes = step.wholeBefore.image.sizeInBytes() + bytesOf(step.wholeBefore.pictureTiles);
    } else {
        if (step.before.empty())
            return;
        step.bytes = bytesOf(step.before);
    }
    m_historyBytes += step.bytes;
    for (const Step& dropped : m_redo)
        m_historyBytes -= dropped.bytes;
    m_redo.clear(); // a new change after an undo drops what could be redone
    m_undo.push_back(std::move(step));
    keepWithinBudget();
}

void PictureBox::keepWithinBudget() {
    while (m_historyBytes > m_budget && !m_undo.empty()) {
        m_historyBytes -= m_undo.front().bytes;
        m_undo.pop_front();
    }
}

void PictureBox::paintTiles(const std::unordered_map<quint64, QImage>& tiles) {
    QPainter painter(&m_image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [key, tile] : tiles) {
        painter.drawImage(tileRect(key).topLeft(), tile);
        update(tileRect(key).translated(contentsRect().topLeft()));
    }
}

bool PictureBox::undo() {
    if (m_undo.empty())
        return false;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    if (step.kind == Change::Whole) {
        restore(step.wholeBefore);
    } else {
        if (step.after.empty()) {
            for (const auto& [key, tile] : step.before)
                step.after.emplace(key, m_image.copy(tileRect(key) & m_image.rect()));
            step.bytes += bytesOf(step.after);
            m_historyBytes += bytesOf(step.after);
        }
        paintTiles(step.before);
    }
    m_redo.push_back(std::move(step));
    return true;
}

bool PictureBox::redo() {
    if (m_redo.empty())
        return false;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    if (step.kind == Change::Whole)
        restore(step.wholeAfter);
    else
        paintTiles(step.after);
    m_undo.push_back(std::move(step));
    return true;
}

void PictureBox::setPicture(QImage picture) {
    m_pictureTiles.clear();
    m_hasPicture = !picture.isNull();
    if (!m_hasPicture) {
        m_pictureSize = QSize();
        Cls();
        return;
    }
    picture.convertTo(QImage::Format_RGB32);
    m_pictureSize = picture.size();
    // The image becomes the picture before the box takes its size, so that
    // the resize finds nothing to allocate.
    if (m_autoRedraw)
        m_image = std::move(picture);
    const int border = 2 * frameWidth();
    resize(m_pictureSize.width() + border, m_pictureSize.height() + border);
    update();
}

void PictureBox::resizeImage(QSize inner) {
    if (!m_autoRedraw || inner == m_image.size())
        return;
    // What a smaller canvas cuts away of the picture is kept for Cls.
    if (m_hasPicture) {
        const QRegion cut = QRegion(m_image.rect()) - QRegion(QRect(QPoint(), inner));
        for (const QRect& r : cut)
            keepPictureUnder(r);
    }
    QImage grown(inner.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    if (grown.isNull()) {
        m_image = QImage();
        return;
    }
    grown.fill(toQColor(m_backColor, palette()));
    if (!m_image.isNull()) {
        // What was drawn stays at the top-left; a smaller canvas cuts it.
        QPainter painter(&grown);
        painter.drawImage(0, 0, m_image);
    }
    m_image = std::move(grown);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    resizeImage(contentsRect().size());
}

void PictureBox::paintEvent(QPaintEvent* event) {
    if (!m_autoRedraw) {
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
        painter.drawImage(target, m_image, target.translated(-inner.topLeft()));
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
