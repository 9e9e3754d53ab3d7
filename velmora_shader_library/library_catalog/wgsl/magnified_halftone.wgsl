// A halftone dot screen: dot size follows the soft picture's brightness, denser inside the mark.
@fragment
fn rtt_rtt_3(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect);
    let sdf = textureSample(t_media_1, linearClamp, p / u.glass_scale + 0.5).r;
    let sharp = textureSample(t_rtt_1, linearClamp, input.uv);
    let soft = textureSample(t_rtt_2, linearClamp, input.uv).rgb;
    let cells = u.halftone_cells * select(1.0, 1.6, sdf < 0.0);
    let cell = fract(input.uv * vec2f(cells * u.sys.aspect, cells)) - 0.5;
    let tone = dot(soft, vec3f(0.3, 0.59, 0.11));
    let dot_radius = sqrt(clamp(tone, 0.0, 1.0)) * 0.55;
    let ink = 1.0 - smoothstep(dot_radius - 0.06, dot_radius + 0.06, length(cell));
    return vec4f(mix(sharp.rgb * 0.35, soft * 1.3, ink), 1.0);
}
