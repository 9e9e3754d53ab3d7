#pragma once

// The images of the tray item: the beacon (six dots on the corners of a hexagon, the item's icon)
// and the status dot of the menu's status line.

#include "VelmoraRelay/app/tray/velmora_menu_panel.h"

#include <QIcon>
#include <QImage>

namespace velmora {

// The beacon's 18 x 18 point drawing at `scale` pixels per point, filled with `color` on a clear
// background; with an `outline` colour each dot gets a ring of a quarter point around it.
QImage beaconImage(qreal scale, const QColor& color, const QColor& outline = Qt::transparent);

// The tray item's icon at 1x, 2x and 4x. Tray hosts here do not tint their icons, and panels are
// light or dark: the dots are light with a dark ring, so they show on either. Made once per
// process.
const QIcon& velmoraMenuBarBeaconIcon();

// A 12 x 12 point image with the circle 8 points across in the status colour at its centre, at
// `scale` pixels per point; drawn as it is, never tinted.
QImage statusDotImage(VelmoraMenuPanel::DotColor dot, qreal scale);
QIcon statusDotIcon(VelmoraMenuPanel::DotColor dot);

} // namespace velmora
