// A soft bloom around the strands, then tone mapping.
@fragment
fn final_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let base = textureSample(t_rtt_0, linearClamp, input.uv).rgb;
    var bloom = vec3f(0.0);
    let texel = u.bloom_radius / max(u.sys.viewportSize, vec2f(1.0));
    for (var i = 0; i < 12; i = i + 1) {
        let a = f32(i) * 0.5236;
        let r = 1.0 + f32(i % 3);
        bloom += textureSample(t_rtt_0, linearClamp, input.uv + vec2f(cos(a), sin(a)) * texel * r).rgb;
    }
    let color = base + bloom / 12.0 * u.bloom_intensity;
    return vec4f(vm_encode_srgb(color / (1.0 + color * 0.6)), 1.0);
}
