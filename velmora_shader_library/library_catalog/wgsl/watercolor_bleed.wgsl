// Wet edges: the wash bleeds outward along the paper, pushed by the lattice the pointer stirs.
// Style 0 granulates the pigment in the paper's grain; style 1 leaves salt blooms.
@fragment
fn rtt_rtt_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let push = textureSample(t_compute_0, linearClamp, input.uv).xy * u.ripple_strength;
    let uv = input.uv + push;
    let texel = 1.0 / max(u.sys.viewportSize, vec2f(1.0));
    let centre = textureSample(t_rtt_0, linearClamp, uv);
    var sum = vec4f(0.0);
    for (var i = 0; i < 8; i = i + 1) {
        let angle = f32(i) * 0.785398;
        let offset = vec2f(cos(angle), sin(angle)) * texel * u.pigment_bleed * 6.0;
        sum += textureSample(t_rtt_0, linearClamp, uv + offset);
    }
    let blurred = sum / 8.0;
    let edge = clamp(abs(centre.a - blurred.a) * 4.0, 0.0, 1.0);
    var color = mix(centre.rgb, blurred.rgb, 0.5) * (1.0 - 0.35 * edge);
    if (STYLE == 0) {
        let grain = vm_noise(input.uv * u.sys.viewportSize * 0.35);
        color *= 1.0 - 0.12 * grain * centre.a;
    } else {
        let salt = smoothstep(0.82, 0.95, vm_noise(input.uv * 38.0));
        color = mix(color, u.paper_color, salt * centre.a * 0.5);
    }
    return vec4f(color, centre.a);
}
