// A 7 x 7 blur of the bright texture with the stored weights.
struct Scale { scaleY: f32, jitter: f32, dispersion: f32 };
@group(0) @binding(0) var bright: texture_2d<f32>;
@group(0) @binding(1) var<storage, read> weights: array<f32>;
@group(0) @binding(2) var<uniform> scale: Scale;
@group(0) @binding(3) var blurred: texture_storage_2d<rgba16float, write>;

fn cover(id: vec2u) {
    var sum = vec3f(0.0);
    for (var y = -3; y <= 3; y = y + 1) {
        for (var x = -3; x <= 3; x = x + 1) {
            let reach = vec2i(x * 3, i32(f32(y * 3) * scale.scaleY));
            let at = clamp(vec2i(id) + reach, vec2i(0), vec2i(1023, 639));
            sum += textureLoad(bright, at, 0).rgb * weights[u32((y + 3) * 7 + x + 3)];
        }
    }
    textureStore(blurred, vec2i(id), vec4f(sum, 1.0));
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
