// The hills lit by the two lights and darkened by their shadows.
@fragment
fn final_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let hills = textureSample(t_rtt_0, linearClamp, input.uv);
    let light = textureSample(t_rtt_1, linearClamp, input.uv).r;
    let color = hills.rgb * (0.4 + 0.9 * light) + u.light_color * light * 0.12;
    return vec4f(vm_encode_srgb(color), 1.0);
}
