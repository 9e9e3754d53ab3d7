// Tone mapping of the bloomed field.
@fragment
fn final_1(input: VmLibraryVertex) -> @location(0) vec4f {
    let color = textureSample(t_rtt_1, linearClamp, input.uv).rgb * u.toxic_exposure;
    return vec4f(vm_encode_srgb(color / (1.0 + color)), 1.0);
}
