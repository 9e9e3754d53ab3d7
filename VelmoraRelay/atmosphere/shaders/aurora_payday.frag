#version 440
#extension GL_GOOGLE_include_directive : require
// The colour effect of the three-colour aurora: the colours are linear Display P3.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 viewSize;
    float time;
    float aspect;
    vec4 colorA;
    vec4 colorB;
    vec4 colorC;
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
    fragColor = auroraColor(qt_TexCoord0 * viewSize, viewSize, time, aspect, false, colorA, colorB, colorC,
                            vec4(0.0), vec4(0.0), balance, center, curtainHeight, intensity, rayDensity, seed,
                            waviness) * qt_Opacity;
}
