#pragma once

// A size of widget text named either in points or as one of the platform's text styles. A plain
// value that a widget header keeps beside its other fields; nothing draws from it.

#include <variant>

namespace velmora {

// The platform's text styles, largest first.
enum class VelmoraTextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    body,
    callout,
    footnote,
    caption,
    caption2,
};

class VelmoraWidgetFontSize {
public:
    static VelmoraWidgetFontSize points(double points) { return VelmoraWidgetFontSize(points); }
    static VelmoraWidgetFontSize textStyle(VelmoraTextStyle style) { return VelmoraWidgetFontSize(style); }

    bool isPoints() const { return std::holds_alternative<double>(m_value); }
    bool isTextStyle() const { return std::holds_alternative<VelmoraTextStyle>(m_value); }
    // The held value; a point size of 0 or the body style when the other case is held.
    double pointsValue() const { return isPoints() ? std::get<double>(m_value) : 0; }
    VelmoraTextStyle textStyleValue() const
    {
        return isTextStyle() ? std::get<VelmoraTextStyle>(m_value) : VelmoraTextStyle::body;
    }

private:
    explicit VelmoraWidgetFontSize(double points) : m_value(points) {}
    explicit VelmoraWidgetFontSize(VelmoraTextStyle style) : m_value(style) {}

    std::variant<double, VelmoraTextStyle> m_value;
};

} // namespace velmora
