/*
 * Converts the layouts' units for Qt. Twips and design-font pixels become logical pixels scaled by
 * the desktop font's size over the design size. Packed 0x00BBGGRR values, or system-colour indices
 * mapped to palette roles, become QColor and back, and a background picks black or white text by
 * luminance. Rounding and text parsing give an empty result when a value is not finite or does not
 * fit. The scale is read again on every conversion, so a font change applies from the next call.
 */
#include "platform/units.h"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include <cmath>
#include <limits>

namespace platform {

double fontScale() {
    if (!qGuiApp)
        return 1.0; // no desktop to ask
    const QFont font = QGuiApplication::font();
    double points = font.pointSizeF();
    // A 12-point desktop font gives 12 / 9 ≈ 1.33; with no usable size the scale stays 1.
    if (points <= 0 && font.pixelSize() > 0) {
        // A desktop font given in pixels.
        const QScreen* screen = QGuiApplication::primaryScreen();
        // A 16-pixel font at 96 DPI counts as 16 × 72 / 96 = 12 points.
        points = font.pixelSize() * 72.0 / (screen ? screen->logicalDotsPerInchY() : 96.0);
    }
    return points > 0 ? points / DesignFontPoints : 1.0;
}

int twipsToPixels(double twips) {
    // At scale 1, 615 twips is 41 pixels; at scale 1.33 it rounds from 54.7 to 55.
    return static_cast<int>(std::lround(twips * fontScale() / TwipsPerPixel));
}

QRect twipsToPixels(int left, int top, int width, int height) {
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

int scaledPixels(int designPixels) {
    return static_cast<int>(std::lround(designPixels * fontScale()));
}

QSize scaledPixels(QSize designPixels) {
    return {scaledPixels(designPixels.width()), scaledPixels(designPixels.height())};
}

bool isSystemColour(ColourValue value) {
    // 0x8000000C matches, while 0x80000100 and 0x0000000C do not.
    return (value & 0xFFFFFF00u) == 0x80000000u;
}

QColor toQColor(ColourValue value, const QPalette& palette) {
    if (isSystemColour(value)) {
        switch (value & 0xFFu) {
        case 0x0C:
            return palette.color(QPalette::Dark);
        case 0x05:
            return palette.color(QPalette::Base);
        case 0x08:
            return palette.color(QPalette::Text);
        default:
            return palette.color(QPalette::Window);
        }
    }
    // Red is the low byte, so 0x0000FF is pure red; the top byte is ignored.
    return QColor(int(value & 0xFFu), int((value >> 8) & 0xFFu), int((value >> 16) & 0xFFu));
}

QColor toQColor(ColourValue value) {
    return toQColor(value, QGuiApplication::palette());
}

QColor readableOn(const QColor& background) {
    // Relative luminance, as contrast ratios count it; black and white
    // contrast equally at 0.179.
    const auto linear = [](float c) {
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    const QColor rgb = background.toRgb();
    const float luminance = 0.2126f * linear(rgb.redF()) + 0.7152f * linear(rgb.greenF()) +
                            0.0722f * linear(rgb.blueF());
    // A mid grey of 0.5 per channel has luminance ≈ 0.214, so its text is black.
    return luminance > 0.179f ? QColor(Qt::black) : QColor(Qt::white);
}

ColourValue fromQColor(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return ColourValue(rgb.red()) | ColourValue(rgb.green()) << 8 | ColourValue(rgb.blue()) << 16;
}

std::optional<std::int32_t> singleToLong(float value) {
    if (!std::isfinite(value))
        return std::nullopt;
    // The default rounding mode takes halves to the even neighbour.
    const double rounded = std::nearbyint(double(value));
    // The float nearest 2^31 rounds to 2147483648, above the maximum, so it gives empty.
    if (rounded < double(std::numeric_limits<std::int32_t>::min()) ||
        rounded > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

std::optional<float> textToSingle(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    if (!ok) {
        // A plain C-style number is a number in every locale.
        value = QLocale::c().toDouble(trimmed, &ok);
    }
    // Text such as "1e39" parses as a double but exceeds the float range, so it gives empty.
    if (!ok || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(value);
}

std::optional<float> textToSingle(const QString& text) {
    return textToSingle(text, QLocale());
}

} // namespace platform
