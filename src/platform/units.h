#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// Layouts and canvas coordinates are in twips: 1440 per inch, 15 per
// logical pixel at 96 DPI with the interface font the layouts were drawn
// for. Qt's high-DPI scaling takes it from there. A canvas's coordinates
// are its picture's: 15 twips to a picture pixel whatever the font, as the
// canvas shows the picture pixel for pixel.
inline constexpr int TwipsPerPixel = 15;

// The layouts were drawn for Qt's own interface font on Debian.
inline constexpr double DesignFontPoints = 9;

// The user's interface font over the design font: 1 at the default font.
// A larger desktop font gives a layout's twip more pixels, so windows,
// controls and captions grow together and nothing clips.
double fontScale();

// Layout twips to logical pixels at the user's font.
int twipsToPixels(double twips);
QRect twipsToPixels(int left, int top, int width, int height);

// Sizes drawn in pixels for the design font (button pictures, fixed
// buttons), at the user's font.
int scaledPixels(int designPixels);
QSize scaledPixels(QSize designPixels);

// Colour values are 0x00BBGGRR; 0x800000nn names a system colour.
using ColourValue = std::uint32_t;
inline constexpr ColourValue AppWorkspace = 0x8000000C;
inline constexpr ColourValue WindowBackground = 0x80000005;
inline constexpr ColourValue WindowText = 0x80000008;

bool isSystemColour(ColourValue value);
QColor toQColor(ColourValue value, const QPalette& palette);
QColor toQColor(ColourValue value); // against the application's palette
ColourValue fromQColor(const QColor& colour);

// Black or white, whichever reads better on `background`: the text colour
// for a background that the layout fixes, which the desktop's own text
// colour (light on a dark scheme) need not suit.
QColor readableOn(const QColor& background);

// Single to 32-bit integer: nearest, halves to the even neighbour.
// Empty when the value is not finite or does not fit.
std::optional<std::int32_t> singleToLong(float value);

// Text to single by the given locale (the user's by default); empty when
// the text is no number or is beyond the range of a single.
std::optional<float> textToSingle(const QString& text, const QLocale& locale);
std::optional<float> textToSingle(const QString& text);

} // namespace platform
