// The beacon mark as a pane of glass over the aurora: refraction follows the mask's distance field.
@fragment
fn rtt_rtt_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect);
    let mask_uv = p / u.glass_scale + 0.5;
    let texel = 1.0 / 512.0;
    let sdf = textureSample(t_media_0, linearClamp, mask_uv).r;
    let gx = textureSample(t_media_0, linearClamp, mask_uv + vec2f(texel, 0.0)).r - sdf;
    let gy = textureSample(t_media_0, linearClamp, mask_uv + vec2f(0.0, texel)).r - sdf;
    let inside = 1.0 - smoothstep(-0.004, 0.004, sdf);
    let bend = vec2f(gx, gy) * 512.0 * u.glass_refraction * inside;
    let color = textureSample(t_rtt_0, linearClamp, input.uv + bend).rgb;
    return vec4f(color * (1.0 + 0.25 * inside), inside);
}
