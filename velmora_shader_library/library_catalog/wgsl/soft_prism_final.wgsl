// The beacon mark as a prism: inside the mask the picture splits into its colours along a sine
// band, outside it stays soft; the mask's edge glows.
@fragment
fn final_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect);
    let mask_uv = p / u.mask_scale + 0.5;
    let sdf = textureSample(t_media_0, linearClamp, mask_uv).r;
    let inside = 1.0 - smoothstep(-u.mask_softness, u.mask_softness, sdf);
    let ripple = textureSample(t_compute_0, linearClamp, input.uv).xy;
    let band = sin(input.uv.x * u.sine_frequency + u.sine_time) * u.sine_amplitude;
    let split = vec2f(0.004 + abs(band) * 0.01, 0.0) + ripple * 0.02;
    let prism = vec3f(textureSample(t_rtt_2, linearClamp, input.uv + split).r,
                      textureSample(t_rtt_2, linearClamp, input.uv).g,
                      textureSample(t_rtt_2, linearClamp, input.uv - split).b);
    let soft = mix(textureSample(t_rtt_0, linearClamp, input.uv).rgb, textureSample(t_rtt_1, linearClamp, input.uv).rgb, 0.5);
    let edge = exp(-abs(sdf) * 90.0) * u.mask_glow;
    // Inside the mark the colours separate into a spectrum running along the sine band.
    let hue = fract(input.uv.x * 0.8 + band * 0.15 + sdf * 4.0);
    let spectrum = 0.5 + 0.5 * cos(6.28318 * (hue + vec3f(0.0, 0.33, 0.67)));
    let inner = mix(prism, prism * spectrum * 1.4, 0.65);
    let color = mix(soft * 0.85, inner, inside) + edge * u.prism_base_c * 0.5;
    return vec4f(vm_encode_srgb(color), 1.0);
}
