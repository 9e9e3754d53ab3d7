#version 440
// The polar veil: soft pools and curtains of green light drifting across a dark sky. Activity makes
// them move faster, wave more and glow brighter; the pace bias warms them towards magenta when usage
// runs ahead of its pace and cools them towards cyan when it is behind. Drawn opaque over black.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 viewSize;
    float time;
    float activityEnergy;
    float motionRate;
    float waviness;
    float intensity;
    float paceBias;
};

float hash(vec2 p)
{
    p = fract(p * vec2(127.1, 311.7));
    p += dot(p, p + 34.5);
    return fract(p.x * p.y);
}

float noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

float fbm(vec2 p)
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 4; ++i) {
        sum += amplitude * noise(p);
        p = p * 2.03 + vec2(1.7, 9.2);
        amplitude *= 0.5;
    }
    return sum;
}

void main()
{
    vec2 size = max(viewSize, vec2(1.0));
    vec2 uv = qt_TexCoord0;
    float aspect = size.x / size.y;
    vec2 p = vec2(uv.x * aspect, uv.y);
    // The time reaching here is already scaled by the user's speed; the motion rate adds activity.
    float t = time * 0.012 * motionRate;

    vec3 light = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        float k = float(i);
        float wave = fbm(vec2(p.x * (0.9 + 0.35 * k) * waviness + t * (0.6 + 0.2 * k), k * 3.1 + t * 0.35));
        float baseline = 0.22 + 0.16 * k + 0.18 * (wave - 0.5) * waviness;
        float distance = uv.y - baseline;
        // A bright lower edge fading upwards, as curtains of light do.
        float curtain = exp(-max(distance, 0.0) * (9.0 - 2.0 * k)) * smoothstep(-0.05, 0.015, distance);
        float rays = 0.55 + 0.45 * noise(vec2(p.x * (26.0 + 8.0 * k) + t * 2.0, k * 7.0));
        float pool = fbm(vec2(p.x * 1.6 - t * 0.5, uv.y * 2.2 + k * 5.3 + t * 0.2));
        vec3 green = vec3(0.10, 0.95, 0.52);
        vec3 teal = vec3(0.10, 0.62, 0.95);
        vec3 violet = vec3(0.52, 0.30, 0.98);
        vec3 tint = mix(green, k < 1.5 ? teal : violet, clamp(distance * 3.0 + 0.25 * k, 0.0, 1.0));
        tint = mix(tint, vec3(1.0, 0.28, 0.52), clamp(paceBias, 0.0, 1.0) * 1.6);
        tint = mix(tint, vec3(0.10, 0.85, 1.0), clamp(-paceBias, 0.0, 1.0) * 1.6);
        light += tint * curtain * rays * (0.45 + 0.75 * pool) * (0.55 - 0.12 * k);
    }
    light *= intensity * (0.85 + 0.35 * activityEnergy);
    // A faint glow of the sky near the horizon.
    light += vec3(0.01, 0.03, 0.05) * (1.0 - uv.y);
    vec3 color = 1.0 - exp(-light * 1.6);
    fragColor = vec4(clamp(color, 0.0, 1.0), 1.0) * qt_Opacity;
}
