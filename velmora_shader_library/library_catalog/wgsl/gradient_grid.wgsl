// A flowing four-colour gradient seen through a grid of cells: square cells (style 0), diamonds
// (style 1) or round dots (style 2), with film grain.
@fragment
fn final_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect);
    let t = u.grad_time;
    let warp = vec2f(vm_fbm(p * u.grad_scale + vec2f(t * 0.11, -t * 0.07), 4),
                     vm_fbm(p * u.grad_scale + vec2f(-t * 0.05, t * 0.09) + 5.2, 4));
    let q = input.uv + (warp - 0.5) * u.grad_warp;
    let top = mix(u.grad_colorA, u.grad_colorB, smoothstep(0.0, 1.0, q.x));
    let bottom = mix(u.grad_colorC, u.grad_colorD, smoothstep(0.0, 1.0, q.x));
    var color = mix(top, bottom, smoothstep(0.0, 1.0, q.y + 0.15 * sin(t * 0.3 + q.x * 3.0)));

    let cell = p * u.grid_cells;
    var edge = 0.0;
    if (STYLE == 0) {
        let f = abs(fract(cell) - 0.5);
        edge = max(f.x, f.y);
    } else if (STYLE == 1) {
        let f = abs(fract(cell + vec2f(0.5 * floor(cell.y), 0.0)) - 0.5);
        edge = f.x + f.y;
    } else {
        edge = length(fract(cell) - 0.5) * 1.2;
    }
    let line = smoothstep(0.5 - u.grid_lineWidth, 0.5, edge);
    color = mix(color, u.grid_lineColor, line * u.grid_lineOpacity);
    color *= 1.0 - u.grid_vignette * dot(p, p);
    let grain = vm_grain(input.uv, u.grain_time, u.grain_strength, u.grain_enabled);
    return vec4f(vm_encode_srgb(color + grain), 1.0);
}
