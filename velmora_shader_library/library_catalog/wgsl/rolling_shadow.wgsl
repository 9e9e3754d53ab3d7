// Shadows cast away from the two lights: marching towards each light, a nearer ridge that
// stands higher than the point hides the light from it.
@fragment
fn rtt_rtt_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let lights = array<vec2f, 2>(u.light_a, u.light_b);
    let here = textureSample(t_rtt_0, linearClamp, input.uv).a;
    var lit = 0.0;
    for (var l = 0; l < 2; l = l + 1) {
        let towards = lights[l] - input.uv;
        var shade = 1.0;
        for (var s = 1; s <= 12; s = s + 1) {
            let q = input.uv + towards * (f32(s) / 12.0);
            let occluder = textureSample(t_rtt_0, linearClamp, q).a - here;
            shade = min(shade, 1.0 - clamp(occluder * 3.0, 0.0, 1.0) * u.shadow_strength);
        }
        let reach = vec2f(towards.x * u.sys.aspect, towards.y);
        lit += shade * exp(-dot(reach, reach) * u.shadow_falloff);
    }
    return vec4f(vec3f(lit), 1.0);
}
