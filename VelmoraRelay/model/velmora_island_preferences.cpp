/*
 * Turns the island preferences into JSON and back, and works out what the compact island shows
 * from the two side choices. Reading drops surfaces that cannot be shown, while both ways of
 * writing share encodeMembers, so their members cannot drift apart. setSelection keeps a concrete
 * complication from standing on both sides, but a decoded record does not pass through it, so
 * compactElements removes such a duplicate itself. primaryCompactElement then picks from that
 * filtered list. A new field has to be added to reading, encodeMembers and the hash together.
 */
#include "VelmoraRelay/model/velmora_island_preferences.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <boost/json.hpp>

namespace velmora {

namespace {

using Complication = VelmoraIslandPreferences::Complication;
using Side = VelmoraIslandPreferences::Side;

// Serves the raw value, its parsing and the list of all complications. The texts are what saved
// records hold, so changing one makes records saved with the old text unreadable.
constexpr RawValueRow<Complication> kIslandPreferenceRows[] = {
    {Complication::automatic, "automatic"},
    {Complication::none, "none"},
    {Complication::usageGlyph, "usageGlyph"},
    {Complication::usageRemaining, "usageRemaining"},
    {Complication::taskBeacons, "taskBeacons"},
    {Complication::agentCount, "agentCount"},
    {Complication::orbitBudget, "orbitBudget"},
    {Complication::beaconTime, "beaconTime"},
};

// A surface member: anything but a known surface identifier reads as absent, and the surface is
// kept only when its catalog entry can be shown at the destination.
std::optional<VelmoraSurfaceID> readSurface(const json::KeyedDecoder& o, std::string_view key,
                                            bool (*shownAt)(VelmoraSurfaceID))
{
    if (!o.hasValue(key))
        return std::nullopt;
    const boost::json::value& value = o.at(key).raw();
    // get_string() requires a value that holds a string. Checking first lets a number or an object
    // read as absent without failing the rest of the record.
    if (!value.is_string())
        return std::nullopt;
    const auto& s = value.get_string();
    const auto id = velmora_surface_id::fromRawValue(QString::fromUtf8(s.data(), qsizetype(s.size())));
    if (!id)
        return std::nullopt;
    // The catalog identifier is both tested and returned, so a legacy identifier is replaced here
    // and the next write stores its replacement.
    const VelmoraSurfaceID entry = velmora_surface_id::catalogIdentifier(*id);
    if (!shownAt(entry))
        return std::nullopt;
    return entry;
}

// Text that names no known tab also reads as absent, because the empty result of fromRawValue is
// passed on as it is.
std::optional<VelmoraTrackedChatsTab> readTab(const json::KeyedDecoder& o, std::string_view key)
{
    if (!o.hasValue(key))
        return std::nullopt;
    const boost::json::value& value = o.at(key).raw();
    if (!value.is_string())
        return std::nullopt;
    const auto& s = value.get_string();
    return velmora_tracked_chats_tab::fromRawValue(QString::fromUtf8(s.data(), qsizetype(s.size())));
}

boost::json::value surfaceValue(const std::optional<VelmoraSurfaceID>& id)
{
    return id ? json::makeString(rawValue(*id)) : boost::json::value(nullptr);
}

} // namespace

QString rawValue(Complication complication) { return rawValueIn(kIslandPreferenceRows, complication); }

std::optional<Complication> fromRawValue(std::type_identity<Complication>, QStringView text)
{
    return valueForRawIn(kIslandPreferenceRows, text);
}

size_t qHash(Complication complication, size_t seed) noexcept { return ::qHash(rawValue(complication), seed); }

size_t qHash(Side side, size_t seed) noexcept { return ::qHash(int(side), seed); }

const QList<Complication>& VelmoraIslandPreferences::allComplications()
{
    // Built once on first use, so the returned reference stays valid for later callers.
    static const QList<Complication> cases = allCasesIn(kIslandPreferenceRows);
    return cases;
}

QString VelmoraIslandPreferences::title(Complication complication)
{
    switch (complication) {
    case Complication::automatic: return localizedText(u"Automatic");
    case Complication::none: return localizedText(u"None");
    case Complication::usageGlyph: return localizedText(u"Usage indicator");
    case Complication::usageRemaining: return localizedText(u"Usage remaining");
    case Complication::taskBeacons: return localizedText(u"Task beacons");
    case Complication::agentCount: return localizedText(u"Agent count");
    case Complication::orbitBudget: return localizedText(u"Orbit Budget");
    case Complication::beaconTime: return localizedText(u"Beacon Time");
    }
    // Reached only by a value outside the enumerators, which gets an empty title.
    return {};
}

bool VelmoraIslandPreferences::isConcrete(Complication complication)
{
    return complication != Complication::automatic && complication != Complication::none;
}

QList<VelmoraIslandPreferences::CompactElement> VelmoraIslandPreferences::compactElements() const
{
    if (!showsCompactContent())
        return {};
    QList<CompactElement> elements;
    // `automatic` is passed on unresolved; whoever draws the element has to choose what it stands
    // for.
    if (left != Complication::none)
        elements << CompactElement{Side::left, left};
    // `automatic` is exempt from the duplicate check: on both sides it gives two elements, whereas
    // `usageGlyph` on both sides gives only the left one.
    if (right == Complication::automatic)
        elements << CompactElement{Side::right, Complication::automatic};
    else if (right != Complication::none && right != left)
        elements << CompactElement{Side::right, right};
    return elements;
}

bool VelmoraIslandPreferences::showsCompactContent() const { return dynamicIslandEnabled && hasVisibleComplication(); }

bool VelmoraIslandPreferences::hasVisibleComplication() const
{
    return !(left == Complication::none && right == Complication::none);
}

std::optional<VelmoraIslandPreferences::CompactElement> VelmoraIslandPreferences::primaryCompactElement() const
{
    const QList<CompactElement> elements = compactElements();
    // A concrete choice beats position: `automatic` on the left with `agentCount` on the right
    // returns the right element. With `automatic` on both sides, the left one is returned.
    for (const auto& element : elements) {
        if (isConcrete(element.selection))
            return element;
    }
    if (elements.isEmpty())
        return std::nullopt;
    return elements.first();
}

void VelmoraIslandPreferences::setSelection(Complication complication, Side side)
{
    // References to the fields themselves, so the assignments below change this record.
    Complication& mine = side == Side::left ? left : right;
    Complication& other = side == Side::left ? right : left;
    if (mine == complication)
        return;
    // With left `usageGlyph` and right `agentCount`, choosing `agentCount` for the left moves
    // `usageGlyph` to the right. This must come before `mine` is overwritten, or the old choice
    // would be lost. `automatic` and `none` may stand on both sides and never swap.
    if (isConcrete(complication) && other == complication)
        other = mine;
    mine = complication;
}

VelmoraIslandPreferences VelmoraIslandPreferences::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    VelmoraIslandPreferences p;
    p.left = o.valueOr<Complication>("left", Complication::automatic);
    p.right = o.valueOr<Complication>("right", Complication::automatic);
    // The two surfaces are held to different tests, so an identifier accepted for one member can
    // be dropped for the other.
    p.expanded = readSurface(o, "expanded", &velmora_surface_id::supportsDynamicIsland);
    p.liveActivity = readSurface(o, "liveActivity", &velmora_surface_id::supportsLockScreenLiveActivity);
    // A record without the switches reads as having both on, which matches the defaults of the
    // struct.
    p.liveActivityEnabled = o.valueOr<bool>("liveActivityEnabled", true);
    p.dynamicIslandEnabled = o.valueOr<bool>("dynamicIslandEnabled", true);
    p.recentTasksMode = readTab(o, "recentTasksMode");
    return p;
}

// Defined in this source file, so it can be instantiated only here, by toJson and writeJson; a use
// elsewhere would not link.
template <class Encoder>
void VelmoraIslandPreferences::encodeMembers(Encoder& e) const
{
    // Unlike the surfaces below, an unchosen tab is left out altogether.
    e.putIfPresent("recentTasksMode", recentTasksMode);
    e.put("dynamicIslandEnabled", dynamicIslandEnabled);
    e.put("liveActivityEnabled", liveActivityEnabled);
    e.put("left", left);
    e.put("right", right);
    // This record writes its unchosen surfaces as null rather than leaving them out.
    e.putValue("expanded", surfaceValue(expanded));
    e.putValue("liveActivity", surfaceValue(liveActivity));
}

boost::json::value VelmoraIslandPreferences::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void VelmoraIslandPreferences::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

QString VelmoraIslandPreferences::jsonString() const
{
    const auto bytes = json::encodeJson(*this);
    // The empty text of a failed write is not valid JSON, so fromJsonString turns it into
    // `standard()`.
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

VelmoraIslandPreferences VelmoraIslandPreferences::fromJsonString(const QString& text)
{
    const auto decoded = json::decodeJson<VelmoraIslandPreferences>(text.toUtf8());
    // The fallback replaces the whole record: one malformed "left" also loses the surfaces and
    // switches stored beside it.
    return decoded ? *decoded : standard();
}

size_t qHash(const VelmoraIslandPreferences& p, size_t seed) noexcept
{
    seed = qHashMulti(seed, rawValue(p.left), rawValue(p.right));
    for (const auto& surface : {p.expanded, p.liveActivity}) {
        // The presence flag keeps positions apart: a surface set only as `expanded` feeds 1, text,
        // 0, and the same one set only as `liveActivity` feeds 0, 1, text.
        seed = qHashMulti(seed, int(surface.has_value()));
        if (surface)
            seed = qHashMulti(seed, rawValue(*surface));
    }
    seed = qHashMulti(seed, int(p.liveActivityEnabled), int(p.dynamicIslandEnabled));
    seed = qHashMulti(seed, int(p.recentTasksMode.has_value()));
    if (p.recentTasksMode)
        seed = qHashMulti(seed, rawValue(*p.recentTasksMode));
    return seed;
}

} // namespace velmora
