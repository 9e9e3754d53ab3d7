// Rolling hills of light in layers, swaying with the wave clock; two pointer-led lights.
@fragment
fn rtt_rtt_0(input: VmLibraryVertex) -> @location(0) vec4f {
    let t = u.wave_time;
    var color = mix(u.hills_sky_top, u.hills_sky_bottom, input.uv.y);
    var height = 0.0;
    for (var i = 0; i < 5; i = i + 1) {
        let fi = f32(i);
        let ridge = 0.35 + fi * 0.12 + 0.06 * sin(input.uv.x * (3.0 + fi) + t * u.wave_amplitude * (0.5 + fi * 0.2))
                    + 0.03 * vm_fbm(vec2f(input.uv.x * 4.0 + fi * 7.0, t * 0.1), 3);
        let land = step(ridge, input.uv.y);
        color = mix(color, mix(u.hills_near, u.hills_far, fi / 4.0) * (0.6 + 0.1 * fi), land);
        height = mix(height, 0.2 + 0.2 * fi, land);
    }
    return vec4f(color, height);
}
