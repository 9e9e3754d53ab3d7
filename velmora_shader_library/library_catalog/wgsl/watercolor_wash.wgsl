// Pigment washes on paper: three pigments laid in soft noisy pools over the paper colour.
@fragment
fn rtt_rtt_0(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect) * u.pigment_scale;
    let t = u.wave_time;
    let wobble = vec2f(sin(p.y * u.wave_frequency + t), cos(p.x * u.wave_frequency - t * 0.8)) * u.wave_amplitude;
    let q = p + wobble;
    let a = smoothstep(0.35, 0.65, vm_fbm(q * 1.3 + 1.0, 5));
    let b = smoothstep(0.4, 0.7, vm_fbm(q * 1.1 + 7.3, 5));
    let c = smoothstep(0.45, 0.75, vm_fbm(q * 0.9 - 3.7, 5));
    var color = u.paper_color;
    // Pigments glaze like watercolour: each layer multiplies what lies below.
    color *= mix(vec3f(1.0), u.pigment_a, a * u.pigment_density);
    color *= mix(vec3f(1.0), u.pigment_b, b * u.pigment_density);
    color *= mix(vec3f(1.0), u.pigment_c, c * u.pigment_density);
    let coverage = max(a, max(b, c));
    return vec4f(color, coverage);
}
