// The clouds lit from within by four orbiting lights and by lightning, with the particle rain.
@fragment
fn rtt_rtt_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let clouds = textureSample(t_rtt_0, linearClamp, input.uv);
    let glow = textureSample(t_compute_0, linearClamp, input.uv);
    let p = vm_centered(input.uv, u.sys.aspect);
    let lights = array<vec2f, 4>(u.orbit_a.xy, u.orbit_a.zw, u.orbit_b.xy, u.orbit_b.zw);
    var light = 0.0;
    for (var i = 0; i < 4; i = i + 1) {
        let d = p - lights[i] * vec2f(0.5 * u.sys.aspect, 0.4);
        light += 0.012 / (dot(d, d) + 0.01);
    }
    let flash = glow.y * (0.6 + 0.4 * sin(input.uv.x * 20.0 + glow.z * 30.0));
    var color = clouds.rgb * (0.55 + 0.6 * light * clouds.a) + u.sky_lightning * flash * clouds.a;
    color += u.particle_color * clamp(glow.x, 0.0, 2.0) * u.particle_glow;
    return vec4f(color, 1.0);
}
