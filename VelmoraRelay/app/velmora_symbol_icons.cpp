/*
 * Looks up symbol names in one fixed table and paints the bundled SVG found there. The item stores
 * only a name and a colour; paint() repeats the lookup, renders the icon into an image of its own
 * at device resolution, tints it if the entry allows and then draws the image into the item. A
 * name missing from the table leads to an empty path, an unavailable item and no drawing.
 */
#include "VelmoraRelay/app/velmora_symbol_icons.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <cmath>

namespace velmora {

namespace velmora_symbol_icons {

namespace {

const QString kAdwaita = QStringLiteral("Adwaita icon theme (GNOME), CC-BY-SA-3.0 or LGPL-3");
const QString kOwn = QStringLiteral("drawn for Velmora Relay, CC0-1.0");

} // namespace

// Built on the first call and shared afterwards. The entries copy the licence strings above, so a
// call must not come before those are initialised. Rows ending in false turn tinting off, and two
// names may share a file.
const QList<VelmoraSymbolIconEntry>& table()
{
    static const QList<VelmoraSymbolIconEntry> entries{
        {QStringLiteral("arrow.left"), QStringLiteral("go-previous-symbolic.svg"), kAdwaita},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic.svg"), kAdwaita},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("xmark-circle-fill.svg"), kOwn},
        {QStringLiteral("ellipsis"), QStringLiteral("view-more-horizontal-symbolic.svg"), kAdwaita},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next-symbolic.svg"), kAdwaita},
        {QStringLiteral("chevron.up"), QStringLiteral("go-up-symbolic.svg"), kAdwaita},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic.svg"), kAdwaita},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic.svg"), kAdwaita},
        {QStringLiteral("circle"), QStringLiteral("circle.svg"), kOwn},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high-symbolic.svg"), kAdwaita},
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default-symbolic.svg"), kAdwaita},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("avatar-default-symbolic.svg"), kAdwaita},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system-symbolic.svg"), kAdwaita},
        {QStringLiteral("gearshape.fill"), QStringLiteral("preferences-system-symbolic.svg"), kAdwaita},
        {QStringLiteral("laptopcomputer.and.iphone"), QStringLiteral("preferences-system-devices-symbolic.svg"), kAdwaita},
        {QStringLiteral("terminal.fill"), QStringLiteral("utilities-terminal-symbolic.svg"), kAdwaita},
        {QStringLiteral("macbook"), QStringLiteral("computer-symbolic.svg"), kAdwaita},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("arrow-triangle-branch.svg"), kOwn},
        {QStringLiteral("paintpalette"), QStringLiteral("preferences-color-symbolic.svg"), kAdwaita},
        {QStringLiteral("cloud.sun.fill"), QStringLiteral("weather-few-clouds-symbolic.svg"), kAdwaita},
        {QStringLiteral("square.grid.2x2.fill"), QStringLiteral("view-app-grid-symbolic.svg"), kAdwaita},
        {QStringLiteral("rectangle.3.group.fill"), QStringLiteral("view-grid-symbolic.svg"), kAdwaita},
        {QStringLiteral("Provider-codex"), QStringLiteral("provider-codex.svg"), kOwn, false},
        {QStringLiteral("Provider-grok"), QStringLiteral("provider-grok.svg"), kOwn, false},
        {QStringLiteral("Provider-glm"), QStringLiteral("provider-glm.svg"), kOwn, false},
    };
    return entries;
}

// Compares exactly, case included, and returns a copy of the first match.
std::optional<VelmoraSymbolIconEntry> entry(QStringView name)
{
    for (const VelmoraSymbolIconEntry& e : table()) {
        if (e.name == name)
            return e;
    }
    return std::nullopt;
}

QString resourcePath(QStringView name)
{
    const auto found = entry(name);
    return found ? QStringLiteral(":/velmora/icons/") + found->file : QString();
}

} // namespace velmora_symbol_icons

VelmoraSymbolIcon::VelmoraSymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void VelmoraSymbolIcon::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void VelmoraSymbolIcon::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

bool VelmoraSymbolIcon::available() const
{
    return velmora_symbol_icons::entry(m_name).has_value();
}

void VelmoraSymbolIcon::paint(QPainter* painter)
{
    const auto found = velmora_symbol_icons::entry(m_name);
    if (!found || width() <= 0 || height() <= 0)
        return;
    QSvgRenderer renderer(QStringLiteral(":/velmora/icons/") + found->file);
    if (!renderer.isValid())
        return;
    // An item that is not in a window yet has no pixel ratio to ask for, so 1 is used.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so that a fraction of a pixel is not lost: 15 units at a ratio of 1.25 are 18.75
    // pixels and get 19.
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the tint below relies on alpha being 0 wherever the
    // icon draws nothing.
    image.fill(Qt::transparent);
    {
        // The block ends this painter before the image is changed and drawn below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Keep the icon's proportions, centred in the item.
        QSizeF size = renderer.defaultSize();
        // For example, a 16 by 16 icon in 40 by 24 pixels grows to 24 by 24 and starts at x = 8, y
        // = 0.
        size.scale(QSizeF(pixels), Qt::KeepAspectRatio);
        const QRectF target((pixels.width() - size.width()) / 2, (pixels.height() - size.height()) / 2, size.width(),
                            size.height());
        renderer.render(&p, target);
        if (found->tintable) {
            // SourceIn replaces the colour but keeps the icon's alpha, so smooth edges survive. It
            // works on the separate image because on the item's own painter it would also recolour
            // what is already there.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), m_color);
        }
    }
    // Set only after rendering: earlier, the painter above would work in logical units and the
    // target, given in pixels, would come out too large.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}

} // namespace velmora
