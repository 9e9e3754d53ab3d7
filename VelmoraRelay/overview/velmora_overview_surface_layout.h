#pragma once

// The saved arrangement of the overview page: which catalog surfaces show as cards, in which order
// and at which span, and what the hero band above them shows. A plain value: every change is made
// on a copy, and every layout handed out is normalised (one entry per catalog surface, ordered and
// numbered 0, 1, 2, ..., every span one the surface allows).

#include "VelmoraRelay/overview/velmora_overview_hero_allowance.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct VelmoraOverviewSurfaceLayout {
    struct Entry {
        VelmoraSurfaceID surfaceID = VelmoraSurfaceID::weeklyUsage;
        // Position among all entries, hidden ones included.
        std::int64_t order = 0;
        VelmoraOverviewSpan span = VelmoraOverviewSpan::small;
        // False: listed among the removed surfaces that can be added back.
        bool isVisible = true;

        bool operator==(const Entry&) const = default;
        static Entry fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& info) const;
    };

    // Every layout built here carries the current format.
    static constexpr std::int64_t kCurrentVersion = 7;

    std::int64_t version = kCurrentVersion;
    bool isHeroVisible = true;
    VelmoraOverviewHeroAllowance heroAllowance = VelmoraOverviewHeroAllowance::weekly;
    QList<Entry> entries;

    // Reads the stored string; an absent, empty or unreadable one gives the default layout, and
    // unreadable parts of a readable one are repaired. Never fails.
    static VelmoraOverviewSurfaceLayout fromEncodedString(const std::optional<QString>& stored);
    // The stored form of the normalised layout: compact JSON with "version", "isHeroVisible",
    // "heroAllowance" and "entries" in that order.
    QString encodedString() const;

    // A fresh installation's layout, and what Reset stores.
    static VelmoraOverviewSurfaceLayout defaultLayout();
    // The catalog's own arrangement, before the default layout's adjustments.
    static VelmoraOverviewSurfaceLayout catalogDefaultLayout();

    VelmoraOverviewSurfaceLayout normalized() const;
    QList<Entry> visibleEntries() const;
    bool hasSpan(VelmoraOverviewSpan span, VelmoraSurfaceID surface) const;

    // No-ops, which leave the layout untouched, for a surface without an entry or a span the surface
    // does not allow. Each change ends normalised.
    void setSpan(VelmoraOverviewSpan span, VelmoraSurfaceID surface);
    void setVisible(bool visible, VelmoraSurfaceID surface);
    // Puts the surface directly before the target, or at the very end (after hidden entries too)
    // when there is no target or it has no entry.
    void moveSurface(VelmoraSurfaceID surface, std::optional<VelmoraSurfaceID> before);

    // The layout with hero visibility or allowance replaced, normalised.
    VelmoraOverviewSurfaceLayout withHeroVisible(bool visible) const;
    VelmoraOverviewSurfaceLayout withHeroAllowance(VelmoraOverviewHeroAllowance allowance) const;

    // The spans in the fixed resize order small, medium, large, wide, extraLarge; hero and spans not
    // given are left out, each once.
    static QList<VelmoraOverviewSpan> resizeOrderedSpans(const QList<VelmoraOverviewSpan>& spans);

    // The normalised layout with each entry's span replaced, where the surface cannot show it at
    // that span's footprint, by the first allowed span it can show; an entry that can show none keeps
    // its span. Hero entries and surfaces without a descriptor are left alone.
    VelmoraOverviewSurfaceLayout fittingSpans(double availableWidth, double cellSide) const;

    bool operator==(const VelmoraOverviewSurfaceLayout&) const = default;

    // The direct form with all four keys required; the system stores the encoded string instead.
    static VelmoraOverviewSurfaceLayout fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& info) const;
};

} // namespace velmora
