/*
 * Paints the tray's small images in code, at whatever pixel density is asked for. Both image
 * functions describe their shapes in points and hand a paint callback to drawnImage, which
 * supplies the clear canvas, smoothing and scaling. The icon functions then collect several
 * densities of one drawing into a QIcon.
 */
#include "VelmoraRelay/app/tray/velmora_menu_bar_beacon_icon.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <array>
#include <functional>
#include <utility>

namespace velmora {

namespace {

constexpr qreal kBeaconSize = 18;
constexpr qreal kBeaconDotDiameter = 3.5;
constexpr qreal kBeaconSpread = 0.625;
// The hexagon's corners as offsets from the centre, y pointing up.
constexpr std::array<std::pair<qreal, qreal>, 6> kBeaconOffsets{{{0, -8}, {7, -4}, {7, 4}, {0, 8}, {-7, 4}, {-7, -4}}};

constexpr qreal kBeaconOutline = 0.5;

constexpr qreal kDotImageSize = 12;
constexpr qreal kDotInset = 2;

// A clear square image of `points` points at `scale` pixels per point, drawn by `paint` in points.
QImage drawnImage(qreal points, qreal scale, const std::function<void(QPainter&)>& paint)
{
    const int pixels = qRound(points * scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    paint(painter);
    return image;
}

} // namespace

QImage beaconImage(qreal scale, const QColor& color, const QColor& outline)
{
    return drawnImage(kBeaconSize, scale, [&](QPainter& painter) {
        // The pen must be switched off explicitly, since a painter starts with a black one. The
        // outline pen is centred on the dot's edge, so half of its 0.5 points falls outside.
        if (outline.alpha() > 0)
            painter.setPen(QPen(outline, kBeaconOutline));
        else
            painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const auto& [x, y] : kBeaconOffsets) {
            // The drawing's y axis points up; the image's points down.
            const qreal left = kBeaconSize / 2 + kBeaconSpread * x - kBeaconDotDiameter / 2;
            // For the corner (7, -4), left is 9 + 4.375 - 1.75 = 11.625 and top is 9 + 2.5 - 1.75
            // = 9.75, so a negative y lands below the centre.
            const qreal top = kBeaconSize / 2 - kBeaconSpread * y - kBeaconDotDiameter / 2;
            painter.drawEllipse(QRectF(left, top, kBeaconDotDiameter, kBeaconDotDiameter));
        }
    });
}

const QIcon& velmoraMenuBarBeaconIcon()
{
    // Pixmaps need a running QGuiApplication, so the first call must come after it is created. The
    // three images are 18, 36 and 72 pixels wide.
    static const QIcon icon = [] {
        QIcon made;
        for (const qreal scale : {1.0, 2.0, 4.0})
            made.addPixmap(QPixmap::fromImage(beaconImage(scale, QColor(242, 244, 248), QColor(0, 0, 0, 150))));
        return made;
    }();
    return icon;
}

QImage statusDotImage(VelmoraMenuPanel::DotColor dot, qreal scale)
{
    return drawnImage(kDotImageSize, scale, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelmoraMenuPanel::color(dot));
        // An inset of 2 on each side of 12 points leaves a circle 8 points across.
        painter.drawEllipse(QRectF(kDotInset, kDotInset, kDotImageSize - 2 * kDotInset, kDotImageSize - 2 * kDotInset));
    });
}

QIcon statusDotIcon(VelmoraMenuPanel::DotColor dot)
{
    QIcon icon;
    for (const qreal scale : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(statusDotImage(dot, scale)));
    return icon;
}

} // namespace velmora
