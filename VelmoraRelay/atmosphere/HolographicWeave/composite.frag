// The foil behind everything, darkened towards the edges so that the page's content reads on it.
uniform vec2 u_resolution;
varying vec2 v_uv;

void main() {
    float aspect = u_resolution.x / max(u_resolution.y, 1.0);
    vec3 colour = foilColour(v_uv, aspect, u_time);
    vec2 centred = v_uv - vec2(0.5, 0.45);
    float vignette = smoothstep(0.95, 0.2, length(centred * vec2(aspect * 0.8, 1.0)));
    // Mostly the dark ground the page sits on, with the foil showing through where the light falls.
    vec3 ground = vec3(0.035, 0.043, 0.043);
    gl_FragColor = vec4(mix(ground, colour * 0.8, mix(0.18, 0.62, vignette)), 1.0);
}
