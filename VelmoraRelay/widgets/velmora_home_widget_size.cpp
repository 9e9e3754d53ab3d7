/*
 * Converts widget sizes and presentations to and from their raw texts through two constant tables,
 * and turns an offered space into the numbers a surface is laid out with. The geometry builds up
 * in steps: the default size fills in unusable sides, the measured size follows from that, and the
 * unit is its shorter side. The QML singleton at the end parses its text argument first and then
 * calls the same functions, so QML and C++ get the same results.
 */
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <QStringList>

#include <algorithm>

namespace velmora {

namespace {

// Keep the rows in the enum's declaration order: allCases is built from them, and the surface
// model's setFamily picks from that list by position while its family() returns the enum's
// integer.
constexpr RawValueRow<VelmoraHomeWidgetSize> kRows[] = {
    {VelmoraHomeWidgetSize::small, "small"},
    {VelmoraHomeWidgetSize::medium, "medium"},
    {VelmoraHomeWidgetSize::large, "large"},
    {VelmoraHomeWidgetSize::extraLarge, "extraLarge"},
};

constexpr RawValueRow<VelmoraRecentTasksPresentation> kPresentationRows[] = {
    {VelmoraRecentTasksPresentation::widget, "widget"},
    {VelmoraRecentTasksPresentation::overview, "overview"},
};

} // namespace

QString rawValue(VelmoraHomeWidgetSize size) { return rawValueIn(kRows, size); }

// The unnamed tag only selects the enum to parse, because overloads cannot differ by return type
// alone.
std::optional<VelmoraHomeWidgetSize> fromRawValue(std::type_identity<VelmoraHomeWidgetSize>, QStringView text)
{
    return valueForRawIn(kRows, text);
}

size_t qHash(VelmoraHomeWidgetSize size, size_t seed) noexcept { return ::qHash(rawValue(size), seed); }

QString rawValue(VelmoraRecentTasksPresentation presentation) { return rawValueIn(kPresentationRows, presentation); }

std::optional<VelmoraRecentTasksPresentation> fromRawValue(std::type_identity<VelmoraRecentTasksPresentation>,
                                                           QStringView text)
{
    return valueForRawIn(kPresentationRows, text);
}

namespace velmora_home_widget_size {

const QList<VelmoraHomeWidgetSize>& allCases()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<VelmoraHomeWidgetSize> cases = allCasesIn(kRows);
    return cases;
}

std::optional<VelmoraHomeWidgetSize> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraHomeWidgetSize>{}, text);
}

QString title(VelmoraHomeWidgetSize size)
{
    switch (size) {
    case VelmoraHomeWidgetSize::small: return localizedText(u"Small");
    case VelmoraHomeWidgetSize::medium: return localizedText(u"Medium");
    case VelmoraHomeWidgetSize::large: return localizedText(u"Large");
    case VelmoraHomeWidgetSize::extraLarge: return localizedText(u"Extra Large");
    }
    return {};
}

QSizeF defaultSize(VelmoraHomeWidgetSize size)
{
    switch (size) {
    case VelmoraHomeWidgetSize::small: return {170, 170};
    case VelmoraHomeWidgetSize::medium: return {364, 170};
    case VelmoraHomeWidgetSize::large: return {364, 382};
    case VelmoraHomeWidgetSize::extraLarge: return {762, 382};
    }
    return {170, 170};
}

QSizeF measuredSize(VelmoraHomeWidgetSize size, QSizeF offered)
{
    // Each side is replaced on its own: medium offered 0 × 200 measures 364 × 200, which keeps the
    // usable height.
    const QSizeF fallback = defaultSize(size);
    // `> 0` is false for NaN as well.
    return {offered.width() > 0 ? offered.width() : fallback.width(),
            offered.height() > 0 ? offered.height() : fallback.height()};
}

double unit(VelmoraHomeWidgetSize size, QSizeF offered)
{
    const QSizeF measured = measuredSize(size, offered);
    // The floor of 1 keeps factors of the unit above zero: an offer of 0.5 × 300 gives 1, while
    // 364 × 200 gives 200.
    return std::max(std::min(measured.width(), measured.height()), 1.0);
}

double secondaryPointSize(double pointSize)
{
    // Written so that NaN fails the comparison and gives the minimum too: 9 gives 11, 14 stays 14.
    return pointSize > kMinimumSecondaryPointSize ? pointSize : kMinimumSecondaryPointSize;
}

} // namespace velmora_home_widget_size

QStringList VelmoraWidgetSizes::allSizes() const
{
    QStringList sizes;
    for (VelmoraHomeWidgetSize size : velmora_home_widget_size::allCases())
        sizes.append(rawValue(size));
    return sizes;
}

QString VelmoraWidgetSizes::title(const QString& size) const
{
    const auto parsed = velmora_home_widget_size::fromRawValue(size);
    return parsed ? velmora_home_widget_size::title(*parsed) : QString();
}

QSizeF VelmoraWidgetSizes::defaultSize(const QString& size) const
{
    // Unknown text is laid out as small here and in unit(), whereas title() answers it with an
    // empty text.
    return velmora_home_widget_size::defaultSize(
        velmora_home_widget_size::fromRawValue(size).value_or(VelmoraHomeWidgetSize::small));
}

double VelmoraWidgetSizes::unit(const QString& size, double width, double height) const
{
    return velmora_home_widget_size::unit(velmora_home_widget_size::fromRawValue(size).value_or(VelmoraHomeWidgetSize::small),
                                          QSizeF(width, height));
}

} // namespace velmora

#include "moc_velmora_home_widget_size.cpp"
