// The field with its bloom added.
@fragment
fn rtt_rtt_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let base = textureSample(t_rtt_0, linearClamp, input.uv).rgb;
    let bloom = textureSample(t_compute_0, linearClamp, input.uv).rgb;
    return vec4f(base + bloom * u.bloom_intensity, 1.0);
}
