// Storm clouds: two layers of noise advected along a curling flow field.
@fragment
fn rtt_rtt_0(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect) * u.flow_scale;
    let t = u.flow_time;
    let e = u.flow_evolution;
    let curl = vec2f(vm_fbm(p + vec2f(0.0, e * 0.05), 4), vm_fbm(p + vec2f(e * 0.05, 3.3), 4)) - 0.5;
    let q = p + curl * u.flow_strength + vec2f(t * 0.02, 0.0);
    let dense = smoothstep(0.35, 0.8, vm_fbm(q * 1.5, 6));
    let wisps = smoothstep(0.5, 0.9, vm_fbm(q * 3.1 - vec2f(t * 0.03, 0.0), 5));
    let sky = mix(u.sky_top, u.sky_bottom, input.uv.y);
    let color = mix(sky, u.sky_cloud, clamp(dense * 0.85 + wisps * 0.3, 0.0, 1.0));
    return vec4f(color, dense);
}
