#pragma once

#include "platform/units.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace platform {

// Pictures of one size under keys. Pixels of the mask colour are drawn
// transparent.
class ImageList {
public:
    ImageList(QSize size, ColourValue maskColour);

    // Renders the picture (SVG or bitmap) at the list's size.
    void add(const QString& key, const QString& resourcePath);
    void add(const QString& key, const QImage& image);

    QSize size() const { return m_size; }
    QImage image(const QString& key) const { return m_images.value(key); }
    QIcon icon(const QString& key) const;

    static QImage render(const QString& resourcePath, QSize size);
    // An icon drawn from one of our pictures at the given size. Drawn here
    // rather than through Qt's icon plugins, which cost start-up time.
    // With `ink`, the picture's pure black takes that colour, its
    // smoothing kept.
    static QIcon drawnIcon(const QString& resourcePath, QSize size,
                           const std::optional<QColor>& ink = std::nullopt);

private:
    QSize m_size;
    ColourValue m_mask;
    QHash<QString, QImage> m_images;
};

} // namespace platform
