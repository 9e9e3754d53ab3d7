// One half step of the 64 x 64 spring lattice: every node is pulled home and by its neighbours,
// pushed by the pointer near it, and damped.
struct SpringParams {
    cursorX: f32, cursorY: f32, dirX: f32, dirY: f32,
    clampedSpeed: f32, dt: f32, subDt: f32, stiffness: f32,
    dampFactor: f32, radius: f32, aspect: f32,
};
@group(0) @binding(0) var<uniform> params: SpringParams;
@group(0) @binding(1) var<storage, read> src_nodes: array<vec4f>;
@group(0) @binding(2) var<storage, read_write> dst_nodes: array<vec4f>;

fn node(x: i32, y: i32) -> vec4f {
    return src_nodes[u32(clamp(y, 0, 63) * 64 + clamp(x, 0, 63))];
}

fn cover(id: vec2u) {
    let x = i32(id.x);
    let y = i32(id.y);
    let here = node(x, y);
    let neighbours = node(x - 1, y).xy + node(x + 1, y).xy + node(x, y - 1).xy + node(x, y + 1).xy;
    var velocity = here.zw + (neighbours * 0.25 - here.xy * 1.25) * params.stiffness * params.subDt;
    let home = (vec2f(f32(x), f32(y)) + 0.5) / 64.0;
    let d = vec2f((home.x - params.cursorX) * params.aspect, home.y - params.cursorY);
    let reach = exp(-dot(d, d) / max(params.radius * params.radius, 0.000001));
    velocity += vec2f(params.dirX, params.dirY) * params.clampedSpeed * reach * params.subDt * 4.0;
    velocity *= params.dampFactor;
    dst_nodes[u32(y * 64 + x)] = vec4f(here.xy + velocity * params.subDt, velocity);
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
