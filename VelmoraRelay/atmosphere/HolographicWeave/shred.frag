// A strand's foil: the palette read along its length, soft at its edges, brighter at its crest.
uniform vec2 u_resolution;
varying vec2 v_uv;
varying float v_strand;

void main() {
    float aspect = u_resolution.x / max(u_resolution.y, 1.0);
    float edge = smoothstep(0.0, 0.35, v_uv.y) * smoothstep(1.0, 0.65, v_uv.y);
    vec3 colour = foilColour(vec2(fract(v_uv.x + v_strand * 0.13), v_uv.y), aspect, u_time * 1.2 + v_strand);
    float crest = pow(1.0 - abs(v_uv.y - 0.5) * 2.0, 3.0);
    gl_FragColor = vec4(colour + crest * 0.12, edge * 0.3);
}
