// A toxic glow: a swirl and a blob of acid colours stirred by a flow field.
@fragment
fn rtt_rtt_0(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect);
    let r = length(p);
    let angle = atan2(p.y, p.x) + u.swirl_strength * exp(-r * 3.0) + u.swirl_time * 0.2;
    let swirled = vec2f(cos(angle), sin(angle)) * r;
    let flow = vec2f(vm_fbm(swirled * u.flow_scale + vec2f(u.flow_time * 0.1, u.flow_evolution), 4),
                     vm_fbm(swirled * u.flow_scale + vec2f(5.1, u.flow_time * 0.08), 4)) - 0.5;
    let q = swirled + flow * u.flow_strength;
    let blob_at = vec2f(0.25 * sin(u.blob_time * 0.6), 0.15 * cos(u.blob_time * 0.4));
    let blob = exp(-dot(q - blob_at, q - blob_at) / (u.blob_size * u.blob_size));
    let n = vm_fbm(q * 3.0, 5);
    var color = mix(u.toxic_dark, u.toxic_mid, smoothstep(0.3, 0.7, n));
    color = mix(color, u.toxic_hot, blob * 0.9);
    return vec4f(color, 1.0);
}
