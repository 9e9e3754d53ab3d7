/*
 * Converts the places a usage surface can be drawn in to and from their names and the home widget
 * sizes. The conversions keep no state and lean on two lists: fromRawValue searches allCases, and
 * forHomeWidgetFamily indexes the list of widget sizes.
 */
#include "VelmoraRelay/usage_views/codex_usage_presentation.h"

namespace velmora {

QString rawValue(CodexUsagePresentation presentation)
{
    // There is no default case, so compilers that check enum switches can point out a missing
    // enumerator. A value outside the enum falls through to the empty string.
    switch (presentation) {
    case CodexUsagePresentation::homeSmall:
        return QStringLiteral("homeSmall");
    case CodexUsagePresentation::homeMedium:
        return QStringLiteral("homeMedium");
    case CodexUsagePresentation::homeLarge:
        return QStringLiteral("homeLarge");
    case CodexUsagePresentation::homeExtraLarge:
        return QStringLiteral("homeExtraLarge");
    case CodexUsagePresentation::dynamicIsland:
        return QStringLiteral("dynamicIsland");
    case CodexUsagePresentation::lockScreen:
        return QStringLiteral("lockScreen");
    }
    return {};
}

// Compares against the output of rawValue, so the two directions cannot drift apart. The match is
// exact, including case: "homesmall" gives none. The unnamed first parameter only selects the
// overload for this enum.
std::optional<CodexUsagePresentation> fromRawValue(std::type_identity<CodexUsagePresentation>, QStringView text)
{
    for (const CodexUsagePresentation presentation : codex_usage_presentation::allCases()) {
        if (rawValue(presentation) == text)
            return presentation;
    }
    return std::nullopt;
}

namespace codex_usage_presentation {

// Built on the first call and shared afterwards. A new enumerator has to be added here as well, or
// fromRawValue will not find it.
const QList<CodexUsagePresentation>& allCases()
{
    static const QList<CodexUsagePresentation> cases{
        CodexUsagePresentation::homeSmall,     CodexUsagePresentation::homeMedium,
        CodexUsagePresentation::homeLarge,     CodexUsagePresentation::homeExtraLarge,
        CodexUsagePresentation::dynamicIsland, CodexUsagePresentation::lockScreen,
    };
    return cases;
}

CodexUsagePresentation forHomeWidget(VelmoraHomeWidgetSize size)
{
    switch (size) {
    case VelmoraHomeWidgetSize::small:
        return CodexUsagePresentation::homeSmall;
    case VelmoraHomeWidgetSize::medium:
        return CodexUsagePresentation::homeMedium;
    case VelmoraHomeWidgetSize::large:
        return CodexUsagePresentation::homeLarge;
    case VelmoraHomeWidgetSize::extraLarge:
        return CodexUsagePresentation::homeExtraLarge;
    }
    // Reached only for a value outside the enum, which is treated as the small size.
    return CodexUsagePresentation::homeSmall;
}

std::optional<CodexUsagePresentation> forHomeWidgetFamily(int family)
{
    const QList<VelmoraHomeWidgetSize>& sizes = velmora_home_widget_size::allCases();
    // Both ends are checked before indexing, so −1 and a number equal to the list's length give
    // none instead of reading outside the list.
    if (family < 0 || family >= sizes.size())
        return std::nullopt;
    return forHomeWidget(sizes[family]);
}

// The inverse of forHomeWidget: a size converted there and back comes out unchanged.
std::optional<VelmoraHomeWidgetSize> homeWidgetSize(CodexUsagePresentation presentation)
{
    switch (presentation) {
    case CodexUsagePresentation::homeSmall:
        return VelmoraHomeWidgetSize::small;
    case CodexUsagePresentation::homeMedium:
        return VelmoraHomeWidgetSize::medium;
    case CodexUsagePresentation::homeLarge:
        return VelmoraHomeWidgetSize::large;
    case CodexUsagePresentation::homeExtraLarge:
        return VelmoraHomeWidgetSize::extraLarge;
    case CodexUsagePresentation::dynamicIsland:
    case CodexUsagePresentation::lockScreen:
        break;
    }
    return std::nullopt;
}

bool isCompact(CodexUsagePresentation presentation)
{
    return presentation == CodexUsagePresentation::homeSmall || presentation == CodexUsagePresentation::dynamicIsland;
}

} // namespace codex_usage_presentation

} // namespace velmora
