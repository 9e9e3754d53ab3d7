// Turns each cell of the density grid into the glow texture and clears it for the next frame.
@group(0) @binding(2) var<storage, read_write> density: array<atomic<u32>>;
@group(0) @binding(3) var glow: texture_storage_2d<rgba16float, write>;

fn cover(id: vec2u) {
    let cell = id.y * 1024u + id.x;
    let sum = f32(atomicExchange(&density[cell], 0u)) / 64.0 * (1.0 + params.softness);
    let flash = particles[FLASH_SLOT];
    textureStore(glow, vec2i(id), vec4f(sum, flash.x, flash.y, 1.0));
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
