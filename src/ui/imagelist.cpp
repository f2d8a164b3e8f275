/*
 * Draws SVG or bitmap pictures onto transparent ARGB32 images. It can recolour their black ink for
 * icons, and it keeps images of one size under keys with the mask colour cleared. render is shared
 * by drawnIcon and the path-taking add, which passes its image to the image-taking add for scaling
 * and masking.
 */
#include "ui/imagelist.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace platform {

ImageList::ImageList(QSize size, ColourValue maskColour)
    : m_size(size)
    , m_mask(maskColour) {}

QImage ImageList::render(const QString& resourcePath, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The suffix test is case-sensitive. Anything else is loaded as a bitmap and stretched to
    // `size`, ignoring its aspect ratio.
    if (resourcePath.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(resourcePath);
        QPainter painter(&image);
        renderer.render(&painter);
    } else {
        QImage source(resourcePath);
        QPainter painter(&image);
        painter.drawImage(QRect(QPoint(), size), source);
    }
    return image;
}

QIcon ImageList::drawnIcon(const QString& resourcePath, QSize size,
                           const std::optional<QColor>& ink) {
    QImage image = render(resourcePath, size);
    if (ink) {
        // Unpremultiplied, a smoothed edge of black ink is black with less
        // alpha: it takes the ink with the same alpha.
        const QRgb colour = ink->rgb() & 0x00FFFFFFu;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) != 0 && (line[x] & 0x00FFFFFFu) == 0)
                    line[x] |= colour;
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

void ImageList::add(const QString& key, const QString& resourcePath) {
    add(key, render(resourcePath, m_size));
}

void ImageList::add(const QString& key, const QImage& image) {
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    if (masked.size() != m_size)
        masked = masked.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Alpha is forced to opaque, so only fully opaque pixels of the mask colour match; a
    // half-transparent one keeps its colour.
    const QRgb mask = toQColor(m_mask).rgb() | 0xFF000000u;
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if (line[x] == mask)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    // A second add under the same key replaces the first image.
    m_images.insert(key, masked);
}

QIcon ImageList::icon(const QString& key) const {
    // An unknown key gives a null image, and so an empty icon.
    return QIcon(QPixmap::fromImage(m_images.value(key)));
}

} // namespace platform
