// Rain streaks over the lit storm, a cool grade and film grain.
@fragment
fn final_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let lit = textureSample(t_rtt_1, linearClamp, input.uv).rgb;
    let clouds = textureSample(t_rtt_0, linearClamp, input.uv);
    var streak = 0.0;
    for (var i = 0; i < 4; i = i + 1) {
        streak += textureSample(t_compute_0, linearClamp, input.uv - vec2f(0.0, f32(i) * 0.004)).x;
    }
    var color = lit + u.particle_color * streak * 0.08 * u.particle_glow;
    color = mix(color, color * vec3f(0.85, 0.95, 1.1), 0.5 * (1.0 - clouds.a));
    let grain = vm_grain(input.uv, u.grain_time, u.grain_strength, u.grain_enabled);
    return vec4f(vm_encode_srgb(color + grain), 1.0);
}
