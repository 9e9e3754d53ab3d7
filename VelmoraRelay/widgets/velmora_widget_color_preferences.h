#pragma once

// The user's choice of the colours the usage drawings of widgets and views use: a named palette
// (or custom colours) and four colours, for usage, for usage beyond the pace, for the pace marker
// and for the reset line. Kept as compact JSON under "widgetColorPreferences.v1" in the
// application-group defaults suite, which the widget extension reads too. Every read validates the
// stored text; any defect gives the original palette, silently.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QColor>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

namespace velmora {

class DefaultsStore;
struct VelmoraQAConfiguration;

struct VelmoraWidgetColorPreferences {
    // The named palettes in declaration order, then `custom` (colours picked one by one).
    enum class Scheme {
        original,
        orbitBudget,
        ocean,
        orchid,
        lagoon,
        sunset,
        forest,
        glacier,
        roseQuartz,
        citrus,
        lavender,
        coralReef,
        starlight,
        mint,
        candy,
        desert,
        electric,
        meadow,
        arctic,
        graphite,
        slate,
        carbon,
        midnight,
        stone,
        custom
    };

    // Colours are opaque sRGB packed as 0x00RRGGBB.
    Scheme scheme = Scheme::original;
    std::uint32_t usage = 0x32C8F4;
    std::uint32_t overPace = 0xFF9F0A;
    std::uint32_t pace = 0xBF5AF2;
    std::uint32_t resetLine = kDefaultResetLine;

    static constexpr std::uint32_t kDefaultResetLine = 0xFF3B30;
    static constexpr std::uint32_t kLargestColorValue = 0xFFFFFF;
    // The lift stops once a colour's relative luminance reaches this.
    static constexpr double kMinimumLuminance = 0.25;

    friend bool operator==(const VelmoraWidgetColorPreferences&, const VelmoraWidgetColorPreferences&) = default;

    // The original palette: what every failed read gives and what the settings page's reset writes.
    static VelmoraWidgetColorPreferences defaults();
    // The palette's colours with the reset line FF3B30; `custom` gives the original palette.
    static VelmoraWidgetColorPreferences preset(Scheme scheme);

    // "widgetColorPreferences.v1", or "qa.<namespace>.widgetColorPreferences.v1" under a QA
    // configuration. Computed once per process.
    static QString storageKey();
    static QString storageKey(const std::optional<VelmoraQAConfiguration>& configuration);

    // The application-group suite, or the standard defaults when it cannot be opened (a fatal
    // configuration error under an active QA configuration).
    static std::shared_ptr<DefaultsStore> sharedSuite();

    // The stored record, read afresh from the shared suite (no cache); the defaults when nothing
    // valid is stored. Never fails.
    static VelmoraWidgetColorPreferences load();
    static VelmoraWidgetColorPreferences load(const DefaultsStore& store);
    // The record the text holds when it is present, decodes, has every colour at most FFFFFF and
    // distinct pace colours; the defaults otherwise. A valid record comes back as stored.
    static VelmoraWidgetColorPreferences decoded(const std::optional<QString>& text);

    // The compact JSON text ("scheme", "usage", "overPace", "pace", "resetLine"); empty when
    // encoding fails.
    QString storedValue() const;
    // The lifted usage, over-pace and pace colours lie at least 0.2 apart in the unit RGB cube,
    // pair by pair. The reset line takes no part.
    bool hasDistinctPaceColors() const;

    // The colour mixed toward white in steps of 1 % (at most 100) until its relative luminance is at
    // least 0.25; bits 24-31 are ignored and come back zero.
    static std::uint32_t legibleColorValue(std::uint32_t value);
    // The sRGB colour of a value (each byte / 255, opacity 1).
    static QColor color(std::uint32_t value);

    // Display colours of this record: under `original` the platform's cyan, its orange and sRGB
    // (0.749, 0.353, 0.949); otherwise the legible form of the record's colour.
    QColor usageDisplayColor() const;
    QColor overPaceDisplayColor() const;
    QColor paceDisplayColor() const;
    // The display colours of the stored record: each call loads it again.
    static QColor usageColor();
    static QColor overPaceColor();
    static QColor paceColor();

    // Decoding requires "scheme", "usage", "overPace" and "pace" ("resetLine" defaults to FF3B30);
    // an unknown scheme or a number outside 0...4294967295 fails.
    static VelmoraWidgetColorPreferences fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

using VelmoraWidgetColorScheme = VelmoraWidgetColorPreferences::Scheme;

// The case name ("original", "roseQuartz", "custom").
QString rawValue(VelmoraWidgetColorScheme scheme);
std::optional<VelmoraWidgetColorScheme> fromRawValue(std::type_identity<VelmoraWidgetColorScheme>, QStringView text);
size_t qHash(VelmoraWidgetColorScheme scheme, size_t seed = 0) noexcept;

namespace velmora_widget_color_scheme {

const QList<VelmoraWidgetColorScheme>& allCases();
std::optional<VelmoraWidgetColorScheme> fromRawValue(QStringView text);
// The localized display name ("Original", "Rose Quartz", "Custom").
QString title(VelmoraWidgetColorScheme scheme);

} // namespace velmora_widget_color_scheme

} // namespace velmora
