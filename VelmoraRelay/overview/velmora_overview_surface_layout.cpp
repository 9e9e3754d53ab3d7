/*
 * Maintains the overview's layout, whose normalised form has one entry per catalog descriptor,
 * numbered from 0 without gaps. Stored text and layouts in memory both pass through normalise,
 * which drops unknown surfaces, adds absent ones and replaces spans that are not allowed. The
 * editing methods change the entries and then replace the whole layout with its normalised form,
 * so iterators into the entries do not outlive an edit. Stored text that cannot be decoded gives
 * the default layout.
 */
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"

#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include <algorithm>

namespace velmora {

namespace {

using Layout = VelmoraOverviewSurfaceLayout;
using Entry = VelmoraOverviewSurfaceLayout::Entry;

// One entry as stored: its identifier may be an alias or unknown. Entries of a layout carry their
// surface as well, which saves reading it back from text.
struct StoredEntry {
    // Looked up only when surface is empty; entries taken from a layout leave this text blank.
    QString surfaceID;
    std::optional<VelmoraSurfaceID> surface;
    std::int64_t order = 0;
    VelmoraOverviewSpan span = VelmoraOverviewSpan::small;
    bool isVisible = true;
};

// A span has to be in both lists: the descriptor's allowed spans and the spans its fit rules
// cover.
bool spanAllowed(const VelmoraSurfaceDescriptor& descriptor, VelmoraOverviewSpan span)
{
    return descriptor.overview.allowedSpans.contains(span) && descriptor.overviewFit.spans().contains(span);
}

// Builds a normalised layout from what was stored (or from a layout's own fields).
Layout normalise(std::int64_t version, std::optional<bool> heroVisible, std::optional<VelmoraOverviewHeroAllowance> allowance,
                 QList<StoredEntry> stored)
{
    // Sorting before duplicates are removed decides which one survives. If an alias and the
    // current identifier name the same surface with orders 5 and 2, the entry with order 2 is
    // kept; on equal orders the one stored first wins.
    std::stable_sort(stored.begin(), stored.end(),
                     [](const StoredEntry& a, const StoredEntry& b) { return a.order < b.order; });
    struct Kept {
        VelmoraSurfaceID id;
        StoredEntry entry;
    };
    const auto catalog = velmora_surface_catalog::sharedCatalog();
    QList<Kept> kept;
    for (const auto& entry : stored) {
        const VelmoraSurfaceDescriptor* descriptor =
            entry.surface ? velmora_surface_catalog::find(*catalog, *entry.surface)
                          : velmora_surface_catalog::findForPersistedID(*catalog, entry.surfaceID);
        // An identifier the catalog does not know loses its entry, but the rest of the layout is
        // kept.
        if (!descriptor)
            continue;
        const bool duplicate =
            std::any_of(kept.cbegin(), kept.cend(), [&](const Kept& k) { return k.id == descriptor->id; });
        if (!duplicate)
            kept.push_back({descriptor->id, entry});
    }
    // The result points into kept, so the list must not change once this lookup is in use.
    const auto keptFor = [&](VelmoraSurfaceID id) -> const StoredEntry* {
        for (const auto& k : kept) {
            if (k.id == id)
                return &k.entry;
        }
        return nullptr;
    };

    // A stored flag wins. Without one, the weekly usage entry's visibility decides, and with
    // neither the hero is shown.
    bool isHeroVisible = true;
    if (heroVisible)
        isHeroVisible = *heroVisible;
    else if (const StoredEntry* weekly = keptFor(VelmoraSurfaceID::weeklyUsage))
        isHeroVisible = weekly->isVisible;

    // Each produced entry with its raw identifier, the tie-break among equal orders.
    QList<std::pair<Entry, QString>> produced;
    // Walking the catalog rather than the stored entries brings in surfaces the stored layout
    // lacks. Such a surface competes with its default order: with default order 3 it lands beside
    // the entry stored with order 3, and the raw identifier decides which comes first.
    for (const auto& descriptor : *catalog) {
        Entry out;
        out.surfaceID = descriptor.id;
        const StoredEntry* found = keptFor(descriptor.id);
        if (!found) {
            out.order = descriptor.defaultOverviewOrder;
            out.span = descriptor.overview.defaultSpan;
            out.isVisible = descriptor.overview.shownByDefault;
        } else {
            out.order = found->order;
            out.isVisible = found->isVisible;
            VelmoraOverviewSpan span = found->span;
            // Up to version 6, the three widest kinds all become wide. An extraLarge card from
            // version 6 thus turns wide, while from version 7 it stays extraLarge if that is
            // allowed.
            if (version <= 6
                && (span == VelmoraOverviewSpan::hero || span == VelmoraOverviewSpan::wide
                    || span == VelmoraOverviewSpan::extraLarge))
                span = VelmoraOverviewSpan::wide;
            // This tests found->span because span may already have been turned from hero into
            // wide. A visible weekly entry with the hero span has set isHeroVisible to true above,
            // so the band stays and the separate card is hidden.
            if (!heroVisible && descriptor.id == VelmoraSurfaceID::weeklyUsage && found->span == VelmoraOverviewSpan::hero) {
                // An older layout showed weekly usage as the hero band itself.
                out.isVisible = false;
                out.span = descriptor.overview.defaultSpan;
            } else {
                out.span = spanAllowed(descriptor, span) ? span : descriptor.overview.defaultSpan;
            }
        }
        produced.push_back({out, rawValue(descriptor.id)});
    }
    std::stable_sort(produced.begin(), produced.end(), [](const auto& a, const auto& b) {
        if (a.first.order != b.first.order)
            return a.first.order < b.first.order;
        return a.second < b.second;
    });
    QList<Entry> numbered;
    numbered.reserve(produced.size());
    // Renumbering closes gaps and ties: orders 2, 2 and 10 become 0, 1 and 2. Layouts with the
    // same sequence therefore compare equal whatever numbers they came with.
    for (qsizetype i = 0; i < produced.size(); ++i) {
        numbered.push_back(produced[i].first);
        numbered.back().order = i;
    }

    Layout layout;
    // The spans are already converted at this point. Carrying on a version of 6 or less would make
    // the next pass turn extraLarge into wide again.
    layout.version = Layout::kCurrentVersion;
    layout.isHeroVisible = isHeroVisible;
    layout.heroAllowance = allowance.value_or(VelmoraOverviewHeroAllowance::weekly);
    layout.entries = numbered;
    return layout;
}

QList<StoredEntry> storedEntries(const Layout& layout)
{
    QList<StoredEntry> out;
    out.reserve(layout.entries.size());
    for (const auto& e : layout.entries)
        out.push_back({QString(), e.surfaceID, e.order, e.span, e.isVisible});
    return out;
}

// The stored string's payload; `nullopt` when the string is unreadable.
std::optional<Layout> decodeStored(const QString& text)
{
    const auto tree = json::parse(text.toUtf8());
    if (!tree)
        return std::nullopt;
    try {
        const json::Decoder root(*tree);
        const json::KeyedDecoder payload = root.object();
        const std::int64_t version = payload.required<std::int64_t>("version");
        const std::optional<bool> heroVisible = payload.optional<bool>("isHeroVisible");
        // An allowance that cannot be read counts as not stored, and spoils nothing else.
        std::optional<VelmoraOverviewHeroAllowance> allowance;
        // Checking for a string first keeps a number or another type from failing the whole
        // decode. An unknown string gives no allowance either, and normalise then falls back to
        // weekly.
        if (payload.hasValue("heroAllowance") && payload.raw().at("heroAllowance").is_string()) {
            allowance = fromRawValue(std::type_identity<VelmoraOverviewHeroAllowance>{},
                                     payload.required<QString>("heroAllowance"));
        }
        QList<StoredEntry> entries;
        const json::UnkeyedDecoder list = payload.at("entries").array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const json::KeyedDecoder entry = list.at(i).object();
            // The identifier is read as plain text so that aliases and unknown names reach
            // normalise, which resolves or drops them. The other fields are strict: one entry with
            // an unreadable span or order makes the whole string count as unreadable.
            entries.push_back({entry.required<QString>("surfaceID"), std::nullopt, entry.required<std::int64_t>("order"),
                               entry.required<VelmoraOverviewSpan>("span"), entry.required<bool>("isVisible")});
        }
        return normalise(version, heroVisible, allowance, entries);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

Entry Entry::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    Entry e;
    e.surfaceID = object.required<VelmoraSurfaceID>("surfaceID");
    e.order = object.required<std::int64_t>("order");
    e.span = object.required<VelmoraOverviewSpan>("span");
    e.isVisible = object.required<bool>("isVisible");
    return e;
}

boost::json::value Entry::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info)
        .put("surfaceID", surfaceID)
        .put("order", order)
        .put("span", span)
        .put("isVisible", isVisible)
        .take();
}

// Unlike decodeStored, this takes the fields as they are: all four are required, aliases are not
// looked up through the catalog, and nothing is normalised. Code that relies on complete, numbered
// entries has to call normalized() on the result.
Layout Layout::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    Layout layout;
    layout.version = object.required<std::int64_t>("version");
    layout.isHeroVisible = object.required<bool>("isHeroVisible");
    layout.heroAllowance = object.required<VelmoraOverviewHeroAllowance>("heroAllowance");
    layout.entries = object.required<QList<Entry>>("entries");
    return layout;
}

boost::json::value Layout::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info)
        .put("version", version)
        .put("isHeroVisible", isHeroVisible)
        .put("heroAllowance", heroAllowance)
        .put("entries", entries)
        .take();
}

Layout Layout::fromEncodedString(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return defaultLayout();
    if (auto layout = decodeStored(*stored))
        return *layout;
    return defaultLayout();
}

QString Layout::encodedString() const
{
    // Normalising a copy keeps this method const and writes gapless orders and allowed spans.
    Layout n = normalized();
    n.version = kCurrentVersion;
    // A layout that cannot be written stores the empty string, which reads back as the default.
    const auto bytes = json::write(n.toJson(json::CodingUserInfo{}));
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

Layout Layout::catalogDefaultLayout()
{
    auto descriptors = velmora_surface_catalog::catalog();
    // This sorts a copy of the catalog with the same tie-break as normalise, so the sequence
    // equals that of an empty layout after normalising.
    std::stable_sort(descriptors.begin(), descriptors.end(),
                     [](const VelmoraSurfaceDescriptor& a, const VelmoraSurfaceDescriptor& b) {
                         if (a.defaultOverviewOrder != b.defaultOverviewOrder)
                             return a.defaultOverviewOrder < b.defaultOverviewOrder;
                         return rawValue(a.id) < rawValue(b.id);
                     });
    Layout layout;
    for (qsizetype i = 0; i < descriptors.size(); ++i) {
        const auto& d = descriptors[i];
        layout.entries.push_back({d.id, i, d.overview.defaultSpan, d.overview.shownByDefault});
    }
    return layout;
}

Layout Layout::defaultLayout()
{
    Layout layout = catalogDefaultLayout();
    for (auto& entry : layout.entries)
        entry.isVisible = true;
    // setSpan ignores a span the surface does not allow, so these requests take effect only where
    // the catalog permits them.
    layout.setSpan(VelmoraOverviewSpan::small, VelmoraSurfaceID::activeAgents);
    layout.setSpan(VelmoraOverviewSpan::wide, VelmoraSurfaceID::resetGuidance);
    // The order of the two moves matters. Each puts its surface directly before the active agents,
    // so the later one ends up nearest: reset guidance, weekly usage, active agents. Swapping the
    // moves would swap the first two.
    layout.moveSurface(VelmoraSurfaceID::resetGuidance, VelmoraSurfaceID::activeAgents);
    layout.setSpan(VelmoraOverviewSpan::small, VelmoraSurfaceID::weeklyUsage);
    layout.moveSurface(VelmoraSurfaceID::weeklyUsage, VelmoraSurfaceID::activeAgents);
    return layout;
}

// The hero flag is always passed on here, so the rules for stored layouts without that flag do not
// apply. The version is passed too, so a layout still marked 6 or lower gets its spans converted.
Layout Layout::normalized() const { return normalise(version, isHeroVisible, heroAllowance, storedEntries(*this)); }

QList<Entry> Layout::visibleEntries() const
{
    QList<Entry> out;
    for (const auto& e : normalized().entries) {
        if (e.isVisible)
            out.push_back(e);
    }
    return out;
}

bool Layout::hasSpan(VelmoraOverviewSpan span, VelmoraSurfaceID surface) const
{
    // The comparison uses the normalised span, so an entry holding a span that is not allowed
    // answers for its default span instead.
    for (const auto& e : normalized().entries) {
        if (e.surfaceID == surface)
            return e.span == span;
    }
    return false;
}

void Layout::setSpan(VelmoraOverviewSpan span, VelmoraSurfaceID surface)
{
    const auto catalog = velmora_surface_catalog::sharedCatalog();
    const VelmoraSurfaceDescriptor* descriptor = velmora_surface_catalog::find(*catalog, surface);
    // Refusing here keeps the card's present span. If a disallowed span were written, normalising
    // would replace it with the default span, and the card could change size unexpectedly.
    if (!descriptor || !spanAllowed(*descriptor, span))
        return;
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.surfaceID == surface; });
    if (entry == entries.end())
        return;
    entry->span = span;
    *this = normalized();
}

void Layout::setVisible(bool visible, VelmoraSurfaceID surface)
{
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.surfaceID == surface; });
    if (entry == entries.end())
        return;
    // Hiding weekly usage here leaves the hero alone, as normalising takes the hero's visibility
    // from its own flag.
    entry->isVisible = visible;
    *this = normalized();
}

void Layout::moveSurface(VelmoraSurfaceID surface, std::optional<VelmoraSurfaceID> before)
{
    QList<Entry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    const auto moving = std::find_if(sorted.begin(), sorted.end(), [&](const Entry& e) { return e.surfaceID == surface; });
    if (moving == sorted.end())
        return;
    // The entry is copied because erasing it invalidates the iterator.
    const Entry moved = *moving;
    sorted.erase(moving);
    // The target is searched after the removal, so its position is right for the insertion: moving
    // A before C in A B C leaves B C and gives B A C. A target that is absent, or is the moved
    // surface itself, is not found and the entry goes to the end.
    const auto target = before ? std::find_if(sorted.begin(), sorted.end(),
                                              [&](const Entry& e) { return e.surfaceID == *before; })
                               : sorted.end();
    sorted.insert(target, moved);
    // Normalising sorts by order, so without new numbers here the move would be undone at once.
    for (qsizetype i = 0; i < sorted.size(); ++i)
        sorted[i].order = i;
    entries = sorted;
    *this = normalized();
}

Layout Layout::withHeroVisible(bool visible) const
{
    // The change is made on a copy, so the caller has to keep the returned layout.
    Layout changed = *this;
    changed.isHeroVisible = visible;
    return changed.normalized();
}

Layout Layout::withHeroAllowance(VelmoraOverviewHeroAllowance allowance) const
{
    Layout changed = *this;
    changed.heroAllowance = allowance;
    return changed.normalized();
}

QList<VelmoraOverviewSpan> Layout::resizeOrderedSpans(const QList<VelmoraOverviewSpan>& spans)
{
    QList<VelmoraOverviewSpan> out;
    // The result follows this fixed sequence, whatever the order of the input, and lists a
    // repeated span once. The hero span is left out, so it can be neither reached nor left by
    // resizing.
    for (VelmoraOverviewSpan span : {VelmoraOverviewSpan::small, VelmoraOverviewSpan::medium, VelmoraOverviewSpan::large,
                                     VelmoraOverviewSpan::wide, VelmoraOverviewSpan::extraLarge}) {
        if (spans.contains(span))
            out.push_back(span);
    }
    return out;
}

Layout Layout::fittingSpans(double availableWidth, double cellSide) const
{
    // Spans are adapted in a normalised copy, so the layout's own choices survive and can return
    // when there is more room.
    Layout layout = normalized();
    const auto fits = [&](const VelmoraSurfaceDescriptor& d, VelmoraOverviewSpan span) {
        const QSizeF size = velmora_packed_overview::footprint(span, availableWidth, cellSide);
        return d.overviewFit.presentation(span, size.width(), size.height()).has_value();
    };
    const auto catalog = velmora_surface_catalog::sharedCatalog();
    for (auto& entry : layout.entries) {
        const VelmoraSurfaceDescriptor* descriptor = velmora_surface_catalog::find(*catalog, entry.surfaceID);
        // A span that fits is kept even if a larger one would fit too, and a hero span is not
        // tested.
        if (!descriptor || entry.span == VelmoraOverviewSpan::hero || fits(*descriptor, entry.span))
            continue;
        // The first fitting candidate wins, so the order of allowedSpans sets the preference. When
        // none fits, the entry keeps its span, and the result can still hold a span without a
        // presentation for this width.
        for (VelmoraOverviewSpan candidate : descriptor->overview.allowedSpans) {
            if (fits(*descriptor, candidate)) {
                entry.span = candidate;
                break;
            }
        }
    }
    return layout;
}

} // namespace velmora
