#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// Layouts and canvas coordinates are in twips: 1440 per inch, 15 per
// logical pixel at 96 DPI. Qt's high-DPI scaling takes it from there.
inline constexpr int TwipsPerPixel = 15;

int twipsToPixels(double twips);
QRect twipsToPixels(int left, int top, int width, int height);

// Colour values are 0x00BBGGRR; 0x800000nn names a system colour.
using ColourValue = std::uint32_t;
inline constexpr ColourValue AppWorkspace = 0x8000000C;
inline constexpr ColourValue WindowBackground = 0x80000005;
inline constexpr ColourValue WindowText = 0x80000008;

bool isSystemColour(ColourValue value);
QColor toQColor(ColourValue value, const QPalette& palette);
QColor toQColor(ColourValue value); // against the application's palette
ColourValue fromQColor(const QColor& colour);

// Single to 32-bit integer: nearest, halves to the even neighbour.
// Empty when the value is not finite or does not fit.
std::optional<std::int32_t> singleToLong(float value);

// Text to single by the given locale (the user's by default); empty when
// the text is no number or is beyond the range of a single.
std::optional<float> textToSingle(const QString& text, const QLocale& locale);
std::optional<float> textToSingle(const QString& text);

} // namespace platform
