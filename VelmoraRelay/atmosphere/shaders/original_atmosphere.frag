#version 440
#extension GL_GOOGLE_include_directive : require
// Soft shapes of light added over a dark gradient: blurred, tilted rounded bands with a gradient
// across them (prism drift) or glowing circles with a radial gradient (signal bloom). Colours
// are premultiplied; the shapes add their light, as they would composited plus-lighter.
layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 fragColor;

#include "original_atmosphere_uniforms.glsl"

float roundedBox(vec2 q, vec2 halfSize, float corner)
{
    corner = min(corner, min(halfSize.x, halfSize.y));
    vec2 d = abs(q) - halfSize + corner;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - corner;
}

// Two lit stops between clear ends, evenly spaced (a band's four stops) or first, second, clear
// (a bloom's three).
vec4 stops(float s, vec4 a, vec4 b, bool threeStops)
{
    s = clamp(s, 0.0, 1.0);
    if (threeStops)
        return s < 0.5 ? mix(a, b, s * 2.0) : mix(b, vec4(0.0), s * 2.0 - 1.0);
    if (s < 1.0 / 3.0)
        return mix(vec4(0.0), a, s * 3.0);
    if (s < 2.0 / 3.0)
        return mix(a, b, s * 3.0 - 1.0);
    return mix(b, vec4(0.0), s * 3.0 - 2.0);
}

void main()
{
    vec2 p = texCoord * resolution;
    float along = radial > 0.5 ? 0.5 * (texCoord.x + texCoord.y) : texCoord.y;
    vec4 color = mix(vec4(base.rgb / max(base.a, 0.0001), 1.0), vec4(0.0, 0.0, 0.0, endOpacity), along);
    int count = int(shapeCount + 0.5);
    for (int i = 0; i < 7; ++i) {
        if (i >= count)
            break;
        vec2 center = geometry[i].xy;
        vec2 halfSize = geometry[i].zw;
        float blur = max(shape[i].z, 0.5);
        vec4 light;
        if (radial > 0.5) {
            float end = max(halfSize.x, 1.0);
            float start = shape[i].w;
            // The blur spreads the glow a little beyond the circle.
            float s = (length(p - center) - start) / max(end - start + blur * 0.6, 1.0);
            light = stops(s, first[i], second[i], true);
        } else {
            float c = cos(-shape[i].y), sn = sin(-shape[i].y);
            vec2 q = mat2(c, sn, -sn, c) * (p - center);
            float coverage = 1.0 - smoothstep(-blur, blur, roundedBox(q, halfSize, shape[i].x));
            light = stops((q.x + halfSize.x) / (2.0 * halfSize.x), first[i], second[i], false) * coverage;
        }
        color += light;
    }
    fragColor = clamp(color, 0.0, 1.0) * qt_Opacity;
}
