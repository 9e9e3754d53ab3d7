// The aurora itself, shared by the native surface and the two colour effects: three curtains of
// light whose lower edges wave across the picture, striped by vertical rays, coloured from their
// base to their top by the ribbon colours. Everything is computed in linear sRGB; the result is
// clamped and encoded as sRGB, with alpha following the light so that the page behind shows
// through the dark parts.

float auroraHash(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float auroraNoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = auroraHash(i);
    float b = auroraHash(i + vec2(1.0, 0.0));
    float c = auroraHash(i + vec2(0.0, 1.0));
    float d = auroraHash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

vec3 auroraLinearP3ToSrgb(vec3 c)
{
    return vec3(1.2249401 * c.r - 0.2249404 * c.g,
                -0.0420569 * c.r + 1.0420571 * c.g,
                -0.0196376 * c.r - 0.0786361 * c.g + 1.0982735 * c.b);
}

vec3 auroraOklchToOklab(vec4 lch)
{
    return vec3(lch.x, lch.y * cos(lch.z), lch.y * sin(lch.z));
}

vec3 auroraOklabToLinearSrgb(vec3 lab)
{
    float l = lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z;
    float m = lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z;
    float s = lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return vec3(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s);
}

vec3 auroraEncodeSrgb(vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    vec3 low = c * 12.92;
    vec3 high = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
    return mix(low, high, step(vec3(0.0031308), c));
}

// The ribbon colour at height `h` (0 at a curtain's base, 1 at its top). Three linear Display P3
// colours are blended as they are; five OKLCh colours are blended in OKLab. A drawing that defines
// AURORA_PALETTE_IN_OKLAB passes the five colours already in OKLab (lightness, a, b, alpha), which
// spares every pixel the four sines and cosines of their conversion.
vec3 auroraRibbon(float h, float balance, bool usesPalette, vec4 s0, vec4 s1, vec4 s2, vec4 s3, vec4 s4)
{
    // The balance moves the middle of the gradient up or down.
    float k = clamp(pow(clamp(h, 0.0, 1.0), mix(2.2, 0.45, balance)), 0.0, 1.0);
    if (!usesPalette) {
        vec3 c = k < 0.5 ? mix(s0.rgb, s1.rgb, k * 2.0) : mix(s1.rgb, s2.rgb, k * 2.0 - 1.0);
        return max(auroraLinearP3ToSrgb(c), vec3(0.0));
    }
    // The two colours around `x` are picked before they are converted: a processor that shades
    // many pixels at once takes every side of a branch, and would convert the colours of all four
    // pairs.
    float x = k * 4.0;
    vec4 from = x < 1.0 ? s0 : (x < 2.0 ? s1 : (x < 3.0 ? s2 : s3));
    vec4 to = x < 1.0 ? s1 : (x < 2.0 ? s2 : (x < 3.0 ? s3 : s4));
    float along = x < 1.0 ? x : (x < 2.0 ? x - 1.0 : (x < 3.0 ? x - 2.0 : x - 3.0));
#ifdef AURORA_PALETTE_IN_OKLAB
    // The drawing converted the five colours to OKLab once for the whole picture.
    vec3 lab = mix(from.xyz, to.xyz, along);
#else
    vec3 lab = mix(auroraOklchToOklab(from), auroraOklchToOklab(to), along);
#endif
    return max(auroraOklabToLinearSrgb(lab), vec3(0.0));
}

// The heights of the three curtains' lower edges over the column at `positionX` pixels from the left
// of a drawing `size` wide, in the picture's coordinates: they wave with the column and the time,
// never with the row, so a drawing may work them out once per column and pass them to
// auroraColorOverBases.
vec3 auroraCurtainBases(float positionX, vec2 size, float time, float aspect, vec2 center, float seed,
                        float waviness)
{
    float px = (positionX / max(size.x, 1.0) - center.x) * aspect;
    float t = time * 0.12;
    float wave = waviness / 100.0;
    float phase = fract(seed * 0.6180339) * 40.0;
    vec3 bases;
    for (int i = 0; i < 3; i++) {
        float fi = float(i);
        float ph = phase + fi * 1.73;
        float x = px + fi * 0.21;
        bases[i] = 0.06 * fi - 0.04
            + wave * 0.16 * sin(x * 2.1 + t * 1.3 + ph)
            + wave * 0.07 * sin(x * 4.7 - t * 0.8 + ph * 2.0)
            + 0.05 * (auroraNoise(vec2(x * 1.6 + ph, t * 0.4)) - 0.5);
    }
    return bases;
}

// `position` in pixels from the top-left of a drawing of `size` pixels, over the curtains' lower
// edges `bases` of its column (auroraCurtainBases). Returns a premultiplied sRGB colour.
vec4 auroraColorOverBases(vec2 position, vec2 size, float time, float aspect, bool usesPalette,
                          vec4 s0, vec4 s1, vec4 s2, vec4 s3, vec4 s4,
                          float balance, vec2 center, float height, float intensity, float rayDensity, float seed,
                          vec3 bases)
{
    vec2 uv = vec2(position.x / max(size.x, 1.0), 1.0 - position.y / max(size.y, 1.0));
    vec2 p = vec2((uv.x - center.x) * aspect, uv.y - center.y);
    float t = time * 0.12;
    float reach = 0.2 * height / 100.0;
    float rays = rayDensity;
    float bal = clamp(balance / 100.0, 0.0, 1.0);
    float phase = fract(seed * 0.6180339) * 40.0;

    vec3 light = vec3(0.0);
    for (int i = 0; i < 3; i++) {
        float fi = float(i);
        float ph = phase + fi * 1.73;
        float x = p.x + fi * 0.21;
        float d = p.y - bases[i];
        float lower = smoothstep(-0.015, 0.035, d);
        float upper = exp(-max(d, 0.0) / max(reach * (1.0 - 0.18 * fi), 0.02));
        float striation = auroraNoise(vec2(x * rays * 0.45 + ph * 3.0 + d * 1.2, t * 0.7 + fi * 5.0));
        float ray = mix(0.35, 1.0, striation * striation);
        float glow = lower * upper * ray * (0.85 - 0.2 * fi);
        float h = clamp(d / max(reach * 2.2, 0.02), 0.0, 1.0);
        light += auroraRibbon(h, bal, usesPalette, s0, s1, s2, s3, s4) * glow;
    }
    // The sky above the curtains darkens towards the top edge.
    light *= (1.0 - 0.85 * smoothstep(0.5, 1.0, uv.y)) * 1.6 * intensity / 100.0;
    vec3 rgb = auroraEncodeSrgb(light);
    float alpha = clamp(max(max(rgb.r, rgb.g), rgb.b), 0.0, 1.0);
    return vec4(rgb, alpha);
}

// `position` in pixels from the top-left of a drawing of `size` pixels. Returns a premultiplied
// sRGB colour.
vec4 auroraColor(vec2 position, vec2 size, float time, float aspect, bool usesPalette,
                 vec4 s0, vec4 s1, vec4 s2, vec4 s3, vec4 s4,
                 float balance, vec2 center, float height, float intensity, float rayDensity, float seed,
                 float waviness)
{
    return auroraColorOverBases(position, size, time, aspect, usesPalette, s0, s1, s2, s3, s4, balance, center,
                                height, intensity, rayDensity, seed,
                                auroraCurtainBases(position.x, size, time, aspect, center, seed, waviness));
}
