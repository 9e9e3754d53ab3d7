#pragma once

#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace boost::json {
class value;
}
namespace velmora::json {
class Decoder;
class CodingUserInfo;
class DirectWriter;
} // namespace velmora::json

namespace velmora {

// The user's choices for the phone's Dynamic Island and Live Activity: the complication on each
// side of the compact island, the surfaces of the expanded island and of the Live Activity, whether
// each is shown, and which task list the Recent Tasks surface follows. A default-constructed value
// is `standard()`.
struct VelmoraIslandPreferences {
    // What stands on one side of the compact island. `automatic` and `none` are not concrete; the
    // other six are.
    enum class Complication {
        automatic,
        none,
        usageGlyph,
        usageRemaining,
        taskBeacons,
        agentCount,
        orbitBudget,
        beaconTime,
    };

    enum class Side { left, right };

    struct CompactElement {
        Side side = Side::left;
        Complication selection = Complication::automatic;
        bool operator==(const CompactElement&) const = default;
    };

    Complication left = Complication::automatic;
    Complication right = Complication::automatic;
    std::optional<VelmoraSurfaceID> expanded;
    std::optional<VelmoraSurfaceID> liveActivity;
    bool liveActivityEnabled = true;
    bool dynamicIslandEnabled = true;
    std::optional<VelmoraTrackedChatsTab> recentTasksMode;

    bool operator==(const VelmoraIslandPreferences&) const = default;

    // The record used wherever no preferences exist yet.
    static VelmoraIslandPreferences standard() { return {}; }

    static const QList<Complication>& allComplications();
    // The localized title of a complication ("Usage indicator", "Orbit Budget", ...).
    static QString title(Complication complication);
    static bool isConcrete(Complication complication);

    // The compact island's elements in drawing order; empty while the island is off or both sides
    // are `none`. A concrete complication chosen on both sides is shown once, on the left.
    QList<CompactElement> compactElements() const;
    bool showsCompactContent() const;
    // Whether either side holds something other than `none`, whatever the switches say.
    bool hasVisibleComplication() const;
    // The first compact element with a concrete complication, else the first element.
    std::optional<CompactElement> primaryCompactElement() const;
    // Puts the complication on one side; a concrete complication already on the other side swaps
    // places with this side's old one.
    void setSelection(Complication complication, Side side);

    // The JSON object. Reading fails only for a malformed "left", "right" or switch member or a
    // value that is not an object; malformed surfaces and task modes read as absent, and surfaces
    // that the island cannot show (or that have no catalog entry) are dropped, legacy identifiers
    // being read as the identifier they stand for.
    static VelmoraIslandPreferences fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;

    // The record by itself as compact JSON text; the empty text when it cannot be written.
    QString jsonString() const;
    // The record read from JSON text; `standard()` when the text does not read as a record.
    static VelmoraIslandPreferences fromJsonString(const QString& text);
};

// The case name ("automatic", "usageGlyph", ...).
QString rawValue(VelmoraIslandPreferences::Complication complication);
std::optional<VelmoraIslandPreferences::Complication> fromRawValue(
    std::type_identity<VelmoraIslandPreferences::Complication>, QStringView text);
size_t qHash(VelmoraIslandPreferences::Complication complication, size_t seed = 0) noexcept;
size_t qHash(VelmoraIslandPreferences::Side side, size_t seed = 0) noexcept;

// Feeds the fields in order: the two complications' raw values, a presence flag and raw text for
// each surface, the two switches, a presence flag and raw value for the task mode.
size_t qHash(const VelmoraIslandPreferences& preferences, size_t seed = 0) noexcept;

} // namespace velmora
