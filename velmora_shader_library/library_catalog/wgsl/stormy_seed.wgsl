// Scatters every particle over the domain once, in the first frame.
@compute @workgroup_size(16)
fn main(@builtin(global_invocation_id) id: vec3u) {
    let i = id.x;
    if (i >= FLASH_SLOT) { return; }
    let r = vm_hash22(vec2f(f32(i) * 0.731, params.seed + 1.3));
    particles[i] = vec4f(r.x * params.domainX, r.y, vm_hash21(r * 91.7), 1.0 + (r.x - 0.5) * params.speedVar);
}
