// Shadows cast away from the two lights, marched over the hills' heights.
@fragment
fn rtt_rtt_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let lights = array<vec2f, 2>(u.light_a, u.light_b);
    var lit = 0.0;
    for (var l = 0; l < 2; l = l + 1) {
        let towards = lights[l] - input.uv;
        var shade = 1.0;
        for (var s = 1; s <= 12; s = s + 1) {
            let q = input.uv + towards * (f32(s) / 12.0) * 0.5;
            let h = textureSample(t_rtt_0, linearClamp, q).a;
            shade = min(shade, 1.0 - h * u.shadow_strength * (1.0 - f32(s) / 13.0));
        }
        lit += shade * exp(-dot(towards, towards) * u.shadow_falloff);
    }
    return vec4f(vec3f(lit * 0.5), 1.0);
}
