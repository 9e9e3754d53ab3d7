#pragma once

// Where a usage surface is drawn: the four home widget sizes, the dynamic island and the lock
// screen.

#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

// Declaration order: the four home widget sizes in the order of VelmoraHomeWidgetSize, then the
// island and the lock screen.
enum class CodexUsagePresentation { homeSmall, homeMedium, homeLarge, homeExtraLarge, dynamicIsland, lockScreen };

// The case name ("homeSmall", "lockScreen").
QString rawValue(CodexUsagePresentation presentation);
std::optional<CodexUsagePresentation> fromRawValue(std::type_identity<CodexUsagePresentation>, QStringView text);

namespace codex_usage_presentation {

const QList<CodexUsagePresentation>& allCases();
// The presentation of a home widget of that size.
CodexUsagePresentation forHomeWidget(VelmoraHomeWidgetSize size);
// The presentation of a widget size given as its position in VelmoraHomeWidgetSize (0 small ... 3
// extra large); none for any other number.
std::optional<CodexUsagePresentation> forHomeWidgetFamily(int family);
// The home widget size of a home presentation; none for the island and the lock screen.
std::optional<VelmoraHomeWidgetSize> homeWidgetSize(CodexUsagePresentation presentation);
// The small home widget and the island draw the compact forms.
bool isCompact(CodexUsagePresentation presentation);

} // namespace codex_usage_presentation

} // namespace velmora
