/*
 * Holds the one table of background styles and answers questions about a style from it: its stored
 * text, its titles, its shader effect and its renderer. Lookup by style indexes the table with the
 * enum's number, while lookup by text searches it. Two readings of a stored style start from that
 * search: selectableStyle() narrows it to what the settings offer, and backgroundRoute() maps a
 * style to what draws it. Both the indexing and the shader test depend on the enum's order, so
 * enum and table must change together.
 */
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"

#include "VelmoraRelay/model/localized_text.h"

namespace velmora {
namespace {

using S = VelmoraAtmosphereStyle;

// One style's texts. The raw text is what the settings store and, for a shader style, also its
// effect id, so changing one makes settings saved under the old text unreadable. The title and
// subtitle are English and serve as the lookup text for their translations.
struct StyleRow {
    S style;
    const char* raw;
    const char* title;
    const char* subtitle;
};

constexpr char kDarkAndStormy[] = "Deep blue light, drifting particles and a quiet cinematic grain.";
constexpr char kLavaLamp[] = "Soft liquid shapes in six luminous colourways.";
constexpr char kWatercolor[] = "Flowing washes of colour with a tactile paper finish.";
constexpr char kGradientGrid[] = "Sweeping gradients and a fine grid in nine colourways.";

// The table in declaration order; rows 14 on carry the texts of their shader theme effects.
const StyleRow kRows[] = {
    {S::auroraPayday, "auroraPayday", "Aurora Payday", "The original flowing Aurora atmosphere."},
    {S::auroraTide, "auroraTide", "Aurora Tide", "A cooler, slower Aurora with broad blue-green curtains."},
    {S::auroraEmber, "auroraEmber", "Aurora Ember", "A warmer, livelier Aurora with denser amber-magenta rays."},
    {S::customAurora, "customAurora", "Aurora", "Flowing ribbons of light, with colors and motion you can make your own."},
    {S::holographicWeave, "holographic-weave", "Holographic Weave", "The original holographic foil hero, with its saved appearance."},
    {S::signalBloom, "signalBloom", "Signal Bloom", "Soft fields orbit and overlap as activity changes."},
    {S::prismDrift, "prismDrift", "Prism Drift", "Geometric light bands travel across the dashboard."},
    {S::polarVeil, "polarVeil", "Drift", "Soft pools of light drift across a dark canvas."},
    {S::flywheel, "flywheel", "Flywheel", "Circulating light gathers into faster, more coherent arcs as agent activity rises."},
    {S::toxicBloom, "toxic-bloom", "Toxic Bloom", "Liquid blooms of lime and turquoise soften into flowing color."},
    {S::rollingShadows, "rolling-shadows", "Rolling Shadows", "Soft blue and pink light rolls through deep shadows."},
    {S::magnifiedPixels, "magnified-pixels", "Magnified Pixels", "The Velmora mark refracts colorful light through a magnified pixel grid."},
    {S::softPrism, "soft-prism", "Soft Prism", "A glass Velmora mark floats over colorful waves and gentle ripples."},
    {S::colorStream, "color-stream", "Color Stream", "Streams of color bend and blend into flowing ribbons."},
    {S::darkAndStormy1, "dark-and-stormy-1", "Dark and Stormy", kDarkAndStormy},
    {S::lavaLamp1, "lava-lamp-1", "Lava Lamp 1", kLavaLamp},
    {S::lavaLamp2, "lava-lamp-2", "Lava Lamp 2", kLavaLamp},
    {S::lavaLamp3, "lava-lamp-3", "Lava Lamp 3", kLavaLamp},
    {S::lavaLamp4, "lava-lamp-4", "Lava Lamp 4", kLavaLamp},
    {S::lavaLamp5, "lava-lamp-5", "Lava Lamp 5", kLavaLamp},
    {S::lavaLamp6, "lava-lamp-6", "Lava Lamp 6", kLavaLamp},
    {S::watercolorOnPaper1, "watercolor-on-paper-1", "Watercolor on Paper 1", kWatercolor},
    {S::watercolorOnPaper2, "watercolor-on-paper-2", "Watercolor on Paper 2", kWatercolor},
    {S::watercolorOnPaper3, "watercolor-on-paper-3", "Watercolor on Paper 3", kWatercolor},
    {S::watercolorOnPaper4, "watercolor-on-paper-4", "Watercolor on Paper 4", kWatercolor},
    {S::watercolorOnPaper5, "watercolor-on-paper-5", "Watercolor on Paper 5", kWatercolor},
    {S::watercolorOnPaper6, "watercolor-on-paper-6", "Watercolor on Paper 6", kWatercolor},
    {S::watercolorOnPaper7, "watercolor-on-paper-7", "Watercolor on Paper 7", kWatercolor},
    {S::watercolorOnPaper8, "watercolor-on-paper-8", "Watercolor on Paper 8", kWatercolor},
    {S::watercolorOnPaper9, "watercolor-on-paper-9", "Watercolor on Paper 9", kWatercolor},
    {S::gradientGrid1, "gradient-grid-1", "Gradient Grid 1", kGradientGrid},
    {S::gradientGrid2, "gradient-grid-2", "Gradient Grid 2", kGradientGrid},
    {S::gradientGrid3, "gradient-grid-3", "Gradient Grid 3", kGradientGrid},
    {S::gradientGrid4, "gradient-grid-4", "Gradient Grid 4", kGradientGrid},
    {S::gradientGrid5, "gradient-grid-5", "Gradient Grid 5", kGradientGrid},
    {S::gradientGrid6, "gradient-grid-6", "Gradient Grid 6", kGradientGrid},
    {S::gradientGrid7, "gradient-grid-7", "Gradient Grid 7", kGradientGrid},
    {S::gradientGrid8, "gradient-grid-8", "Gradient Grid 8", kGradientGrid},
    {S::gradientGrid9, "gradient-grid-9", "Gradient Grid 9", kGradientGrid},
};
// Catches a missing or an extra row, but not two rows in the wrong order.
static_assert(std::size(kRows) == 39);

// Requires each row to stand at its enum value: customAurora is 3 and finds the fourth row. With
// two rows swapped, each of the two styles would silently get the other's texts.
const StyleRow& row(S style) { return kRows[static_cast<int>(style)]; }

} // namespace

const QList<VelmoraAtmosphereStyle>& allAtmosphereStyles()
{
    // Built from the table on the first call, and the returned reference stays valid from then on.
    static const QList<VelmoraAtmosphereStyle> all = [] {
        QList<VelmoraAtmosphereStyle> list;
        for (const StyleRow& r : kRows)
            list.append(r.style);
        return list;
    }();
    return all;
}

QString rawValue(VelmoraAtmosphereStyle style) { return QString::fromLatin1(row(style).raw); }

std::optional<VelmoraAtmosphereStyle> atmosphereStyle(QStringView text)
{
    // The raw texts do not follow one spelling: "holographic-weave" matches while
    // "holographicWeave" does not, yet "customAurora" is written like its enumerator.
    for (const StyleRow& r : kRows) {
        if (text == QLatin1String(r.raw))
            return r.style;
    }
    return std::nullopt;
}

QString englishTitle(VelmoraAtmosphereStyle style) { return QString::fromUtf8(row(style).title); }
QString englishSubtitle(VelmoraAtmosphereStyle style) { return QString::fromUtf8(row(style).subtitle); }
// The English text is the key of the translation, so rewording a title in the table also changes
// what is looked up.
QString title(VelmoraAtmosphereStyle style) { return localizedText(englishTitle(style)); }
QString subtitle(VelmoraAtmosphereStyle style) { return localizedText(englishSubtitle(style)); }

std::optional<QString> shaderEffectID(VelmoraAtmosphereStyle style)
{
    // Relies on the shader styles forming the end of the enum. Flywheel is 8, just below
    // toxicBloom at 9, and has no effect; lavaLamp3 is 17 and gives "lava-lamp-3". A new style
    // without a shader effect must therefore be declared before toxicBloom.
    if (static_cast<int>(style) >= static_cast<int>(S::toxicBloom))
        return rawValue(style);
    return std::nullopt;
}

bool isSupported(VelmoraAtmosphereStyle style) { return style != S::signalBloom && style != S::prismDrift; }

VelmoraAtmosphereStyle selectableStyle(const std::optional<QString>& text)
{
    const auto style = text ? atmosphereStyle(*text) : std::nullopt;
    // The last two styles can be drawn but not chosen: backgroundRoute() has a renderer for each,
    // while the settings treat a stored one as the custom aurora.
    if (!style || !isSupported(*style) || *style == S::polarVeil || *style == S::flywheel)
        return S::customAurora;
    return *style;
}

AtmosphereBackgroundRoute backgroundRoute(VelmoraAtmosphereStyle style)
{
    using Kind = AtmosphereBackgroundRoute::Kind;
    // Must come before the switch, whose default would otherwise send signalBloom and prismDrift
    // to the shader library with their raw texts as effect ids.
    if (!isSupported(style))
        return {Kind::aurora, S::customAurora, {}};
    switch (style) {
    case S::auroraPayday:
    case S::auroraTide:
    case S::auroraEmber:
    case S::customAurora: return {Kind::aurora, style, {}};
    // Outside the aurora kind the style field is a filler and holds customAurora, the same as the
    // struct's default, so that routes compare equal by kind and effect alone.
    case S::holographicWeave: return {Kind::holographicWeave, S::customAurora, {}};
    case S::polarVeil: return {Kind::auroraBorealis, S::customAurora, {}};
    case S::flywheel: return {Kind::flywheel, S::customAurora, {}};
    // Takes the thirty shader styles. A new style of another kind needs its own case, or it ends
    // up here and its raw text is passed on as an effect id.
    default: return {Kind::shaderLibrary, S::customAurora, rawValue(style)};
    }
}

} // namespace velmora
