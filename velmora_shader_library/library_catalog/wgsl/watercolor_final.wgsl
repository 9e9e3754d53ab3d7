// The paper's fibres and grain over the bled wash, with a faint ripple highlight.
@fragment
fn final_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let wash = textureSample(t_rtt_0, linearClamp, input.uv);
    let bled = textureSample(t_rtt_1, linearClamp, input.uv);
    let ripple = textureSample(t_compute_0, linearClamp, input.uv);
    let fibre = vm_noise(vec2f(input.uv.x * 6.0, input.uv.y * 220.0)) * u.paper_fiber;
    let tooth = vm_noise(input.uv * u.sys.viewportSize * 0.5) * u.paper_grain;
    var color = mix(wash.rgb, bled.rgb, select(0.85, 0.65, STYLE == 1));
    color *= 1.0 - 0.08 * fibre - 0.06 * tooth;
    color += vec3f(0.05) * clamp(ripple.z, 0.0, 1.0);
    let grain = vm_grain(input.uv, u.grain_time, u.grain_strength, u.grain_enabled);
    return vec4f(vm_encode_srgb(color + grain), 1.0);
}
