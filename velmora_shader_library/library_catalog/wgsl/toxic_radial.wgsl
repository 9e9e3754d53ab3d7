// Radial streaks out of the centre with a falloff towards the rim.
struct Radial { angle: f32, centerX: f32, centerY: f32, falloff: f32, aspect: f32, maxRadius: f32 };
@group(0) @binding(0) var blurred: texture_2d<f32>;
@group(0) @binding(1) var<uniform> radial: Radial;
@group(0) @binding(2) var bloom: texture_storage_2d<rgba16float, write>;

fn cover(id: vec2u) {
    let uv = (vec2f(id) + 0.5) / vec2f(1024.0, 640.0);
    let centre = vec2f(radial.centerX, radial.centerY);
    let towards = centre - uv;
    var sum = vec3f(0.0);
    for (var i = 0; i < 8; i = i + 1) {
        let q = uv + towards * (f32(i) / 8.0) * 0.12;
        sum += textureLoad(blurred, clamp(vec2i(q * vec2f(1024.0, 640.0)), vec2i(0), vec2i(1023, 639)), 0).rgb;
    }
    let d = length(vec2f(towards.x * radial.aspect, towards.y)) * 640.0 / max(radial.maxRadius, 1.0);
    let fade = 1.0 - smoothstep(radial.falloff, 1.0, d);
    textureStore(bloom, vec2i(id), vec4f(sum / 8.0 * fade, 1.0));
}

// Each invocation covers a 2 x 2 block, keeping a workgroup within 128 invocations.
@compute @workgroup_size(8, 8)
fn main(@builtin(global_invocation_id) gid: vec3u) {
    for (var j = 0u; j < 2u; j = j + 1u) {
        for (var i = 0u; i < 2u; i = i + 1u) {
            cover(vec2u(gid.x * 2u + i, gid.y * 2u + j));
        }
    }
}
