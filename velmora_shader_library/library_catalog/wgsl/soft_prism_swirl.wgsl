// A slow swirl of the prism's base colours.
@fragment
fn rtt_rtt_0(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect);
    let r = length(p);
    let angle = atan2(p.y, p.x) + u.swirl_strength * exp(-r * 2.5) * sin(u.swirl_time * 0.5) + u.swirl_time * 0.1;
    let q = vec2f(cos(angle), sin(angle)) * r;
    let n = vm_fbm(q * 2.2 + vec2f(u.swirl_time * 0.05, 0.0), 4);
    let color = mix(mix(u.prism_base_a, u.prism_base_b, n), u.prism_base_c, smoothstep(0.2, 0.9, r + 0.3 * n));
    return vec4f(color, 1.0);
}
