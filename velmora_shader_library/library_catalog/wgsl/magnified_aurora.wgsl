// Aurora curtains: vertical bands of colour rippling with the effect's clock.
@fragment
fn rtt_rtt_0(input: VmLibraryVertex) -> @location(0) vec4f {
    let t = u.mag_time * 0.01;
    let p = vm_centered(input.uv, u.sys.aspect);
    var color = u.aurora_sky;
    for (var i = 0; i < 3; i = i + 1) {
        let fi = f32(i);
        let x = p.x * (1.2 + fi * 0.4) + vm_fbm(vec2f(p.x * 1.5 + fi, t + fi * 3.0), 3) * 1.5;
        let curtain = pow(0.5 + 0.5 * sin(x * 3.0 + t * (2.0 + fi)), 6.0);
        let fall = smoothstep(0.6, -0.2, p.y + 0.2 * sin(x + t));
        let c = select(select(u.aurora_c, u.aurora_b, i == 1), u.aurora_a, i == 0);
        color += c * curtain * fall * 0.6;
    }
    return vec4f(color, 1.0);
}
