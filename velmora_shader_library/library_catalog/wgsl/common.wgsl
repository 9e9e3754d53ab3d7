// Helpers every built-in pass and kernel shares.

fn vm_hash21(p: vec2f) -> f32 {
    var q = fract(p * vec2f(123.34, 456.21));
    q += dot(q, q + 45.32);
    return fract(q.x * q.y);
}

fn vm_hash22(p: vec2f) -> vec2f {
    let n = vm_hash21(p);
    return vec2f(n, vm_hash21(p + n + 17.0));
}

fn vm_noise(p: vec2f) -> f32 {
    let i = floor(p);
    let f = fract(p);
    let w = f * f * (3.0 - 2.0 * f);
    let a = vm_hash21(i);
    let b = vm_hash21(i + vec2f(1.0, 0.0));
    let c = vm_hash21(i + vec2f(0.0, 1.0));
    let d = vm_hash21(i + vec2f(1.0, 1.0));
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

fn vm_fbm(p: vec2f, octaves: i32) -> f32 {
    var sum = 0.0;
    var amplitude = 0.5;
    var q = p;
    for (var i = 0; i < octaves; i = i + 1) {
        sum += amplitude * vm_noise(q);
        q = mat2x2f(1.6, 1.2, -1.2, 1.6) * q + vec2f(3.1, 1.7);
        amplitude *= 0.5;
    }
    return sum;
}

// Linear light to the sRGB transfer curve, as the final target expects.
fn vm_encode_srgb(linear: vec3f) -> vec3f {
    let c = clamp(linear, vec3f(0.0), vec3f(1.0));
    let low = c * 12.92;
    let high = 1.055 * pow(c, vec3f(1.0 / 2.4)) - 0.055;
    return select(high, low, c <= vec3f(0.0031308));
}

// Film grain around zero, strength scaled by the enabled flag.
fn vm_grain(uv: vec2f, time: f32, strength: f32, enabled: f32) -> f32 {
    let n = vm_hash21(uv * 1024.0 + vec2f(fract(time * 0.37) * 311.0, fract(time * 0.21) * 173.0));
    return (n - 0.5) * strength * step(0.0001, enabled);
}

// Aspect-corrected coordinates centred on the frame.
fn vm_centered(uv: vec2f, aspect: f32) -> vec2f {
    return vec2f((uv.x - 0.5) * aspect, uv.y - 0.5);
}
