/*
 * Turns an icon name into an SVG resource and paints it at the window's pixel density. The symbol
 * table is searched before the local provider table, and the same symbol lookup decides whether
 * the item's colour is applied. A change of name or colour schedules a repaint, and paint() then
 * resolves, loads and rasterizes the SVG again from the current values.
 */
#include "VelmoraRelay/app/window/velmora_symbol_icons.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <cmath>

namespace velmora {

namespace velmora_symbol_icons {

const QList<VelmoraSymbolIconEntry>& table()
{
    static const QString own = QStringLiteral("drawn for Velmora Relay, CC0-1.0");
    static const QList<VelmoraSymbolIconEntry> entries{
        {QStringLiteral("Provider-codex"), QStringLiteral("provider-codex.svg"), own, false},
        {QStringLiteral("Provider-grok"), QStringLiteral("provider-grok.svg"), own, false},
        {QStringLiteral("Provider-glm"), QStringLiteral("provider-glm.svg"), own, false},
    };
    return entries;
}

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
    // A symbol wins over a provider image of the same name, which keeps this lookup in step with
    // isTintable().
    if (const QString symbol = velmora_symbol_image::resourcePath(name); !symbol.isEmpty())
        return symbol;
    const auto found = entry(name);
    return found ? QStringLiteral(":/velmora/icons/") + found->file : QString();
}

bool isTintable(QStringView name)
{
    return !velmora_symbol_image::resourcePath(name).isEmpty();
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
    return !velmora_symbol_icons::resourcePath(m_name).isEmpty();
}

void VelmoraSymbolIcon::paint(QPainter* painter)
{
    const QString path = velmora_symbol_icons::resourcePath(m_name);
    if (path.isEmpty() || width() <= 0 || height() <= 0)
        return;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return;
    // Outside a window there is no ratio to ask for, so 1 is used. Rounding up keeps a fractional
    // edge: 15 points at ratio 1.25 are 18.75 pixels and get 19.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Keep the icon's proportions, centred in the item.
        QSizeF size = renderer.defaultSize();
        // A 24 by 12 icon in 30 by 30 pixels becomes 30 by 15, starting 7.5 pixels down.
        size.scale(QSizeF(pixels), Qt::KeepAspectRatio);
        const QRectF target((pixels.width() - size.width()) / 2, (pixels.height() - size.height()) / 2, size.width(),
                            size.height());
        renderer.render(&p, target);
        // SourceIn keeps the alpha already drawn and replaces its colour, so the shape and its
        // soft edges survive. It needs the separate image: on the item's own painter it would act
        // on whatever is there.
        if (velmora_symbol_icons::isTintable(m_name)) {
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), m_color);
        }
    }
    // Set after the inner painter has ended, since the drawing above works in raw pixels, not in
    // points.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}

} // namespace velmora

#include "moc_velmora_symbol_icons.cpp"
