#version 440
#extension GL_GOOGLE_include_directive : require
layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 fragColor;

#include "aurora_native_uniforms.glsl"
#include "aurora_common.glsl"

void main()
{
    fragColor = auroraColor(texCoord * resolution, resolution, time, aspect, usesPalette != 0,
                            slot0, slot1, slot2, slot3, slot4, balance, center, height, intensity,
                            rayDensity, seed, waviness) * qt_Opacity;
}
