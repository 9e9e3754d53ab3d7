// Soft blobs rising and merging in a lamp: metaballs over a vertical gradient. Style 1 adds a rim
// light around the merged shapes.
@fragment
fn final_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let p = vm_centered(input.uv, u.sys.aspect);
    let t = u.blob_time;
    var field = 0.0;
    var tint = vec3f(0.0);
    let count = i32(clamp(u.blob_count, 1.0, 8.0));
    for (var i = 0; i < count; i = i + 1) {
        let fi = f32(i);
        let centre = vec2f(0.55 * u.sys.aspect * sin(t * (0.3 + 0.07 * fi) + fi * 2.1),
                           0.42 * sin(t * (0.23 + 0.05 * fi) + fi * 1.3));
        let d = length(p - centre);
        let w = u.blob_size * u.blob_size / (d * d + 0.0004);
        field += w;
        let which = fi % 3.0;
        let c = select(select(u.blob_colorC, u.blob_colorB, which < 1.5), u.blob_colorA, which < 0.5);
        tint += c * w;
    }
    let shape = smoothstep(1.0 - u.blob_softness, 1.0 + u.blob_softness, field);
    var color = mix(mix(u.lamp_top, u.lamp_bottom, input.uv.y), tint / max(field, 0.0001), shape);
    if (STYLE == 1) {
        let rim = smoothstep(0.6, 1.0, field) * (1.0 - smoothstep(1.0, 1.6, field));
        color += u.blob_glow * rim * vec3f(1.0, 0.85, 0.7);
    } else {
        color += u.blob_glow * 0.15 * field / (1.0 + field) * tint / max(field, 0.0001);
    }
    let grain = vm_grain(input.uv, u.grain_time, u.grain_strength, u.grain_enabled);
    return vec4f(vm_encode_srgb(color + grain), 1.0);
}
