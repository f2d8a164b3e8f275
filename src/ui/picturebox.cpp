#include "ui/picturebox.h"

#include "ui/accessibility.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// The zooms the keys and the wheel step through above the whole picture
// fitted into the view: whole numbers up to the largest, and below one
// picture pixel a screen pixel, fractions down to the fitted zoom.
constexpr double WholeZooms[] = {1, 2, 3, 4, 6, 8, 12, PictureBox::MaxZoom};
constexpr int FractionSteps[] = {2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256};
// A fraction this close above the fitted zoom is left out: a step there
// would hardly change the view.
constexpr double FitMargin = 1.15;
// An arrow key or a notch of the wheel moves a tenth of the view.
constexpr int StepsPerView = 10;
constexpr int WheelNotch = 120;
// Image pixels a repaint may read to make reduced copies; the rest of
// them is made in the repaints that follow.
constexpr qint64 ReduceBudget = qint64(2) << 20;
// Reduced tiles a repaint may make (a quarter of a megabyte each): a zoom
// that shows many at once makes the rest in the repaints that follow.
constexpr int NewTilesPerRepaint = 8;
// Reduced tiles kept beyond those in view, or an eighth of the picture's
// size if more: each level in view is then kept for the next zoom.
constexpr qint64 ReducedBytesKept = qint64(64) << 20;

std::vector<double> zoomLevels(double fit) {
    std::vector<double> levels;
    if (fit < 1)
        levels.push_back(fit);
    for (auto it = std::rbegin(FractionSteps); it != std::rend(FractionSteps); ++it)
        if (1.0 / *it > fit * FitMargin)
            levels.push_back(1.0 / *it);
    levels.insert(levels.end(), std::begin(WholeZooms), std::end(WholeZooms));
    return levels;
}

// The reduced copy whose pixels are at most as many as the screen's: each
// screen pixel then shows the mean of the picture pixels under it, and no
// picture pixel is left out.
int reducedLevel(double devicePixelsPerPixel) {
    if (devicePixelsPerPixel >= 1)
        return 0;
    return std::clamp(int(std::ceil(std::log2(1 / devicePixelsPerPixel) - 1e-9)), 1, 14);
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
    if (m_canvas) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The keys move the view while the canvas has the focus.
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setAutoFillBackground(true);
    }
}

void PictureBox::setPopUpBorder() {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    m_popUpBorder = true;
}

void PictureBox::setClickable(bool clickable) {
    m_clickable = clickable;
    // A canvas takes the focus whatever: its keys move the view.
    setFocusPolicy(clickable || m_canvas ? Qt::StrongFocus : Qt::NoFocus);
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_clickable && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        click();
        return;
    }
    if (m_canvas && moveByKey(event))
        return;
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
    update(toBox(touched));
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
    // A picture opens at its top-left corner, a pixel a pixel.
    m_zoom = 1;
    m_scroll = QPointF();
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
    if (m_canvas->size() != contentsRect().size()) {
        m_zoom = 1; // another size: seen afresh from its top-left corner
        m_scroll = QPointF();
    }
    resize(m_canvas->size().width() + border, m_canvas->size().height() + border);
    settleView();
    update();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (m_canvas) {
        m_canvas->resize(contentsRect().size(), backQColor());
        settleView();
    }
}

// --- the view ---------------------------------------------------------------

QRect PictureBox::viewRect() const {
    const QRect inner = contentsRect();
    QRect shown = inner;
    QPoint at;
    for (const QWidget* w = this; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        at += w->pos();
        shown &= w->parentWidget()->rect().translated(-at);
    }
    if (shown.isEmpty())
        return QRect(inner.topLeft(), QSize(1, 1));
    return QRect(inner.topLeft(), shown.bottomRight());
}

double PictureBox::fitZoom() const {
    const QSize picture = m_canvas ? m_canvas->size() : QSize();
    if (picture.isEmpty())
        return 1;
    const QRect view = viewRect();
    return std::min(double(view.width()) / picture.width(),
                    double(view.height()) / picture.height());
}

PictureBox::OnScreen PictureBox::onScreen(double ratio) const {
    const QRect view = viewRect();
    const QSize picture = m_canvas ? m_canvas->size() : QSize();
    const double scale = m_zoom * ratio;
    // A screen pixel the view covers in part still shows a picture pixel.
    return {.scale = scale,
            .scroll = QPoint(int(std::lround(m_scroll.x() * ratio)),
                             int(std::lround(m_scroll.y() * ratio))),
            .view = QSize(int(std::ceil(view.width() * ratio - 1e-6)),
                          int(std::ceil(view.height() * ratio - 1e-6))),
            .picture = QSize(int(std::floor(picture.width() * scale + 1e-6)),
                             int(std::floor(picture.height() * scale + 1e-6)))};
}

QRect PictureBox::pictureInView() const {
    if (!m_canvas || m_canvas->size().isEmpty())
        return {};
    const OnScreen screen = onScreen(devicePixelRatioF());
    const QSize picture = m_canvas->size();
    const auto first = [&](int scroll) { return int(std::floor(scroll / screen.scale + 1e-9)); };
    const auto end = [&](int scroll, int view, int size) {
        return std::min(size, int(std::ceil((scroll + view) / screen.scale - 1e-9)));
    };
    return QRect(QPoint(first(screen.scroll.x()), first(screen.scroll.y())),
                 QPoint(end(screen.scroll.x(), screen.view.width(), picture.width()) - 1,
                        end(screen.scroll.y(), screen.view.height(), picture.height()) - 1));
}

void PictureBox::zoomStep(int direction, QPointF about) {
    if (!m_canvas)
        return;
    const std::vector<double> levels = zoomLevels(fitZoom());
    if (direction > 0) {
        const auto next = std::find_if(levels.begin(), levels.end(),
                                       [&](double z) { return z > m_zoom * 1.001; });
        if (next != levels.end())
            zoomTo(*next, about);
    } else {
        const auto next = std::find_if(levels.rbegin(), levels.rend(),
                                       [&](double z) { return z < m_zoom / 1.001; });
        if (next != levels.rend())
            zoomTo(*next, about);
    }
}

void PictureBox::zoomTo(double zoom, QPointF about) {
    if (!m_canvas)
        return;
    // The picture point under `about` stays there.
    const QPointF at = about - QPointF(viewRect().topLeft());
    const QPointF point = (m_scroll + at) / m_zoom;
    const QPointF pixel = toPicture(about);
    m_zoom = zoom;
    m_scroll = point * zoom - at;
    settleView();
    // The view stops on whole screen pixels, which may have put the next
    // picture pixel under `about`: a screen pixel back, unless an edge
    // of the picture holds the view.
    const double step = 1 / devicePixelRatioF();
    for (int i = 0; i < 2; ++i) {
        const QPointF now = toPicture(about);
        const QPointF off(std::floor(now.x()) - std::floor(pixel.x()),
                          std::floor(now.y()) - std::floor(pixel.y()));
        if (off.isNull())
            break;
        m_scroll -= QPointF(off.x() > 0   ? step
                            : off.x() < 0 ? -step
                                          : 0,
                            off.y() > 0   ? step
                            : off.y() < 0 ? -step
                                          : 0);
        settleView();
    }
    update();
}

void PictureBox::scrollTo(QPointF scroll) {
    // Against where the view was, not where it was asked to go: only a
    // move the edges stop entirely leaves the screen as it is.
    const QPointF before = m_scroll;
    m_scroll = scroll;
    settleView();
    if (m_scroll != before)
        update();
}

bool PictureBox::settleView() {
    if (!m_canvas)
        return false;
    const double zoom = m_zoom;
    const QPointF scroll = m_scroll;
    const std::vector<double> levels = zoomLevels(fitZoom());
    m_zoom = std::clamp(m_zoom, levels.front(), MaxZoom);
    // On whole pixels of the screen, so that the picture's pixels keep
    // their edges there.
    const double ratio = devicePixelRatioF();
    const OnScreen screen = onScreen(ratio);
    const auto settle = [](int at, int picture, int view) {
        return std::clamp(at, 0, std::max(picture - view, 0));
    };
    m_scroll = QPointF(settle(screen.scroll.x(), screen.picture.width(), screen.view.width()),
                       settle(screen.scroll.y(), screen.picture.height(), screen.view.height())) /
               ratio;
    describeView();
    return m_zoom != zoom || m_scroll != scroll;
}

void PictureBox::describeView() {
    const QRect part = pictureInView();
    const QSize picture = m_canvas->size();
    const double percent = m_zoom * 100;
    // A figure as the user's language writes it, without thousands
    // separators, which a screen reader would read as a pause.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString zoom =
        locale.toString(percent, 'f', percent < 10 && percent != std::round(percent) ? 1 : 0);
    const QString said = part.size() == picture
                             ? tr("Zoom %1%, the whole picture of %2 by %3 pixels")
                                   .arg(zoom)
                                   .arg(picture.width())
                                   .arg(picture.height())
                             : tr("Zoom %1%, pixels %2 to %3 across and %4 to %5 down of %6 by %7")
                                   .arg(zoom)
                                   .arg(part.left())
                                   .arg(part.right())
                                   .arg(part.top())
                                   .arg(part.bottom())
                                   .arg(picture.width())
                                   .arg(picture.height());
    if (accessibleDescription() != said)
        setAccessibleDescription(said);
}

bool PictureBox::moveByKey(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool sideways = event->modifiers() & Qt::ShiftModifier;
    const QRect view = viewRect();
    const QPointF step(std::max(1, view.width() / StepsPerView),
                       std::max(1, view.height() / StepsPerView));
    // Past the far edge: the view stops there.
    constexpr double far = 1e9;
    QPointF to = m_scroll;
    switch (event->key()) {
    case Qt::Key_Left:
        to.rx() -= step.x();
        break;
    case Qt::Key_Right:
        to.rx() += step.x();
        break;
    case Qt::Key_Up:
        to.ry() -= step.y();
        break;
    case Qt::Key_Down:
        to.ry() += step.y();
        break;
    case Qt::Key_PageUp:
        sideways ? to.rx() -= view.width() : to.ry() -= view.height();
        break;
    case Qt::Key_PageDown:
        sideways ? to.rx() += view.width() : to.ry() += view.height();
        break;
    case Qt::Key_Home:
        sideways ? to.setX(0) : to.setY(0);
        break;
    case Qt::Key_End:
        sideways ? to.setX(far) : to.setY(far);
        break;
    default:
        return false;
    }
    scrollTo(to);
    return true;
}

void PictureBox::wheelEvent(QWheelEvent* event) {
    if (!m_canvas) {
        QFrame::wheelEvent(event);
        return;
    }
    event->accept();
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        m_wheelZoom += angle.y() != 0 ? angle.y() : angle.x();
        for (; m_wheelZoom >= WheelNotch; m_wheelZoom -= WheelNotch)
            zoomStep(1, event->position());
        for (; m_wheelZoom <= -WheelNotch; m_wheelZoom += WheelNotch)
            zoomStep(-1, event->position());
        return;
    }
    const QRect view = viewRect();
    QPointF move = event->pixelDelta().isNull()
                       ? QPointF(angle.x() * std::max(1, view.width() / StepsPerView),
                                 angle.y() * std::max(1, view.height() / StepsPerView)) /
                             WheelNotch
                       : QPointF(event->pixelDelta());
    if ((event->modifiers() & Qt::ShiftModifier) && move.x() == 0)
        move = QPointF(move.y() * view.width() / std::max(1, view.height()), 0);
    // The wheel turned away from the user brings in what lies above.
    scrollTo(m_scroll - move);
}

void PictureBox::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (!m_canvas)
        return;
    // The window's size decides the view: follow it, and whatever holds
    // the box between them.
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        w->installEventFilter(this);
    settleView();
}

bool PictureBox::eventFilter(QObject* watched, QEvent* event) {
    if (m_canvas && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        settleView())
        update();
    return QFrame::eventFilter(watched, event);
}

QPointF PictureBox::toPicture(QPointF position) const {
    const double ratio = devicePixelRatioF();
    const double scale = m_zoom * ratio; // screen pixels a picture pixel
    const QPointF at = (position - QPointF(viewRect().topLeft())) * ratio;
    const auto axis = [scale](double screen, double scroll) {
        if (scale < 1)
            return (screen + scroll) / scale;
        // The picture pixel shown on the screen pixel, and where in that
        // screen pixel, as a pointer a pixel a pixel is: a pencil's short
        // move stays on the pixel.
        const double cell = std::floor(screen + 1e-6);
        const double pixel = std::floor((cell + 0.5 + scroll) / scale);
        return pixel + std::clamp(screen - cell, 0.0, 0.999);
    };
    const QPoint scroll = onScreen(ratio).scroll;
    return QPointF(axis(at.x(), scroll.x()), axis(at.y(), scroll.y()));
}

QRect PictureBox::toBox(const QRect& area) const {
    const QRect view = viewRect();
    const QRectF shown(QPointF(area.topLeft()) * m_zoom - m_scroll, QSizeF(area.size()) * m_zoom);
    return shown.translated(view.topLeft()).toAlignedRect().adjusted(-1, -1, 1, 1) & view;
}

void PictureBox::paintPicture(QPainter& painter, const QRect& area) {
    const double ratio = painter.device()->devicePixelRatio();
    const double scale = m_zoom * ratio;
    // A blank canvas is shown in its colour, without making its pixels.
    const std::optional<QRgb> blank = m_canvas->blankPixel();
    static const QImage none;
    const QImage& image = blank ? none : m_canvas->image();
    const QSize picture = m_canvas->size();
    const QRect view = viewRect();
    // The screen pixels to fill, counted from the view's top-left corner.
    const QRect screen =
        QRectF(QPointF(area.topLeft() - view.topLeft()) * ratio, QSizeF(area.size()) * ratio)
            .toAlignedRect();
    if (screen.isEmpty() || picture.isEmpty())
        return;
    const QPoint scroll = onScreen(ratio).scroll;
    if (ratio == 1 && m_zoom == 1 && QRect(QPoint(), picture).contains(screen.translated(scroll))) {
        // A pixel a pixel: the picture's pixels as they are.
        if (blank)
            painter.fillRect(area, QColor::fromRgb(*blank));
        else
            painter.drawImage(area, image, screen.translated(scroll));
        return;
    }
    // The picture pixel each screen column and row shows; the picture ends
    // where the window's own colour begins, as the view starts in it.
    const auto picturePixels = [scale](int from, int count, int at, int size) {
        std::vector<int> pixels;
        pixels.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const double pixel = std::floor((from + i + at + 0.5) / scale);
            if (pixel >= size)
                break;
            pixels.push_back(int(pixel));
        }
        return pixels;
    };
    const std::vector<int> across =
        picturePixels(screen.left(), screen.width(), scroll.x(), picture.width());
    const std::vector<int> down =
        picturePixels(screen.top(), screen.height(), scroll.y(), picture.height());
    const int wide = int(across.size());
    const int high = int(down.size());

    if (m_frame.width() < screen.width() || m_frame.height() < screen.height())
        m_frame = QImage(screen.size().expandedTo(m_frame.size()), QImage::Format_RGB32);
    QImage frame(m_frame.bits(), screen.width(), screen.height(), m_frame.bytesPerLine(),
                 QImage::Format_RGB32);
    const QRgb backdrop =
        (parentWidget() ? parentWidget() : this)->palette().color(QPalette::Window).rgb();

    // Zoomed out, the reduced copy of the picture: its tiles in view, made
    // as far as a repaint's share of work allows, and made on in the
    // repaints that follow.
    const int level = blank ? 0 : reducedLevel(scale);
    const int side = ReducedCopies::TileSide;
    QRect tiles;                              // in tiles of the level
    std::vector<ReducedCopies::StandIn> tile; // each tile in view, or what stands in for it
    // Runs of screen columns that show one tile column (or, not zoomed
    // out, the picture's row), and the column each shows within it.
    struct Run {
        int from, to, tile;
    };
    std::vector<Run> runs;
    std::vector<int> within(across.size());
    bool unfinished = false;
    if (level == 0) {
        if (wide > 0)
            runs.push_back({0, wide, 0});
        within = across;
    } else if (wide > 0 && high > 0) {
        tiles = QRect(QPoint((across.front() >> level) / side, (down.front() >> level) / side),
                      QPoint((across.back() >> level) / side, (down.back() >> level) / side));
        ReducedCopies& reduced = m_canvas->reducedCopies();
        qint64 budget = ReduceBudget;
        int newTiles = NewTilesPerRepaint;
        for (int row = tiles.top(); row <= tiles.bottom(); ++row)
            for (int col = tiles.left(); col <= tiles.right(); ++col) {
                // Past a repaint's share of new tiles, a coarser tile shows
                // what a new one would show at first, without its memory.
                if (!reduced.contains(level, col, row) && newTiles-- <= 0) {
                    if (const auto larger = reduced.standIn(level, col, row); larger.pixels) {
                        tile.push_back(larger);
                        unfinished = true;
                        continue;
                    }
                }
                bool finished = true;
                tile.push_back({reduced.tile(image, level, col, row, budget, &finished), 0, {}});
                unfinished = unfinished || !finished;
            }
        for (int x = 0; x < wide; ++x) {
            const int pixel = across[std::size_t(x)] >> level;
            const int column = pixel / side - tiles.left();
            within[std::size_t(x)] = pixel % side;
            if (runs.empty() || runs.back().tile != column)
                runs.push_back({x, x + 1, column});
            else
                runs.back().to = x + 1;
        }
    }

    for (int y = 0; y < screen.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(frame.scanLine(y));
        std::fill(out + (y < high ? wide : 0), out + screen.width(), backdrop);
        if (y >= high)
            continue;
        if (blank) {
            std::fill(out, out + wide, *blank);
            continue;
        }
        const int row = down[std::size_t(y)];
        // A screen row that shows the same pixels as the one above (zoomed
        // in, or a reduced copy shown larger) is a copy of it.
        if (y > 0 && (down[std::size_t(y - 1)] >> level) == (row >> level)) {
            std::memcpy(out, frame.constScanLine(y - 1), std::size_t(wide) * sizeof(QRgb));
            continue;
        }
        for (const Run& run : runs) {
            const QRgb* source;
            if (level == 0) {
                source = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            } else {
                const int pixel = row >> level;
                const ReducedCopies::StandIn& t =
                    tile[std::size_t(pixel / side - tiles.top()) * std::size_t(tiles.width()) +
                         std::size_t(run.tile)];
                source = reinterpret_cast<const QRgb*>(
                             t.pixels->constScanLine(t.origin.y() + ((pixel % side) >> t.shift))) +
                         t.origin.x();
                if (t.shift > 0) {
                    for (int x = run.from; x < run.to; ++x)
                        out[x] = source[within[std::size_t(x)] >> t.shift];
                    continue;
                }
            }
            for (int x = run.from; x < run.to; ++x)
                out[x] = source[within[std::size_t(x)]];
        }
    }
    // Trimmed only now: a tile standing in above may be of another level.
    if (!tile.empty())
        m_canvas->reducedCopies().trim(std::max(ReducedBytesKept, image.sizeInBytes() / 8), level,
                                       tiles);

    // Drawn a screen pixel a pixel: the painter's scale undone.
    painter.save();
    painter.scale(1 / ratio, 1 / ratio);
    painter.drawImage(QPointF(view.topLeft()) * ratio + QPointF(screen.topLeft()), frame);
    painter.restore();

    if (unfinished && !m_refining) {
        m_refining = true;
        QTimer::singleShot(0, this, [this] {
            m_refining = false;
            update(viewRect());
        });
    }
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
    const QRect target = event->rect() & viewRect();
    if (!target.isEmpty())
        paintPicture(painter, target);
    painter.end();
    QFrame::paintEvent(event); // the border
}

void PictureBox::emitMouse(void (PictureBox::*signal)(int, int, float, float), int button,
                           QMouseEvent* event) {
    m_heldButtons = buttonsValue(event->buttons());
    const QPointF p = m_canvas ? toPicture(event->position())
                               : event->position() - QPointF(contentsRect().topLeft());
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
