// Two soft blobs of light drifting over the swirl.
@fragment
fn rtt_rtt_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let base = textureSample(t_rtt_0, linearClamp, input.uv).rgb;
    let p = vm_centered(input.uv, u.sys.aspect);
    let t = u.blob_time;
    let a = vec2f(0.35 * sin(t * 0.4), 0.2 * cos(t * 0.3));
    let b = vec2f(-0.3 * cos(t * 0.35), -0.18 * sin(t * 0.45));
    let light = exp(-dot(p - a, p - a) / (u.blob_size * u.blob_size)) + exp(-dot(p - b, p - b) / (u.blob_size * u.blob_size));
    return vec4f(base + u.blob_color * light * u.blob_intensity, 1.0);
}
