#version 440
// The flywheel: arcs of light circling a hub, each trailing a fading tail. The phase turns the
// wheel; longer trails and more coherence gather the light into fewer, cleaner arcs; the pace bias
// warms the light when usage runs ahead of its pace and cools it when behind. Opaque over black.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 viewSize;
    float phase;
    float trailLength;
    float coherence;
    float paceBias;
    float luminosity;
};

const float TAU = 6.28318530718;

float hash(float n) { return fract(sin(n * 91.3458) * 47453.5453); }

void main()
{
    vec2 size = max(viewSize, vec2(1.0));
    vec2 p = (qt_TexCoord0 * size - 0.5 * size) / min(size.x, size.y);
    float radius = length(p);
    float angle = atan(p.y, p.x);

    vec3 warm = vec3(1.0, 0.46, 0.18);
    vec3 cool = vec3(0.18, 0.62, 1.0);
    vec3 calm = vec3(0.42, 0.52, 1.0);
    vec3 tint = mix(calm, paceBias > 0.0 ? warm : vec3(0.16, 0.92, 0.62), clamp(abs(paceBias), 0.0, 1.0));
    vec3 light = vec3(0.0);
    for (int i = 0; i < 5; ++i) {
        float k = float(i);
        // Less coherence scatters the arcs over more radii and speeds.
        float scatter = (hash(k + 1.0) - 0.5) * (1.0 - coherence);
        float ringRadius = 0.16 + 0.065 * k + 0.12 * scatter;
        float width = 0.010 + 0.020 * (1.0 - coherence) + 0.004 * k;
        float ring = exp(-pow((radius - ringRadius) / width, 2.0));
        float head = phase * TAU * (1.0 + 0.18 * k + scatter) + k * 1.7;
        // How far behind the arc's head this angle lies, 0 to 1 of a turn.
        float behind = fract((head - angle) / TAU);
        float tail = exp(-behind / max(0.04, 0.28 * trailLength));
        float glint = smoothstep(0.02, 0.0, behind);
        vec3 color = mix(tint, cool, 0.3 * k / 4.0);
        light += color * ring * (tail * 0.9 + glint * 0.6);
    }
    // The hub's glow.
    light += tint * 0.22 * exp(-radius * radius * 30.0);
    light *= luminosity;
    vec3 color = 1.0 - exp(-light * 1.4);
    fragColor = vec4(clamp(color, 0.0, 1.0), 1.0) * qt_Opacity;
}
