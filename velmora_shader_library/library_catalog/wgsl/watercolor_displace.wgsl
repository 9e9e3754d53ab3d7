// The lattice's offsets as a displacement texture: xy the offset, z its speed.
struct SpringParams {
    cursorX: f32, cursorY: f32, dirX: f32, dirY: f32,
    clampedSpeed: f32, dt: f32, subDt: f32, stiffness: f32,
    dampFactor: f32, radius: f32, aspect: f32,
};
@group(0) @binding(0) var<uniform> params: SpringParams;
@group(0) @binding(1) var<storage, read> lattice: array<vec4f>;
@group(0) @binding(2) var displacement: texture_storage_2d<rgba16float, write>;

fn cover(id: vec2u) {
    let n = lattice[id.y * 64u + id.x];
    let speed = length(n.zw) * max(params.dt, 0.0) * 60.0;
    textureStore(displacement, vec2i(id), vec4f(n.xy, speed, 1.0));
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
