// The pointer's ripples and a travelling wave bend the picture.
@fragment
fn rtt_rtt_2(input: VmLibraryVertex) -> @location(0) vec4f {
    let ripple = textureSample(t_compute_0, linearClamp, input.uv).xy;
    let wave = vec2f(sin(input.uv.y * u.wave_frequency + u.wave_time), cos(input.uv.x * u.wave_frequency * 0.7 - u.wave_time)) * u.wave_amplitude;
    let uv = input.uv + wave + ripple * u.mask_ripple;
    let swirl = textureSample(t_rtt_0, linearClamp, uv).rgb;
    let lit = textureSample(t_rtt_1, linearClamp, uv).rgb;
    return vec4f(mix(swirl, lit, 0.8), 1.0);
}
