// Moves the particles along the wind with per-particle variance, the pointer's push and drag.
@compute @workgroup_size(128)
fn main(@builtin(local_invocation_id) lid: vec3u) {
    let count = min(u32(max(params.count, 0.0)), FLASH_SLOT);
    for (var i = lid.x; i < count; i = i + 128u) {
        var p = particles[i];
        let jitter = (vm_hash21(vec2f(f32(i), floor(params.time * 2.0))) - 0.5) * params.randomness;
        let angle = params.angleRad + (p.z - 0.5) * params.angleVarRad + jitter;
        var velocity = vec2f(cos(angle), sin(angle)) * params.driftBase * p.w;
        let d = vec2f(p.x - params.cursorX, p.y - params.cursorY);
        let d2 = dot(d, d);
        if (d2 < params.cursorRadSq && d2 > 0.0) {
            velocity += normalize(d) * params.cursorForce * (1.0 - d2 / params.cursorRadSq);
        }
        p.x += velocity.x * params.dt * params.dragMul;
        p.y += velocity.y * params.dt * params.dragMul;
        p.x = p.x - floor(p.x / params.domainX) * params.domainX;
        p.y = fract(p.y);
        particles[i] = p;
    }
    if (lid.x == 0u) {
        let beat = floor(params.time * 0.7);
        let strike = step(0.82, vm_hash21(vec2f(beat, 3.7)));
        let fade = exp(-fract(params.time * 0.7) * 9.0);
        particles[FLASH_SLOT] = vec4f(strike * fade, vm_hash21(vec2f(beat, 8.1)), 0.0, 0.0);
    }
}
