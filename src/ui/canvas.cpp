#include "ui/canvas.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

constexpr int TileSide = 256;
static_assert(TileSide == ReducedCopies::TileSide, "the reduced copies share the canvas's tiles");
// A new reduced tile, where no coarser copy stands in, shows a pixel of
// the picture for each square of this many of its pixels until its means
// are made: a few reads of a large picture, where each would be a wait.
constexpr int Preview = 8;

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

// The means of blocks `first` to `end` of row `y` of `level` into `target`
// (its pixel `offset` for block 0): any block, at the edges too, a row of
// the image at a time. Red and blue are added in one word, 32 bits apart,
// so that a block row of up to 2^14 pixels cannot carry one into the other.
void reduceAny(const QImage& image, int level, int y, int first, int end, QRgb* target,
               int offset) {
    const int count = end - first;
    if (count <= 0)
        return;
    std::vector<quint64> sums(std::size_t(count) * 3, 0); // red, green, blue
    const int top = y << level;
    const int bottom = std::min(top + (1 << level), image.height());
    for (int sy = top; sy < bottom; ++sy) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
        for (int i = 0; i < count; ++i) {
            const int from = (first + i) << level;
            const int to = std::min(from + (1 << level), image.width());
            quint64 rb = 0;
            quint32 g = 0;
            for (int sx = from; sx < to; ++sx) {
                rb += (quint64(line[sx] & 0xFF0000) << 16) | (line[sx] & 0xFF);
                g += line[sx] & 0xFF00;
            }
            quint64* sum = &sums[std::size_t(i) * 3];
            sum[0] += rb >> 32;
            sum[1] += g >> 8;
            sum[2] += rb & 0xFFFFFFFF;
        }
    }
    for (int i = 0; i < count; ++i) {
        const int from = (first + i) << level;
        const quint64 n =
            quint64(std::min(from + (1 << level), image.width()) - from) * quint64(bottom - top);
        const auto mean = [n](quint64 sum) { return int((sum + n / 2) / n); };
        const quint64* sum = &sums[std::size_t(i) * 3];
        target[first + i - offset] = qRgb(mean(sum[0]), mean(sum[1]), mean(sum[2]));
    }
}

// The same for whole blocks of levels 1 to 4, up to 256 pixels: red and
// blue add up in one 32-bit word without meeting, and the count is a power
// of two, so a block costs a few instructions a pixel.
void reduceSmall(const QImage& image, int level, int y, int first, int end, QRgb* target,
                 int offset) {
    const int block = 1 << level;
    const QRgb* lines[16];
    for (int r = 0; r < block; ++r)
        lines[r] = reinterpret_cast<const QRgb*>(image.constScanLine((y << level) + r));
    const int shift = 2 * level;
    const quint32 half = quint32(1) << (shift - 1);
    for (int i = first; i < end; ++i) {
        const int from = i << level;
        quint32 rb = (half << 16) | half;
        quint32 g = half << 8;
        for (int r = 0; r < block; ++r)
            for (int k = 0; k < block; ++k) {
                const QRgb p = lines[r][from + k];
                rb += p & 0xFF00FF;
                g += p & 0xFF00;
            }
        target[i - offset] = 0xFF000000 | ((rb >> shift) & 0xFF00FF) | ((g >> shift) & 0xFF00);
    }
}

// The mean of each 2^level x 2^level block of `image` within `area` (in
// pixels of the level) into `out`, whose top-left is `origin` in the level;
// blocks at the image's right and bottom edges count only what they hold.
void reduce(const QImage& image, int level, const QRect& area, QImage& out, QPoint origin) {
    // Every block but perhaps the last of a row and the last row is whole.
    const int whole = std::min(area.right() + 1, image.width() >> level);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* target = reinterpret_cast<QRgb*>(out.scanLine(y - origin.y()));
        const bool small = level <= 4 && ((y + 1) << level) <= image.height();
        const int split = small ? std::max(whole, area.left()) : area.left();
        if (small)
            reduceSmall(image, level, y, area.left(), split, target, origin.x());
        reduceAny(image, level, y, split, area.right() + 1, target, origin.x());
    }
}

quint64 tileKey(int column, int row) {
    return (quint64(quint32(column)) << 32) | quint32(row);
}

// Adds `part` of a reduced tile's pixels to what is to be made again.
void markStale(QRect& stale, const QRect& part) {
    if (!part.isEmpty())
        stale = stale.isEmpty() ? part : (stale | part);
}

} // namespace

// --- smaller copies for a zoomed-out view ---------------------------------

void ReducedCopies::reset() {
    m_levels.clear();
    m_bytes = 0;
}

void ReducedCopies::invalidate(const QRect& area) {
    if (area.isEmpty())
        return;
    for (std::size_t i = 0; i < m_levels.size(); ++i) {
        const int level = int(i) + 1;
        const QRect changed(QPoint(area.left() >> level, area.top() >> level),
                            QPoint(area.right() >> level, area.bottom() >> level));
        Level& tiles = m_levels[i];
        const QRect span(QPoint(changed.left() / TileSide, changed.top() / TileSide),
                         QPoint(changed.right() / TileSide, changed.bottom() / TileSide));
        if (qint64(span.width()) * span.height() > qint64(tiles.size())) {
            for (auto& [key, tile] : tiles)
                markStale(tile.stale, changed & QRect(tileRect(key).topLeft(), tile.pixels.size()));
            continue;
        }
        for (int row = span.top(); row <= span.bottom(); ++row) {
            for (int column = span.left(); column <= span.right(); ++column) {
                const auto it = tiles.find(tileKey(column, row));
                if (it != tiles.end())
                    markStale(it->second.stale, changed & QRect(tileRect(it->first).topLeft(),
                                                                it->second.pixels.size()));
            }
        }
    }
}

bool ReducedCopies::contains(int level, int column, int row) const {
    return level >= 1 && std::size_t(level) <= m_levels.size() &&
           m_levels[std::size_t(level - 1)].count(tileKey(column, row)) > 0;
}

ReducedCopies::StandIn ReducedCopies::standIn(int level, int column, int row) const {
    // Tiles being a power of two, one tile of each coarser level covers it.
    const QPoint at(column * TileSide, row * TileSide);
    for (int coarser = level + 1; coarser <= std::min(level + 3, int(m_levels.size())); ++coarser) {
        const int shift = coarser - level;
        const QPoint there(at.x() >> shift, at.y() >> shift);
        const Level& tiles = m_levels[std::size_t(coarser - 1)];
        const auto it = tiles.find(tileKey(there.x() / TileSide, there.y() / TileSide));
        if (it != tiles.end())
            return {&it->second.pixels, shift, QPoint(there.x() % TileSide, there.y() % TileSide)};
    }
    return {};
}

void ReducedCopies::preview(const QImage& image, int level, const QRect& area, QImage& out) const {
    // A smaller copy made already, shown larger.
    if (const StandIn larger = standIn(level, area.left() / TileSide, area.top() / TileSide);
        larger.pixels) {
        const int shift = larger.shift;
        for (int y = 0; y < area.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            if (y % (1 << shift)) {
                std::copy(line - out.bytesPerLine() / 4,
                          line - out.bytesPerLine() / 4 + area.width(), line);
                continue;
            }
            const auto* from = reinterpret_cast<const QRgb*>(
                                   larger.pixels->constScanLine(larger.origin.y() + (y >> shift))) +
                               larger.origin.x();
            for (int x = 0; x < area.width(); ++x)
                line[x] = from[x >> shift];
        }
        return;
    }
    // Else a pixel of the picture for each square of Preview x Preview
    // pixels of the tile, read where the means read every pixel.
    const int middle = (Preview << level) / 2;
    for (int y = 0; y < area.height(); y += Preview) {
        const int sy = std::min(((area.top() + y) << level) + middle, image.height() - 1);
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
        auto* first = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < area.width(); x += Preview)
            std::fill(first + x, first + std::min(x + Preview, area.width()),
                      line[std::min(((area.left() + x) << level) + middle, image.width() - 1)]);
        for (int r = y + 1; r < std::min(y + Preview, area.height()); ++r)
            std::copy(first, first + area.width(), reinterpret_cast<QRgb*>(out.scanLine(r)));
    }
}

const QImage* ReducedCopies::tile(const QImage& image, int level, int column, int row,
                                  qint64& budget, bool* finished) {
    if (level < 1 || column < 0 || row < 0)
        return nullptr;
    const QSize size(((image.width() - 1) >> level) + 1, ((image.height() - 1) >> level) + 1);
    const QRect area = QRect(column * TileSide, row * TileSide, TileSide, TileSide) &
                       QRect(QPoint(), image.isNull() ? QSize() : size);
    if (area.isEmpty())
        return nullptr;
    if (m_levels.size() < std::size_t(level))
        m_levels.resize(std::size_t(level));
    auto [it, made] = m_levels[std::size_t(level - 1)].try_emplace(tileKey(column, row));
    Tile& tile = it->second;
    if (made) {
        tile.pixels = QImage(area.size(), QImage::Format_RGB32);
        preview(image, level, area, tile.pixels);
        tile.stale = area;
        m_bytes += tile.pixels.sizeInBytes();
    }
    // A band of rows at a time, each row of the level reading 2^level rows
    // of the image across the stale part.
    const qint64 perRow = qint64(tile.stale.width()) << (2 * level);
    while (!tile.stale.isEmpty() && budget > 0) {
        const int rows =
            int(std::clamp<qint64>(budget / std::max<qint64>(perRow, 1), 1, tile.stale.height()));
        const QRect band(tile.stale.left(), tile.stale.top(), tile.stale.width(), rows);
        reduce(image, level, band, tile.pixels, area.topLeft());
        budget -= perRow * rows;
        if (rows == tile.stale.height())
            tile.stale = QRect();
        else
            tile.stale.setTop(tile.stale.top() + rows);
    }
    if (finished)
        *finished = tile.stale.isEmpty();
    return &tile.pixels;
}

void ReducedCopies::trim(qint64 bytes, int level, const QRect& keep) {
    for (std::size_t i = 0; i < m_levels.size() && m_bytes > bytes; ++i) {
        Level& tiles = m_levels[i];
        const bool current = int(i) + 1 == level;
        for (auto it = tiles.begin(); it != tiles.end();) {
            const QPoint at(int(it->first >> 32), int(it->first & 0xFFFFFFFF));
            if (current && keep.contains(at)) {
                ++it;
                continue;
            }
            m_bytes -= it->second.pixels.sizeInBytes();
            it = tiles.erase(it);
        }
    }
}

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

const QImage& Canvas::image() {
    makePixels();
    return m_state.image;
}

Canvas::State Canvas::blankState(QSize size, const QColor& back) {
    State state;
    if (size.isEmpty())
        return state;
    // The pixel an image filled with `back` holds, so that a view shows what
    // the pixels will be once made.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(back);
    state.blank = pixel.pixel(0, 0);
    state.blankSize = size;
    return state;
}

void Canvas::makePixels() {
    if (!m_state.blank)
        return;
    m_state.image = QImage(m_state.blankSize, QImage::Format_RGB32);
    m_state.image.fill(*m_state.blank);
    m_state.blank.reset();
}

QRect Canvas::line(QPointF from, QPointF to, const QColor& colour, int width) {
    makePixels();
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
    m_reduced.invalidate(touched);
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
    if (size().isEmpty())
        return;
    drawnOutsideChange();
    m_reduced.invalidate(QRect(QPoint(), size()));
    if (!m_state.hasPicture) {
        // Nothing but the colour: blank again, its pixels let go.
        const State blank = blankState(size(), back);
        m_state.image = QImage();
        m_state.blank = blank.blank;
        m_state.blankSize = blank.blankSize;
        return;
    }
    QImage& image = m_state.image;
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
        next = blankState(size(), back);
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
    State next = blankState(size, back);
    // Blank before and in the same colour after, or nothing before: blank.
    if (!m_state.hasPicture && next.blank &&
        (this->size().isEmpty() || m_state.blank == next.blank)) {
        replace(std::move(next));
        return;
    }
    next = State();
    makePixels();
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
    m_reduced.reset();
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
    makePixels();
    QPainter painter(&m_state.image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [key, tile] : tiles) {
        painter.drawImage(tileRect(key).topLeft(), tile);
        m_reduced.invalidate(QRect(tileRect(key).topLeft(), tile.size()));
    }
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
            m_reduced.reset();
        } else {
            makePixels();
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
        if (step.kind == Kind::Whole) {
            std::swap(*step.other, m_state);
            m_reduced.reset();
        } else {
            paintTiles(step.after);
        }
        recount(step);
        m_drawing = step.drawingAfter;
        m_undo.push_back(std::move(step));
        return true;
    });
}

} // namespace platform
