// Luminous strands streaming across the frame, each a sine ribbon whose colour drifts along the
// four-colour palette.
fn palette(x: f32) -> vec3f {
    let f = fract(x) * 4.0;
    let w = smoothstep(0.0, 1.0, fract(f));
    // The four colours around the loop, chosen without indexing a local array.
    let start = select(select(select(u.strand_c3, u.strand_c2, f < 3.0), u.strand_c1, f < 2.0), u.strand_c0, f < 1.0);
    let to = select(select(select(u.strand_c0, u.strand_c3, f < 3.0), u.strand_c2, f < 2.0), u.strand_c1, f < 1.0);
    return mix(start, to, w);
}

@fragment
fn rtt_rtt_0(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect);
    var color = u.strand_background;
    let count = i32(clamp(u.strand_count, 1.0, 24.0));
    for (var i = 0; i < count; i = i + 1) {
        let fi = f32(i);
        let phase = fi * 1.7 + u.strand_time * (1.0 + 0.13 * fi);
        let y = (fi / f32(count) - 0.5) * u.strand_spread
                + 0.12 * sin(p.x * (2.0 + u.strand_curl * fi * 0.1) + phase)
                + 0.05 * sin(p.x * 5.3 - phase * 1.3);
        let d = abs(p.y - y);
        let glow = u.strand_thickness / (d + u.strand_thickness * 0.5);
        color += palette(fi / f32(count) + u.strand_color_time * 0.1 + p.x * 0.1) * glow * 0.06;
    }
    return vec4f(color, 1.0);
}
