// One step of the 128 x 128 ripple height field: the wave equation with damping, stirred where
// the pointer moves fast.
struct WaveParams {
    cursor: vec2f, speed: f32, dt: f32,
    damping: f32, radius: f32, aspect: f32, pad: f32,
};
@group(0) @binding(0) var<storage, read_write> next: array<f32>;
@group(0) @binding(1) var<storage, read> current: array<f32>;
@group(0) @binding(2) var<uniform> params: WaveParams;

fn height(x: i32, y: i32) -> f32 {
    return current[u32(clamp(y, 0, 127) * 128 + clamp(x, 0, 127))];
}

fn cover(id: vec2u) {
    let x = i32(id.x);
    let y = i32(id.y);
    let around = height(x - 1, y) + height(x + 1, y) + height(x, y - 1) + height(x, y + 1);
    var h = (around * 0.5 - next[id.y * 128u + id.x]) * (1.0 - params.damping * 0.004);
    let cell = (vec2f(f32(x), f32(y)) + 0.5) / 128.0;
    let d = vec2f((cell.x - params.cursor.x) * params.aspect, cell.y - params.cursor.y);
    h += params.speed * params.dt * 8.0 * exp(-dot(d, d) / max(params.radius * params.radius, 0.000001));
    next[id.y * 128u + id.x] = h;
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
