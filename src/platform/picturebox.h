#pragma once

#include "platform/units.h"

#include <QFrame>
#include <QImage>

#include <deque>
#include <optional>
#include <unordered_map>

namespace platform {

// A picture box: a coloured box that can hold other controls and, with a
// persistent image, a canvas for line drawing. Drawing goes into the image
// and repaints only the pixels it touched.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr, bool autoRedraw = false);

    // A raised panel with a dark outline, so that a pop-up panel stands out
    // on a canvas of any colour.
    void setPopUpBorder();

    // A box that acts on a click (a swatch) takes the keyboard focus, and
    // Space or Enter click it; assistive technology sees a button.
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    void click() { emit Click(); }

    ColourValue backColor() const { return m_backColor; }
    void setBackColor(ColourValue value);
    ColourValue foreColor() const { return m_foreColor; }
    void setForeColor(ColourValue value) { m_foreColor = value; }
    int drawWidth() const { return m_drawWidth; }
    void setDrawWidth(int pixels) { m_drawWidth = qMax(1, pixels); }

    // A segment in canvas twips, in ForeColor and DrawWidth, kept in the
    // persistent image; whatever falls outside is clipped.
    void Line(float x1, float y1, float x2, float y2);
    // Erases the drawing down to the background picture or colour.
    void Cls();
    // Assigns the background picture; the box takes its size (keeping its
    // top-left corner). An empty picture keeps the size and starts afresh.
    // The persistent image takes over the picture's pixels: pass it moved,
    // so that a large picture is held once.
    void setPicture(QImage picture);
    bool hasPicture() const { return m_hasPicture; }
    // The persistent image at the inner size.
    const QImage& image() const { return m_image; }

    // Outer size in twips, border included.
    int widthTwips() const { return width() * TwipsPerPixel; }
    int heightTwips() const { return height() * TwipsPerPixel; }
    int borderPixels() const { return frameWidth(); }

    // Undo and redo of the persistent image. A change is what happens
    // between beginChange and endChange: for a stroke, only the tiles it
    // touches are kept; a whole change (a new or opened picture, a new
    // size) keeps the whole canvas as it was. The history keeps within
    // `budgetBytes`, dropping its oldest steps first.
    enum class Change { Strokes, Whole };
    void beginChange(Change kind);
    void endChange();
    bool undo();
    bool redo();
    qint64 historyBytes() const { return m_historyBytes; }
    int undoSteps() const { return int(m_undo.size()); }
    void setHistoryBudget(qint64 bytes) { m_budget = bytes; }
    static constexpr qint64 DefaultHistoryBudget = qint64(256) << 20;

    // The buttons held after the latest mouse event, as the mouse events'
    // button values add up (1 left, 2 right, 4 middle).
    int heldButtons() const { return m_heldButtons; }

signals:
    void Click();
    void MouseDown(int button, int shift, float x, float y);
    void MouseMove(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void emitMouse(void (PictureBox::*signal)(int, int, float, float), int button,
                   QMouseEvent* event);
    void resizeImage(QSize inner);
    void drawDot(QPointF pixelCentre, const QColor& colour);
    // Keeps the picture's pixels under `area` before they are drawn over or
    // cut away, so that Cls can bring them back.
    void keepPictureUnder(const QRect& area);

    // The whole canvas at one moment; the images are shared, not copied.
    struct Snapshot {
        QImage image;
        std::unordered_map<quint64, QImage> pictureTiles;
        bool hasPicture = false;
        QSize pictureSize;
    };
    struct Step {
        Change kind = Change::Strokes;
        std::unordered_map<quint64, QImage> before; // tiles as they were
        std::unordered_map<quint64, QImage> after;  // filled when undone
        Snapshot wholeBefore, wholeAfter;
        qint64 bytes = 0;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& state);
    void keepForUndo(const QRect& area);
    void paintTiles(const std::unordered_map<quint64, QImage>& tiles);
    void keepWithinBudget();

    bool m_autoRedraw;
    ColourValue m_backColor;
    ColourValue m_foreColor = WindowText;
    int m_drawWidth = 1;
    // The picture lives in the persistent image; only the tiles of it that
    // were drawn over or cut away are kept apart, so a canvas costs about
    // one image however large.
    bool m_hasPicture = false;
    QSize m_pictureSize;
    std::unordered_map<quint64, QImage> m_pictureTiles; // by (column << 32 | row)
    std::deque<Step> m_undo;
    std::deque<Step> m_redo;
    std::optional<Step> m_recording;
    qint64 m_historyBytes = 0;
    qint64 m_budget = DefaultHistoryBudget;
    QImage m_image;
    bool m_pressed = false;
    int m_heldButtons = 0;
    bool m_popUpBorder = false;
    bool m_clickable = false;
};

} // namespace platform
