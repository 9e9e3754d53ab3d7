/*
 * Maps each tab to its raw text and back, hashes it and gives it a title. One row table serves the
 * text, the parsing and the case list, so a new tab needs a row there as well as a branch in the
 * title switch.
 */
#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/raw_value_table.h"

namespace velmora {

namespace {

constexpr RawValueRow<VelmoraTrackedChatsTab> kTabRows[] = {
    {VelmoraTrackedChatsTab::recent, "recent"},
    {VelmoraTrackedChatsTab::pinned, "pinned"},
    {VelmoraTrackedChatsTab::powerQueue, "powerQueue"},
};

} // namespace

QString rawValue(VelmoraTrackedChatsTab tab) { return rawValueIn(kTabRows, tab); }

std::optional<VelmoraTrackedChatsTab> fromRawValue(std::type_identity<VelmoraTrackedChatsTab>, QStringView text)
{
    return valueForRawIn(kTabRows, text);
}

// Hashes the text, not the number, so reordering the enum leaves the hash for a given seed as it
// was.
size_t qHash(VelmoraTrackedChatsTab tab, size_t seed) noexcept { return ::qHash(rawValue(tab), seed); }

namespace velmora_tracked_chats_tab {

const QList<VelmoraTrackedChatsTab>& allCases()
{
    static const QList<VelmoraTrackedChatsTab> cases = allCasesIn(kTabRows);
    return cases;
}

std::optional<VelmoraTrackedChatsTab> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraTrackedChatsTab>{}, text);
}

QString title(VelmoraTrackedChatsTab tab)
{
    switch (tab) {
    case VelmoraTrackedChatsTab::recent: return localizedText(u"Recent");
    case VelmoraTrackedChatsTab::pinned: return localizedText(u"Pinned");
    case VelmoraTrackedChatsTab::powerQueue: return localizedText(u"Power Queue");
    }
    // Reached only by a value that is no declared case, such as one cast from an integer.
    return {};
}

} // namespace velmora_tracked_chats_tab

} // namespace velmora
