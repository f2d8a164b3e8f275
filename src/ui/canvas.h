#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform {

// Smaller copies of an image, for a view that shows it zoomed out: at level
// n each pixel is the mean of a 2^n x 2^n block of the image, so that no
// line drawn on it is lost however small it is shown. A view asks for the
// tiles it shows; each is made when first asked for and made again only
// where the image changed, a band of rows at a time within a budget of
// work, so that no repaint waits for the whole of a large picture.
class ReducedCopies {
public:
    static constexpr int TileSide = 256;

    // The image is another one: every copy goes.
    void reset();
    // The image changed within `area` (image pixels).
    void invalidate(const QRect& area);
    // The tile of `level` (1 and up) at `column`, `row`, counted in tiles of
    // that level, brought up to date from `image` while `budget` (image
    // pixels to read) lasts, and spending what it reads; `finished` says
    // whether it is. Where it is not yet, a pixel of each block stands for
    // the block. Null when it lies outside the image.
    const QImage* tile(const QImage& image, int level, int column, int row, qint64& budget,
                       bool* finished = nullptr);
    // Whether the tile of `level` at `column`, `row` is made (if perhaps
    // not yet up to date).
    bool contains(int level, int column, int row) const;
    // A tile of a coarser level, made already, that shows the tile of
    // `level` at `column`, `row` until that one is made: its pixels from
    // `origin` on, each standing for 2^shift x 2^shift of the level's.
    struct StandIn {
        const QImage* pixels = nullptr; // none made
        int shift = 0;
        QPoint origin;
    };
    StandIn standIn(int level, int column, int row) const;
    // Beyond `bytes`, drops the tiles of the other levels, then those of
    // `level` outside `keep` (in tiles of that level).
    void trim(qint64 bytes, int level, const QRect& keep);
    qint64 bytes() const { return m_bytes; }

private:
    struct Tile {
        QImage pixels;
        QRect stale; // in pixels of the level; empty when up to date
    };
    using Level = std::unordered_map<quint64, Tile>; // by (column << 32 | row)

    // What a new tile shows until its means are made.
    void preview(const QImage& image, int level, const QRect& area, QImage& out) const;

    std::vector<Level> m_levels; // level n at n - 1
    qint64 m_bytes = 0;
};

// The picture editor's document, apart from any widget: the image the pen
// draws into, the picture it was opened from, and the undo history.
//
// The picture lives in the image; only the tiles of it that were drawn over
// or cut away are kept apart, so that Cls can bring them back, and a canvas
// costs about one image however large.
class Canvas {
public:
    // What one step of the history covers: a stroke keeps only the tiles it
    // touches; a whole change (a new or opened picture, a new size) keeps
    // the canvas it replaced.
    enum class Kind { Strokes, Whole };

    // A change in progress, from beginChange until it ends or is destroyed:
    // everything drawn or replaced meanwhile is one step to undo. It moves
    // but is never copied, so one stroke holds one change from its first
    // button down until no button is held.
    class Change {
    public:
        Change() = default;
        Change(Change&& other) noexcept;
        Change& operator=(Change&& other) noexcept;
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;
        ~Change() { end(); }
        void end();
        bool isOpen() const { return m_canvas != nullptr; }

    private:
        friend class Canvas;
        Change(Canvas* canvas, quint64 generation)
            : m_canvas(canvas)
            , m_generation(generation) {}
        Canvas* m_canvas = nullptr;
        quint64 m_generation = 0;
    };

    // The pixels; a blank canvas's are made here, when first needed.
    const QImage& image();
    QSize size() const { return m_state.blank ? m_state.blankSize : m_state.image.size(); }
    // The pixel every point of a blank canvas has, while its pixels are not
    // made: a view can show it without them. A canvas is blank when new or
    // cleared with no picture, and stays so through new sizes in its colour
    // until something needs its pixels.
    std::optional<QRgb> blankPixel() const { return m_state.blank; }
    bool hasPicture() const { return m_state.hasPicture; }
    // The image made smaller for a zoomed-out view, following every change.
    ReducedCopies& reducedCopies() { return m_reduced; }

    // A segment between pixel centres, `width` pixels wide with round ends;
    // a segment shorter than a pixel leaves one round dot exactly `width`
    // pixels across. Returns the pixels it may have changed.
    QRect line(QPointF from, QPointF to, const QColor& colour, int width);
    // Erases the drawing down to the picture, or to `back` where there is
    // no picture.
    void cls(const QColor& back);
    // The canvas becomes `picture` at its size; an empty picture leaves a
    // blank canvas of the same size. A whole change.
    void setPicture(QImage picture, const QColor& back);
    // A new size: the drawing stays at the top-left, new area in `back`. A
    // whole change.
    void resize(QSize size, const QColor& back);

    // Starts a change; one already open is a step of its own first.
    [[nodiscard]] Change beginChange(Kind kind);
    bool undo();
    bool redo();

    // Every image the history holds, counted, within the budget: the
    // oldest steps go first, then the redo steps farthest from now.
    qint64 historyBytes() const { return m_historyBytes; }
    int undoSteps() const { return int(m_undo.size()); }
    int redoSteps() const { return int(m_redo.size()); }
    void setHistoryBudget(qint64 bytes);

    // Whether the canvas shows what was last marked saved: every step has
    // a drawing of its own, which undo and redo go back to, so undoing back
    // to the saved drawing is saved again.
    bool isSaved() const;
    void markSaved();
    static constexpr qint64 DefaultHistoryBudget = qint64(256) << 20;

private:
    using Tiles = std::unordered_map<quint64, QImage>; // by (column << 32 | row)

    // The whole canvas at one moment.
    struct State {
        QImage image; // null while the canvas is blank
        Tiles pictureTiles;
        bool hasPicture = false;
        QSize pictureSize;
        // A blank canvas is its size and one pixel until something needs its
        // pixels: a new picture editor holds no image it has not drawn on.
        std::optional<QRgb> blank;
        QSize blankSize;
    };
    // A canvas of `size` in `back`, its pixels not made yet.
    static State blankState(QSize size, const QColor& back);
    // The pixels of a blank canvas, made.
    void makePixels();
    struct Step {
        Kind kind = Kind::Strokes;
        Tiles before;               // a stroke: tiles as they were
        Tiles after;                // a stroke, once undone: tiles as they are
        std::optional<State> other; // a whole change: the canvas not on screen
        qint64 bytes = 0;
        quint64 drawingBefore = 0; // the drawing the step starts from
        quint64 drawingAfter = 0;  // and the one it makes
    };

    void endChange();
    // Moves a step between the histories, an open change kept open.
    template <class Move> bool moveStep(Move move);
    void drawnOutsideChange();
    // Puts `next` on screen; within a whole change the canvas it replaces
    // is kept for undo, without a copy.
    void replace(State next);
    void keepPictureUnder(const QRect& area);
    void keepForUndo(const QRect& area);
    void paintTiles(const Tiles& tiles);
    void drawDot(QPointF pixelCentre, QRgb colour, int width);
    static qint64 bytesOf(const Step& step);
    void recount(Step& step);
    void keepWithinBudget();

    State m_state;
    ReducedCopies m_reduced;
    std::deque<Step> m_undo;
    std::deque<Step> m_redo;
    std::optional<Step> m_recording;
    quint64 m_generation = 0; // of the change begun last
    quint64 m_drawing = 0;    // the drawing on screen
    quint64 m_lastDrawing = 0;
    quint64 m_savedDrawing = 0;
    qint64 m_historyBytes = 0;
    qint64 m_budget = DefaultHistoryBudget;
};

} // namespace platform
