#include "ui/canvas.h"

#include <QPainter>
#include <QRegion>

#include <cmath>
#include <utility>

namespace platform {

namespace {

constexpr int TileSide = 256;

QRect tileRect(quint64 key) {
    return QRect(int(key >> 32) * TileSide, int(key & 0xFFFFFFFF) * TileSide, TileSide, TileSide);
}

// Keeps in `tiles` a copy of each tile of `image` within `bounds` that
// `area` touches and that is not kept yet.
template <class Tiles>
void keepTiles(Tiles& tiles, const QImage& image, const QRect& area, const QRect& bounds) {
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

template <class Tiles> qint64 tileBytes(const Tiles& tiles) {
    qint64 bytes = 0;
    for (const auto& [key, tile] : tiles)
        bytes += tile.sizeInBytes();
    return bytes;
}

} // namespace

// --- a change in progress -------------------------------------------------

Canvas::Change::Change(Change&& other) noexcept
    : m_canvas(std::exchange(other.m_canvas, nullptr))
    , m_generation(other.m_generation) {}

Canvas::Change& Canvas::Change::operator=(Change&& other) noexcept {
    if (this != &other) {
        end();
        m_canvas = std::exchange(other.m_canvas, nullptr);
        m_generation = other.m_generation;
    }
    return *this;
}

void Canvas::Change::end() {
    // A change begun since this one already made this one a step.
    if (m_canvas && m_canvas->m_generation == m_generation)
        m_canvas->endChange();
    m_canvas = nullptr;
}

Canvas::Change Canvas::beginChange(Kind kind) {
    endChange();
    m_recording.emplace();
    m_recording->kind = kind;
    return Change(this, ++m_generation);
}

void Canvas::endChange() {
    if (!m_recording)
        return;
    Step step = std::move(*m_recording);
    m_recording.reset();
    if (step.kind == Kind::Whole ? !step.other.has_value() : step.before.empty())
        return; // nothing changed
    step.drawingBefore = m_drawing;
    step.drawingAfter = m_drawing = ++m_lastDrawing;
    step.bytes = bytesOf(step);
    m_historyBytes += step.bytes;
    for (const Step& dropped : m_redo)
        m_historyBytes -= dropped.bytes;
    m_redo.clear(); // a new change after an undo drops what could be redone
    m_undo.push_back(std::move(step));
    keepWithinBudget();
}

// --- drawing --------------------------------------------------------------

void Canvas::keepPictureUnder(const QRect& area) {
    if (m_state.hasPicture)
        keepTiles(m_state.pictureTiles, m_state.image, area,
                  QRect(QPoint(), m_state.pictureSize) & m_state.image.rect());
}

void Canvas::keepForUndo(const QRect& area) {
    if (m_recording && m_recording->kind == Kind::Strokes)
        keepTiles(m_recording->before, m_state.image, area, m_state.image.rect());
}

QRect Canvas::line(QPointF from, QPointF to, const QColor& colour, int width) {
    if (m_state.image.isNull())
        return {};
    const double margin = width / 2.0 + 2;
    const QRect touched =
        QRectF(from, to).normalized().adjusted(-margin, -margin, margin, margin).toAlignedRect() &
        m_state.image.rect();
    keepPictureUnder(touched);
    keepForUndo(touched);
    drawnOutsideChange();
    if (from == to) {
        drawDot(from, colour.rgb(), width);
    } else {
        QPainter painter(&m_state.image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(from, to);
    }
    return touched;
}

void Canvas::drawDot(QPointF pixelCentre, QRgb colour, int width) {
    // Centred on the pixel for an odd width, on its corner for an even one.
    QImage& image = m_state.image;
    const double r = width / 2.0;
    const double shift = (width % 2) ? 0.0 : 0.5;
    const double cx = pixelCentre.x() - shift;
    const double cy = pixelCentre.y() - shift;
    const int top = int(std::floor(cy - r));
    const int bottom = int(std::ceil(cy + r));
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        const double dy = y + 0.5 - cy;
        const double span = r * r - dy * dy;
        if (span < 0)
            continue;
        const double half = std::sqrt(span);
        // Pixel centres within [cx - half, cx + half].
        const int from = std::max(int(std::ceil(cx - half - 0.5)), 0);
        const int to = std::min(int(std::floor(cx + half - 0.5)), image.width() - 1);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = from; x <= to; ++x)
            line[x] = colour;
    }
}

void Canvas::cls(const QColor& back) {
    QImage& image = m_state.image;
    if (image.isNull())
        return;
    drawnOutsideChange();
    if (!m_state.hasPicture) {
        image.fill(back);
        return;
    }
    // Where the picture does not reach, the background colour; where it was
    // drawn over or cut away, its kept tiles. The rest still is the picture.
    QPainter painter(&image);
    const QRegion bare = QRegion(image.rect()) - QRegion(QRect(QPoint(), m_state.pictureSize));
    for (const QRect& r : bare)
        painter.fillRect(r, back);
    Tiles& tiles = m_state.pictureTiles;
    for (auto it = tiles.begin(); it != tiles.end();) {
        const QPoint at = tileRect(it->first).topLeft();
        painter.drawImage(at, it->second);
        // A tile wholly on the canvas now matches it again; one the canvas
        // cuts stays kept for a larger canvas.
        const bool whole = image.rect().contains(QRect(at, it->second.size()));
        it = whole ? tiles.erase(it) : std::next(it);
    }
}

void Canvas::setPicture(QImage picture, const QColor& back) {
    State next;
    if (picture.isNull()) {
        next.image = QImage(size(), QImage::Format_RGB32);
        next.image.fill(back);
    } else {
        picture.convertTo(QImage::Format_RGB32);
        next.hasPicture = true;
        next.pictureSize = picture.size();
        next.image = std::move(picture);
    }
    replace(std::move(next));
}

void Canvas::resize(QSize size, const QColor& back) {
    size = size.expandedTo(QSize(0, 0));
    if (size == this->size())
        return;
    State next;
    next.hasPicture = m_state.hasPicture;
    next.pictureSize = m_state.pictureSize;
    next.pictureTiles = m_state.pictureTiles;
    if (m_state.hasPicture) {
        // What a smaller canvas cuts away of the picture is kept for Cls.
        const QRect picture = QRect(QPoint(), m_state.pictureSize) & m_state.image.rect();
        for (const QRect& r : QRegion(m_state.image.rect()) - QRegion(QRect(QPoint(), size)))
            keepTiles(next.pictureTiles, m_state.image, r, picture);
    }
    next.image = QImage(size, QImage::Format_RGB32);
    if (!next.image.isNull()) {
        next.image.fill(back);
        // What was drawn stays at the top-left; a smaller canvas cuts it.
        QPainter painter(&next.image);
        painter.drawImage(0, 0, m_state.image);
    }
    replace(std::move(next));
}

void Canvas::replace(State next) {
    if (m_recording) {
        if (m_recording->kind == Kind::Strokes) {
            // The strokes so far are a step of their own.
            endChange();
            m_recording.emplace();
            m_recording->kind = Kind::Whole;
        }
        // The first replacement keeps the canvas as the change found it.
        if (!m_recording->other)
            m_recording->other = std::move(m_state);
    }
    m_state = std::move(next);
}

// --- undo and redo --------------------------------------------------------

void Canvas::drawnOutsideChange() {
    // Without a step to undo, the drawing is one no step leads back to.
    if (!m_recording)
        m_drawing = ++m_lastDrawing;
}

bool Canvas::isSaved() const {
    if (m_drawing != m_savedDrawing)
        return false;
    // A change still open has drawn already when it holds anything.
    return !m_recording || (m_recording->kind == Kind::Whole ? !m_recording->other.has_value()
                                                             : m_recording->before.empty());
}

void Canvas::markSaved() {
    endChange();
    m_savedDrawing = m_drawing;
}

qint64 Canvas::bytesOf(const Step& step) {
    qint64 bytes = tileBytes(step.before) + tileBytes(step.after);
    if (step.other)
        bytes += step.other->image.sizeInBytes() + tileBytes(step.other->pictureTiles);
    return bytes;
}

void Canvas::recount(Step& step) {
    const qint64 bytes = bytesOf(step);
    m_historyBytes += bytes - step.bytes;
    step.bytes = bytes;
}

void Canvas::setHistoryBudget(qint64 bytes) {
    m_budget = bytes;
    keepWithinBudget();
}

void Canvas::keepWithinBudget() {
    while (m_historyBytes > m_budget && !m_undo.empty()) {
        m_historyBytes -= m_undo.front().bytes;
        m_undo.pop_front();
    }
    while (m_historyBytes > m_budget && !m_redo.empty()) {
        m_historyBytes -= m_redo.front().bytes;
        m_redo.pop_front();
    }
}

void Canvas::paintTiles(const Tiles& tiles) {
    QPainter painter(&m_state.image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [key, tile] : tiles)
        painter.drawImage(tileRect(key).topLeft(), tile);
}

template <class Move> bool Canvas::moveStep(Move move) {
    // A change still open (Ctrl+Z in the middle of a stroke) is a step
    // first; what is drawn after the move is a step of its own.
    const std::optional<Kind> open = m_recording ? std::optional(m_recording->kind) : std::nullopt;
    endChange();
    const bool moved = move();
    if (open) {
        m_recording.emplace();
        m_recording->kind = *open;
    }
    return moved;
}

bool Canvas::undo() {
    return moveStep([this] {
        if (m_undo.empty())
            return false;
        Step step = std::move(m_undo.back());
        m_undo.pop_back();
        if (step.kind == Kind::Whole) {
            std::swap(*step.other, m_state);
        } else {
            if (step.after.empty())
                for (const auto& [key, tile] : step.before)
                    step.after.emplace(key,
                                       m_state.image.copy(tileRect(key) & m_state.image.rect()));
            paintTiles(step.before);
        }
        recount(step);
        m_drawing = step.drawingBefore;
        m_redo.push_back(std::move(step));
        keepWithinBudget();
        return true;
    });
}

bool Canvas::redo() {
    return moveStep([this] {
        if (m_redo.empty())
            return false;
        Step step = std::move(m_redo.back());
        m_redo.pop_back();
        if (step.kind == Kind::Whole)
            std::swap(*step.other, m_state);
        else
            paintTiles(step.after);
        recount(step);
        m_drawing = step.drawingAfter;
        m_undo.push_back(std::move(step));
        return true;
    });
}

} // namespace platform
