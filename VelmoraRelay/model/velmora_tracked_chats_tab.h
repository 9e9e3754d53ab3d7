#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

// Which tracked-chats list is shown: the recent tasks, the pinned tasks or the power queue.
enum class VelmoraTrackedChatsTab { recent, pinned, powerQueue };

// The case name ("recent", "pinned", "powerQueue").
QString rawValue(VelmoraTrackedChatsTab tab);
// Exact, case-sensitive; any other text gives nothing.
std::optional<VelmoraTrackedChatsTab> fromRawValue(std::type_identity<VelmoraTrackedChatsTab>, QStringView text);
size_t qHash(VelmoraTrackedChatsTab tab, size_t seed = 0) noexcept;

namespace velmora_tracked_chats_tab {

const QList<VelmoraTrackedChatsTab>& allCases();
std::optional<VelmoraTrackedChatsTab> fromRawValue(QStringView text);
// The localized title ("Recent", "Pinned", "Power Queue").
QString title(VelmoraTrackedChatsTab tab);

} // namespace velmora_tracked_chats_tab

} // namespace velmora
