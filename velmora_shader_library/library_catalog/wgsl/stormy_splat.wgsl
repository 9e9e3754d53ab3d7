// Counts the particles into the 1024 x 1024 density grid.
@group(0) @binding(2) var<storage, read_write> density: array<atomic<u32>>;

@compute @workgroup_size(128)
fn main(@builtin(local_invocation_id) lid: vec3u) {
    let count = min(u32(max(params.count, 0.0)), FLASH_SLOT);
    for (var i = lid.x; i < count; i = i + 128u) {
        let p = particles[i];
        let twinkle = 1.0 - params.twinkle * 0.5 * (1.0 + sin(params.time * 3.0 + p.z * 40.0));
        let cell = vec2u(u32(clamp(p.x / params.domainX, 0.0, 0.999) * 1024.0), u32(clamp(p.y, 0.0, 0.999) * 1024.0));
        atomicAdd(&density[cell.y * 1024u + cell.x], u32(64.0 * twinkle) + 1u);
    }
}
