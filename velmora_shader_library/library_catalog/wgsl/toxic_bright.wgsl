// The bright parts of the previous frame's field, scaled into the 1024 x 640 bloom texture.
struct InputSize { inputWidth: f32, inputHeight: f32, jitter: f32, dispersion: f32 };
@group(0) @binding(0) var previous: texture_2d<f32>;
@group(0) @binding(1) var<uniform> sizes: InputSize;
@group(0) @binding(2) var bright: texture_storage_2d<rgba32float, write>;

fn cover(id: vec2u) {
    let at = vec2f(id) / vec2f(1024.0, 640.0) * vec2f(sizes.inputWidth, sizes.inputHeight);
    let size = vec2i(textureDimensions(previous));
    let c = textureLoad(previous, clamp(vec2i(at), vec2i(0), size - 1), 0).rgb;
    let luma = dot(c, vec3f(0.2126, 0.7152, 0.0722));
    textureStore(bright, vec2i(id), vec4f(c * smoothstep(0.35, 0.8, luma), 1.0));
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
