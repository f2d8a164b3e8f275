#pragma once

#include "platform/units.h"
#include "ui/canvas.h"

#include <QFrame>
#include <QImage>

#include <memory>

namespace platform {

// A picture box: a coloured box that can hold other controls and, with a
// persistent image, shows a canvas document for line drawing and turns the
// mouse into canvas twips. Drawing repaints only the pixels it touched.
//
// The box keeps the size of its picture, as laid out; where the window cuts
// it, the part on screen is a view that the wheel and the keys move over the
// picture and zoom, from the whole picture fitted into it up to 16 screen
// pixels a picture pixel. A picture that fits shows whole, a pixel a pixel,
// and does not move. Only the part in view is drawn.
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

    // The persistent image's document: drawing, the picture and the undo
    // history. Only a box with a persistent image has one.
    Canvas* document() const { return m_canvas.get(); }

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
    bool hasPicture() const { return m_canvas && m_canvas->hasPicture(); }
    // The persistent image at the inner size.
    const QImage& image() const;

    // Outer size in twips, border included.
    int widthTwips() const { return width() * TwipsPerPixel; }
    int heightTwips() const { return height() * TwipsPerPixel; }
    int borderPixels() const { return frameWidth(); }

    // Undo and redo of the document, shown at once (a whole step may bring
    // back another size).
    bool undo();
    bool redo();

    // The buttons held after the latest mouse event, as the mouse events'
    // button values add up (1 left, 2 right, 4 middle).
    int heldButtons() const { return m_heldButtons; }

    // The view: screen pixels a picture pixel, and the picture's pixels in
    // view, wholly or in part. Zooming keeps the middle of the view in place.
    double zoom() const { return m_zoom; }
    QRect pictureInView() const;
    void zoomIn() { zoomStep(1, viewRect().center()); }
    void zoomOut() { zoomStep(-1, viewRect().center()); }
    void zoomToActualSize() { zoomTo(1, viewRect().center()); }
    static constexpr double MaxZoom = 16;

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
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void emitMouse(void (PictureBox::*signal)(int, int, float, float), int button,
                   QMouseEvent* event);
    QColor backQColor() const;
    // Takes the document's size, border around it, and repaints.
    void showDocument();

    // The part of the inner area on screen, from the inner area's top-left
    // corner, which stays where it is laid out.
    QRect viewRect() const;
    // The view in screen pixels at `ratio` screen pixels a pixel of the box.
    struct OnScreen {
        double scale;  // screen pixels a picture pixel
        QPoint scroll; // of the zoomed picture
        QSize view;
        QSize picture; // zoomed
    };
    OnScreen onScreen(double ratio) const;
    double fitZoom() const;
    // One step up (1) or down (-1) the zooms, keeping `about` in place.
    void zoomStep(int direction, QPointF about);
    void zoomTo(double zoom, QPointF about);
    void scrollTo(QPointF scroll);
    // Keeps the zoom and the view within the picture; returns whether they
    // changed. Says the view to assistive technology.
    bool settleView();
    void describeView();
    bool moveByKey(const QKeyEvent* event);
    // A point of the box in picture pixels, on the picture pixel shown there.
    QPointF toPicture(QPointF position) const;
    // The box's pixels that show `area` of the picture.
    QRect toBox(const QRect& area) const;
    void paintPicture(QPainter& painter, const QRect& area);

    ColourValue m_backColor;
    ColourValue m_foreColor = WindowText;
    int m_drawWidth = 1;
    std::unique_ptr<Canvas> m_canvas; // with a persistent image only
    bool m_pressed = false;
    int m_heldButtons = 0;
    bool m_popUpBorder = false;
    bool m_clickable = false;
    double m_zoom = 1;
    QPointF m_scroll;        // of the zoomed picture, in pixels of the box
    int m_wheelZoom = 0;     // Ctrl+wheel turned, short of a step
    bool m_refining = false; // a repaint is due for reduced tiles still being made
    QImage m_frame;          // the pixels of a repaint, kept for the next
};

} // namespace platform
