#include "VelmoraRelay/widgets/velmora_widget_header.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/view_kit/velmora_text_line.h"
#include "VelmoraRelay/model/velmora_text_fit.h"

#include <QFont>
#include <QGuiApplication>

#include <cmath>
#include <utility>

namespace velmora {

namespace {

QFont headerFont(double pointSize) { return viewFont(pointSize, QFont::Bold); }

} // namespace

VelmoraHeaderTextWidth systemHeaderTextWidth()
{
    // Measured as the view's Text lays it out: a face emboldened from its regular one (the bold of
    // Chinese and Japanese here) is drawn wider than the sum of its advances.
    return [](const QString& text, double pointSize) { return measureTextLine(text, headerFont(pointSize)).width; };
}

VelmoraHeaderLineHeight systemHeaderLineHeight()
{
    return [](const QString& text, double pointSize) { return measureTextLine(text, headerFont(pointSize)).height; };
}

VelmoraWidgetHeaderGeometry layoutWidgetHeader(const VelmoraWidgetHeaderInput& input,
                                               const VelmoraHeaderTextWidth& textWidth,
                                               const VelmoraHeaderLineHeight& lineHeight)
{
    VelmoraWidgetHeaderGeometry g;
    const bool familyUsable = input.familyPointSize && std::isfinite(*input.familyPointSize) && *input.familyPointSize > 0;
    // std::max would keep a size that is not a number; `>` does not.
    g.pointSize = familyUsable ? *input.familyPointSize
                               : (input.size > kMinimumWidgetHeaderPointSize ? input.size : kMinimumWidgetHeaderPointSize);
    if (!std::isfinite(g.pointSize))
        g.pointSize = kMinimumWidgetHeaderPointSize;
    g.frameHeight = std::ceil(g.pointSize * 1.2);
    g.spacing = kWidgetHeaderSpacing;
    // No title has no width: nothing is measured, so a header made before its title is set (as QML
    // makes it) loads no font for it.
    const auto titleWidthAt = [&](double size) {
        return input.title.isEmpty() ? 0.0 : std::max(0.0, textWidth(input.title, size));
    };
    g.titleNaturalWidth = textWidth ? titleWidthAt(g.pointSize) : 0;

    const bool constrained = std::isfinite(input.availableWidth) && input.availableWidth > 0;
    const double side = g.pointSize;
    const double withSymbol = side + g.spacing + g.titleNaturalWidth;
    g.showsSymbol = input.hasSymbol && (!constrained || withSymbol <= input.availableWidth);
    if (g.showsSymbol) {
        g.symbolSide = side;
        g.titleX = side + g.spacing;
    }
    g.naturalWidth = g.titleX + g.titleNaturalWidth;
    g.titleWidth = constrained ? std::max(0.0, std::min(g.titleNaturalWidth, input.availableWidth - g.titleX))
                               : g.titleNaturalWidth;
    g.titlePointSize = g.pointSize;
    if (constrained && textWidth)
        g.titlePointSize = velmora_text_fit::fittedSize(titleWidthAt, g.titleWidth, g.pointSize);
    // The title's own line, where its font sets it taller than the frame, would reach into what
    // lies under the header.
    if (lineHeight && !input.title.isEmpty()) {
        const double line = lineHeight(input.title, g.titlePointSize);
        if (std::isfinite(line) && line > g.frameHeight)
            g.frameHeight = std::ceil(line);
    }
    if (g.showsSymbol)
        g.symbolY = std::max(0.0, (g.frameHeight - side) / 2);
    return g;
}

VelmoraWidgetHeaderLayout::VelmoraWidgetHeaderLayout(QObject* parent)
    : QObject(parent), m_textWidth(systemHeaderTextWidth()), m_lineHeight(systemHeaderLineHeight())
{
    relayout();
}

void VelmoraWidgetHeaderLayout::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit inputChanged();
    relayout();
}

void VelmoraWidgetHeaderLayout::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    emit inputChanged();
    // Another symbol of the same size is another image.
    if (!relayout())
        imageChanged();
}

void VelmoraWidgetHeaderLayout::setSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    emit inputChanged();
    relayout();
}

QVariant VelmoraWidgetHeaderLayout::familyPointSize() const
{
    return m_familyPointSize ? QVariant(*m_familyPointSize) : QVariant();
}

void VelmoraWidgetHeaderLayout::setFamilyPointSize(const QVariant& size)
{
    std::optional<double> value;
    bool ok = false;
    if (size.isValid() && !size.isNull()) {
        const double number = size.toDouble(&ok);
        if (ok)
            value = number;
    }
    if (value == m_familyPointSize)
        return;
    m_familyPointSize = value;
    emit inputChanged();
    relayout();
}

void VelmoraWidgetHeaderLayout::setAvailableWidth(qreal width)
{
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    emit inputChanged();
    relayout();
}

void VelmoraWidgetHeaderLayout::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit inputChanged();
    imageChanged(); // the symbol's image carries the colour
}

QUrl VelmoraWidgetHeaderLayout::symbolSource() const
{
    return m_geometry.showsSymbol ? velmora_symbol_image::url(m_symbol, m_color) : QUrl();
}

QString VelmoraWidgetHeaderLayout::fontFamily() const { return QGuiApplication::font().family(); }

void VelmoraWidgetHeaderLayout::setTextWidth(VelmoraHeaderTextWidth textWidth)
{
    m_textWidth = std::move(textWidth);
    m_lineHeight = {};
    relayout();
}

bool VelmoraWidgetHeaderLayout::hasMappedSymbol() const
{
    return !m_symbol.isEmpty() && velmora_symbol_image::iconFile(m_symbol).has_value();
}

void VelmoraWidgetHeaderLayout::imageChanged()
{
    if (m_building)
        m_changedWhileBuilding = true;
    else
        emit layoutChanged();
}

void VelmoraWidgetHeaderLayout::classBegin() { m_building = true; }

void VelmoraWidgetHeaderLayout::componentComplete()
{
    m_building = false;
    if (std::exchange(m_changedWhileBuilding, false) && !relayout())
        emit layoutChanged();
}

bool VelmoraWidgetHeaderLayout::relayout()
{
    // Each layout measures the title, several times where it is fitted to the width.
    if (m_building) {
        m_changedWhileBuilding = true;
        return true;
    }
    VelmoraWidgetHeaderInput input;
    input.title = m_title;
    input.hasSymbol = hasMappedSymbol();
    input.size = m_size;
    input.familyPointSize = m_familyPointSize;
    input.availableWidth = m_availableWidth;
    const VelmoraWidgetHeaderGeometry geometry = layoutWidgetHeader(input, m_textWidth, m_lineHeight);
    if (geometry == m_geometry)
        return false;
    m_geometry = geometry;
    emit layoutChanged();
    return true;
}

} // namespace velmora

#include "moc_velmora_widget_header.cpp"
