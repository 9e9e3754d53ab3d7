// The height field's slope as the displacement the passes read.
@group(0) @binding(0) var<storage, read> field: array<f32>;
@group(0) @binding(1) var slope: texture_storage_2d<rgba16float, write>;

fn height(x: i32, y: i32) -> f32 {
    return field[u32(clamp(y, 0, 127) * 128 + clamp(x, 0, 127))];
}

fn cover(id: vec2u) {
    let x = i32(id.x);
    let y = i32(id.y);
    let g = vec2f(height(x + 1, y) - height(x - 1, y), height(x, y + 1) - height(x, y - 1)) * 0.5;
    textureStore(slope, vec2i(id), vec4f(g, height(x, y), 1.0));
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
