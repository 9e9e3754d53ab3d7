// One woven strand of foil: a long quad laid diagonally across the view, drifting along its
// length; alternate strands run the other way, so that together they weave.
attribute vec2 a_corner;
attribute float a_strand;
uniform float u_time;
uniform float u_strands;
uniform vec2 u_resolution;
varying vec2 v_uv;
varying float v_strand;

void main() {
    float direction = mod(a_strand, 2.0) < 1.0 ? 1.0 : -1.0;
    float offset = (a_strand + 0.5) / u_strands * 2.6 - 1.3;
    float width = 0.05 + 0.03 * sin(a_strand * 1.7);
    float drift = sin(u_time * 0.3 + a_strand) * 0.08;
    vec2 along = normalize(vec2(1.0, 0.55 * direction));
    vec2 across = vec2(-along.y, along.x);
    vec2 p = along * (a_corner.x * 1.6) + across * (offset + drift + a_corner.y * width);
    p.x *= u_resolution.y / max(u_resolution.x, 1.0) * 1.6;
    v_uv = vec2(a_corner.x * 0.5 + 0.5 + u_time * 0.02 * direction, a_corner.y * 0.5 + 0.5);
    v_strand = a_strand;
    gl_Position = vec4(p, 0.0, 1.0);
}
