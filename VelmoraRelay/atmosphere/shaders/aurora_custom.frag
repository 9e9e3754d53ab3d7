#version 440
#extension GL_GOOGLE_include_directive : require
// The colour effect of the five-colour aurora: the colours are OKLCh (lightness, chroma, hue in
// radians, alpha).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 viewSize;
    float time;
    float aspect;
    vec4 color0;
    vec4 color1;
    vec4 color2;
    vec4 color3;
    vec4 color4;
    float balance;
    vec2 center;
    float curtainHeight;
    float intensity;
    float rayDensity;
    float seed;
    float waviness;
};

#include "aurora_common.glsl"

void main()
{
    fragColor = auroraColor(qt_TexCoord0 * viewSize, viewSize, time, aspect, true, color0, color1, color2, color3,
                            color4, balance, center, curtainHeight, intensity, rayDensity, seed, waviness) * qt_Opacity;
}
