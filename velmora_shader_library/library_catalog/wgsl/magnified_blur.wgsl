// A soft copy of the glass picture for the halftone's tones.
@fragment
fn rtt_rtt_2(input: VmLibraryVertex) -> @location(0) vec4f {
    let texel = u.halftone_blur / max(u.sys.viewportSize, vec2f(1.0));
    var sum = vec4f(0.0);
    for (var y = -2; y <= 2; y = y + 1) {
        for (var x = -2; x <= 2; x = x + 1) {
            sum += textureSample(t_rtt_1, linearClamp, input.uv + vec2f(f32(x), f32(y)) * texel);
        }
    }
    return sum / 25.0;
}
