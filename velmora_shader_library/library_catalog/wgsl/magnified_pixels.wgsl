// Pixels magnified: a grid of square pixels holding the halftone, with the glass mark's outline.
@fragment
fn final_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let cells = vec2f(u.pixel_cells * u.sys.aspect, u.pixel_cells);
    let centre = (floor(input.uv * cells) + 0.5) / cells;
    let inside_cell = abs(fract(input.uv * cells) - 0.5);
    let gap = step(max(inside_cell.x, inside_cell.y), 0.5 - u.pixel_gap);
    let halftone = textureSample(t_rtt_3, linearClamp, centre).rgb;
    let soft = textureSample(t_rtt_2, linearClamp, input.uv).rgb;
    let glass = textureSample(t_rtt_1, linearClamp, input.uv);
    let p = vm_centered(input.uv, u.sys.aspect);
    let sdf = textureSample(t_media_1, linearClamp, p / u.glass_scale + 0.5).r;
    let outline = exp(-abs(sdf) * 300.0);
    var color = mix(soft * 0.3, halftone, gap) + glass.rgb * glass.a * 0.15 + outline * u.aurora_a;
    return vec4f(vm_encode_srgb(color), 1.0);
}
