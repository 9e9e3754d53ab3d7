// The foil's interference field: layered waves whose phase picks a colour from the palette image,
// so that neighbouring folds shift hue the way a holographic foil does under moving light.
uniform sampler2D u_palette;
uniform float u_time;
uniform float u_density;
uniform float u_sheen;
uniform vec3 u_tint;

float foilWaves(vec2 p, float t) {
    float v = sin(p.x * 1.7 + t * 0.6) + sin(p.y * 2.3 - t * 0.45);
    v += sin((p.x + p.y) * 1.1 + t * 0.8);
    v += sin(length(p - vec2(sin(t * 0.2) * 2.0, cos(t * 0.17) * 1.5)) * 2.6 - t);
    return v * 0.25;
}

vec3 foilColour(vec2 uv, float aspect, float t) {
    vec2 p = (uv - 0.5) * vec2(aspect, 1.0) * u_density * 0.5;
    float phase = fract(foilWaves(p, t) * 0.5 + 0.5 + uv.x * 0.15);
    vec3 base = texture2D(u_palette, vec2(phase, 0.5)).rgb * u_tint;
    float fold = pow(abs(sin(foilWaves(p * 1.9 + 3.1, t * 1.3) * 3.14159)), 6.0);
    return base * (0.55 + 0.45 * u_sheen) + vec3(fold * u_sheen * 0.35);
}
