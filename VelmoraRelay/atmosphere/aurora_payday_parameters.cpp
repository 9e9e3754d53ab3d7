/*
 * Turns an atmosphere style into the numbers the aurora shader draws with. forStyle() picks a
 * preset or converts a custom profile, applying() shifts a copy by the multipliers and pace bias
 * that AuroraPaydaySemanticProfile::fromSignals() derives, and make() packs the result into the
 * uniform block. Colours stay in linear Display P3 up to AuroraShaderColorSet::from(), which
 * converts them to OKLCh when there is a custom palette. The presets are built on first use and
 * shared by const reference.
 */
#include "VelmoraRelay/atmosphere/aurora_payday_parameters.h"

#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {
namespace {

AuroraColor hexOr(const QString& hex, const AuroraColor& fallback)
{
    return AuroraPaydayParameters::displayP3Color(hex).value_or(fallback);
}

// The three colours must be valid six-digit hex strings, since the converted optionals are
// dereferenced unchecked.
AuroraPaydayParameters preset(const char* a, const char* b, const char* c, float balance, float cx, float cy,
                              float height, float intensity, float rays, float seed, float speed, float waviness)
{
    AuroraPaydayParameters p;
    p.colorA = *AuroraPaydayParameters::displayP3Color(QString::fromLatin1(a));
    p.colorB = *AuroraPaydayParameters::displayP3Color(QString::fromLatin1(b));
    p.colorC = *AuroraPaydayParameters::displayP3Color(QString::fromLatin1(c));
    p.balance = balance;
    p.center = {cx, cy};
    p.height = height;
    p.intensity = intensity;
    p.rayDensity = rays;
    p.seed = seed;
    p.speed = speed;
    p.waviness = waviness;
    return p;
}

AuroraColor mix(const AuroraColor& x, const AuroraColor& y, float f)
{
    AuroraColor r;
    for (int i = 0; i < 4; ++i)
        r[i] = x[i] + (y[i] - x[i]) * f;
    return r;
}

float clamp01(float x) { return x < 0 ? 0 : std::min(x, 1.0f); }

// cbrt keeps the sign of a negative input, where pow with a fractional exponent gives NaN. Display
// P3 colours outside the sRGB gamut can bring negative values here.
float signedCubeRoot(double x) { return float(std::cbrt(x)); }

} // namespace

std::optional<AuroraColor> AuroraPaydayParameters::displayP3Color(QStringView hex)
{
    // Only one "#" goes: "##35e4d" still has six characters afterwards, but the digit check
    // rejects it.
    if (hex.startsWith(u'#'))
        hex = hex.mid(1);
    if (hex.size() != 6)
        return std::nullopt;
    bool ok = false;
    // The integer parser takes a sign or a "0x" too; six digits leave no room for either to
    // produce a valid colour, so only digits pass.
    for (QChar c : hex) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // The sRGB curve: a straight line near black, a power above it. 0x80 is 0.502 and decodes to
    // about 0.216.
    const auto decode = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double r = decode(((value >> 16) & 0xff) / 255.0);
    const double g = decode(((value >> 8) & 0xff) / 255.0);
    const double b = decode((value & 0xff) / 255.0);
    // Each row of the matrix sums to 1 within rounding, so white and greys keep equal channels.
    return AuroraColor{float(0.8224621 * r + 0.177538 * g), float(0.0331941 * r + 0.9668058 * g),
                       float(0.0170826 * r + 0.0723974 * g + 0.9105199 * b), 1.0f};
}

std::array<float, 4> AuroraPaydayParameters::oklch(const AuroraColor& c)
{
    // Undoes the matrix of displayP3Color(), because the weights below expect linear sRGB. Pure P3
    // red gives a green of -0.042.
    const double r = 1.2249401 * c[0] - 0.2249404 * c[1];
    const double g = -0.0420569 * c[0] + 1.0420571 * c[1];
    const double b = -0.0196376 * c[0] - 0.0786361 * c[1] + 1.0982735 * c[2];
    const float l = signedCubeRoot(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const float m = signedCubeRoot(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const float s = signedCubeRoot(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const float L = 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s;
    const float A = 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s;
    const float B = 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s;
    // Chroma is the length of (A, B) and hue its angle, from -π to π. For a grey both are near
    // zero and the hue means nothing.
    return {L, std::sqrt(A * A + B * B), std::atan2(B, A), c[3]};
}

const AuroraPaydayParameters& AuroraPaydayParameters::tide()
{
    static const AuroraPaydayParameters p =
        preset("#35e4d0", "#438cff", "#9b6cff", 48, 0.59f, 0.14f, 142, 72, 18, 37, 1.8f, 48);
    return p;
}

const AuroraPaydayParameters& AuroraPaydayParameters::ember()
{
    static const AuroraPaydayParameters p =
        preset("#ffad42", "#ff477e", "#8d63ff", 67, 0.48f, 0.06f, 126, 84, 31, 24, 3, 76);
    return p;
}

const AuroraPaydayParameters& AuroraPaydayParameters::payday()
{
    // Every colour of this starting point has to convert: a fallback would call payday() again
    // while its static is still being initialised, which is undefined behaviour.
    static const AuroraPaydayParameters p = fromCustomProfile(
        VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint::payday));
    return p;
}

AuroraPaydayParameters AuroraPaydayParameters::fromCustomProfile(const VelmoraCustomAuroraProfile& raw)
{
    // The numbers are copied below without range checks, so sanitising has to come first.
    const VelmoraCustomAuroraProfile profile = VelmoraCustomAuroraProfile::sanitizing(raw);
    // The normalised profile's colours always convert, so the payday fallbacks (and with them the
    // payday preset, which is made here itself) are never reached while the preset is built.
    const auto fallback = [](AuroraColor AuroraPaydayParameters::*field) { return payday().*field; };
    AuroraPaydayParameters p;
    const auto a = displayP3Color(profile.colorA);
    const auto b = displayP3Color(profile.colorB);
    const auto c = displayP3Color(profile.colorC);
    // A conditional rather than value_or(), which would evaluate payday() even for a valid colour
    // and so re-enter the preset's initialisation.
    p.colorA = a ? *a : fallback(&AuroraPaydayParameters::colorA);
    p.colorB = b ? *b : fallback(&AuroraPaydayParameters::colorB);
    p.colorC = c ? *c : fallback(&AuroraPaydayParameters::colorC);
    // Only an explicit true leaves the palette out; an unset flag counts like false.
    if (profile.usesLegacyPalette != std::optional<bool>(true)) {
        const auto color = [&](const QString& hex, AuroraColor AuroraPaydayParameters::*field) {
            const auto converted = displayP3Color(hex);
            return converted ? *converted : fallback(field);
        };
        AuroraCustomShaderPalette palette;
        palette.warmRibbon = color(profile.warmColor, &AuroraPaydayParameters::colorA);
        palette.violetRibbon = color(profile.violetColor, &AuroraPaydayParameters::colorC);
        palette.overPaceTarget = color(profile.overPaceColor, &AuroraPaydayParameters::colorA);
        palette.underPaceTarget = color(profile.underPaceColor, &AuroraPaydayParameters::colorB);
        palette.coolPaceTarget = color(profile.coolPaceColor, &AuroraPaydayParameters::colorC);
        p.customPalette = palette;
    }
    p.balance = float(profile.balance);
    p.center = {float(profile.centerX), float(profile.centerY)};
    p.height = float(profile.height);
    p.intensity = float(profile.intensity);
    p.rayDensity = float(profile.rayDensity);
    p.seed = float(profile.seed);
    p.speed = float(profile.speed);
    p.waviness = float(profile.waviness);
    return p;
}

AuroraPaydayParameters AuroraPaydayParameters::forStyle(VelmoraAtmosphereStyle style,
                                                        const VelmoraCustomAuroraProfile& profile)
{
    switch (style) {
    case VelmoraAtmosphereStyle::auroraTide: return tide();
    case VelmoraAtmosphereStyle::auroraEmber: return ember();
    case VelmoraAtmosphereStyle::customAurora: return fromCustomProfile(profile);
    // Every style without its own case draws with the payday preset.
    default: return payday();
    }
}

AuroraPaydaySemanticProfile AuroraPaydaySemanticProfile::fromSignals(const AtmosphereSignals& input)
{
    AuroraPaydaySemanticProfile p;
    // Switched off, the multipliers stay at 1. Switched on with no active agents, they already
    // drop to 0.75, 0.92 and 0.94.
    if (input.activityMotionEnabled) {
        // Clamped to 0–6 agents before dividing: 3 give t = 0.5, so speed 1.10, waviness 1.11 and
        // intensity 1.01.
        const float t = float(std::min<std::int64_t>(std::max<std::int64_t>(input.activeAgentCount, 0), 6)) / 6.0f;
        // The top values are set directly, so float rounding in the interpolation cannot miss
        // them.
        if (t >= 1) {
            p.speedMultiplier = 1.45f;
            p.wavinessMultiplier = 1.3f;
            p.intensityMultiplier = 1.08f;
        } else {
            p.speedMultiplier = 0.75f + (1.45f - 0.75f) * t;
            p.wavinessMultiplier = 0.92f + (1.3f - 0.92f) * t;
            p.intensityMultiplier = 0.94f + (1.08f - 0.94f) * t;
        }
    }
    if (input.usagePaceColorEnabled) {
        const double h = input.paceHeadroomFraction;
        if (std::abs(h) >= 0.005) { // false for NaN
            // The sign flips: negative headroom gives a positive bias. -0.1 gives 0.52, the
            // smallest step past the dead zone gives 0.14, and the bias is full from 0.22 on.
            const double magnitude = std::min(4 * std::abs(h) + 0.12, 1.0);
            p.paceBias = float(h < 0 ? magnitude : -magnitude);
        }
    }
    return p;
}

AuroraPaydayParameters AuroraPaydayParameters::applying(const AuroraPaydaySemanticProfile& profile) const
{
    // Every blend below reads this object's colours, not those already changed in r; colorB, for
    // one, moves towards the original colorA.
    AuroraPaydayParameters r = *this;
    const float bias = profile.paceBias;
    AuroraColor over, under, cool;
    if (customPalette) {
        over = customPalette->overPaceTarget;
        under = customPalette->underPaceTarget;
        cool = customPalette->coolPaceTarget;
    } else {
        over = hexOr(QStringLiteral("#ff5c42"), colorA);
        under = hexOr(QStringLiteral("#35d99a"), colorB);
        cool = hexOr(QStringLiteral("#4ea8ff"), colorC);
    }
    // Even a full bias moves a colour at most 34% of the way; a bias of 0.52 gives about 0.177.
    const float amount = std::min(std::abs(bias) * 0.34f, 0.34f);
    // A bias of zero takes neither branch and leaves the colours as they are.
    if (bias > 0) {
        r.colorA = mix(colorA, over, amount);
        r.colorB = mix(colorB, colorA, clamp01(0.72f * amount));
        r.colorC = mix(colorC, over, clamp01(0.48f * amount));
        if (r.customPalette) {
            r.customPalette->warmRibbon = mix(customPalette->warmRibbon, over, amount);
            r.customPalette->violetRibbon = mix(customPalette->violetRibbon, over, clamp01(0.52f * amount));
        }
    } else if (bias < 0) {
        // Here colorB takes the full amount and colorA the weaker one, while colorC heads for the
        // cool target.
        r.colorA = mix(colorA, under, clamp01(0.72f * amount));
        r.colorB = mix(colorB, under, amount);
        r.colorC = mix(colorC, cool, clamp01(0.82f * amount));
        if (r.customPalette) {
            r.customPalette->warmRibbon = mix(customPalette->warmRibbon, under, clamp01(0.72f * amount));
            r.customPalette->violetRibbon = mix(customPalette->violetRibbon, cool, amount);
        }
    }
    // Speed has a floor but no ceiling; the other two stay within 1 to 100, so a waviness of 90
    // times 1.3 ends at 100.
    r.speed = std::max(profile.speedMultiplier * speed, 0.1f);
    r.intensity = std::min(std::max(profile.intensityMultiplier * intensity, 1.0f), 100.0f);
    r.waviness = std::min(std::max(profile.wavinessMultiplier * waviness, 1.0f), 100.0f);
    return r;
}

AuroraShaderColorSet AuroraShaderColorSet::from(const AuroraPaydayParameters& p)
{
    AuroraShaderColorSet set;
    if (!p.customPalette) {
        set.colorSlots = {p.colorA, p.colorB, p.colorC, AuroraColor{}, AuroraColor{}};
        return set;
    }
    const auto oklch = AuroraPaydayParameters::oklch;
    // The two extra ribbons sit between the main three. Pace targets get no slot, so they show
    // only through applying(), which has to run earlier.
    set.colorSlots = {oklch(p.colorA), oklch(p.customPalette->warmRibbon), oklch(p.colorB),
                 oklch(p.customPalette->violetRibbon), oklch(p.colorC)};
    // Must agree with the slots' contents: the same floats are linear colours without the flag and
    // OKLCh with it.
    set.usesPalette = true;
    return set;
}

AuroraPaydayNativeUniforms AuroraPaydayNativeUniforms::make(const AuroraPaydayParameters& p,
                                                            AuroraPaydayFraming framing, float width, float height,
                                                            float time)
{
    AuroraPaydayNativeUniforms u;
    // Clears the reserved fields too: the reduced effect compares whole blocks with memcmp, and
    // stray bytes there would count as a changed picture.
    std::memset(&u, 0, sizeof u);
    u.resolution[0] = width;
    u.resolution[1] = height;
    u.time = time;
    u.aspect = framingAspect(framing, width, height);
    const AuroraShaderColorSet colors = AuroraShaderColorSet::from(p);
    for (int i = 0; i < 5; ++i)
        std::memcpy(u.colorSlots[i], colors.colorSlots[i].data(), sizeof u.colorSlots[i]);
    u.balance = p.balance;
    u.center[0] = p.center[0];
    u.center[1] = p.center[1];
    // The aurora's own shape value; the drawable's height in pixels went into resolution.
    u.height = p.height;
    u.intensity = p.intensity;
    u.rayDensity = p.rayDensity;
    u.seed = p.seed;
    u.waviness = p.waviness;
    u.usesPalette = colors.usesPalette ? 1u : 0u;
    return u;
}

} // namespace velmora
