#pragma once

#include "VelmoraRelay/atmosphere/atmosphere_signals.h"
#include "VelmoraRelay/atmosphere/aurora_payday_framing.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"

#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora {

struct VelmoraCustomAuroraProfile;

// Red, green, blue and alpha in linear Display P3 (the aurora's working space; the shaders turn
// it into sRGB, clamped, when they write a pixel).
using AuroraColor = std::array<float, 4>;

// The colours of the five-colour mode: two more ribbons and the three pace targets, which only
// steer the pace colouring.
struct AuroraCustomShaderPalette {
    AuroraColor warmRibbon{};
    AuroraColor violetRibbon{};
    AuroraColor overPaceTarget{};
    AuroraColor underPaceTarget{};
    AuroraColor coolPaceTarget{};
    bool operator==(const AuroraCustomShaderPalette&) const = default;
};

// How live activity and usage pace change the aurora. Neutral: (1, 1, 1, 0).
struct AuroraPaydaySemanticProfile {
    float speedMultiplier = 1;
    float wavinessMultiplier = 1;
    float intensityMultiplier = 1;
    float paceBias = 0;
    bool operator==(const AuroraPaydaySemanticProfile&) const = default;

    static AuroraPaydaySemanticProfile fromSignals(const AtmosphereSignals& input);
};

// Live on its own clock, or one still frame at a fixed time.
struct AuroraPaydayRenderingMode {
    std::optional<double> referenceTime;
    bool isLive() const { return !referenceTime; }
    bool operator==(const AuroraPaydayRenderingMode&) const = default;
};

// The record both aurora shaders are fed: three or five ribbon colours and the shape numbers.
struct AuroraPaydayParameters {
    AuroraColor colorA{};
    AuroraColor colorB{};
    AuroraColor colorC{};
    float balance = 0;
    std::array<float, 2> center{};
    float height = 0;
    float intensity = 0;
    float rayDensity = 0;
    float seed = 0;
    // Seconds of shader time per second of wall time; scales the clock, never reaches a shader.
    float speed = 1;
    float waviness = 0;
    std::optional<AuroraCustomShaderPalette> customPalette;
    bool operator==(const AuroraPaydayParameters&) const = default;

    static const AuroraPaydayParameters& tide();
    static const AuroraPaydayParameters& ember();
    static const AuroraPaydayParameters& payday();
    static AuroraPaydayParameters fromCustomProfile(const VelmoraCustomAuroraProfile& profile);
    // The parameters an aurora style draws with (the custom profile for customAurora).
    static AuroraPaydayParameters forStyle(VelmoraAtmosphereStyle style, const VelmoraCustomAuroraProfile& profile);

    // "#rrggbb" (one "#" optional, either case) decoded from sRGB into linear Display P3.
    static std::optional<AuroraColor> displayP3Color(QStringView hex);
    // Lightness, chroma, hue in radians and alpha of a linear Display P3 colour.
    static std::array<float, 4> oklch(const AuroraColor& color);

    AuroraPaydayParameters applying(const AuroraPaydaySemanticProfile& profile) const;
};

// The five colour slots and the flag both render paths give the shader: three linear colours and
// two zero slots, or the five OKLCh colours of a custom palette.
struct AuroraShaderColorSet {
    std::array<std::array<float, 4>, 5> colorSlots{};
    bool usesPalette = false;
    bool operator==(const AuroraShaderColorSet&) const = default;

    static AuroraShaderColorSet from(const AuroraPaydayParameters& parameters);
};

// The 144-byte uniform block of the native aurora shader, little-endian, laid out as std140 so the
// GLSL block of aurora_payday_native.frag matches it member by member.
struct AuroraPaydayNativeUniforms {
    float resolution[2];
    float time;
    float aspect;
    float colorSlots[5][4];
    float balance;
    float reserved0;
    float center[2];
    float height;
    float intensity;
    float rayDensity;
    float seed;
    float waviness;
    std::uint32_t usesPalette;
    float reserved1[2];

    // The block for a drawable of `width` × `height` pixels at `time` (speed already folded in).
    static AuroraPaydayNativeUniforms make(const AuroraPaydayParameters& parameters, AuroraPaydayFraming framing,
                                           float width, float height, float time);
};
static_assert(sizeof(AuroraPaydayNativeUniforms) == 144);
static_assert(offsetof(AuroraPaydayNativeUniforms, colorSlots) == 16);
static_assert(offsetof(AuroraPaydayNativeUniforms, balance) == 96);
static_assert(offsetof(AuroraPaydayNativeUniforms, center) == 104);
static_assert(offsetof(AuroraPaydayNativeUniforms, usesPalette) == 132);

} // namespace velmora
