// The native surface's uniform block: its first 144 bytes are the aurora's own block
// (AuroraPaydayNativeUniforms), then the scene graph's matrix and opacity.
layout(std140, binding = 0) uniform buf {
    vec2 resolution;
    float time;
    float aspect;
    vec4 slot0;
    vec4 slot1;
    vec4 slot2;
    vec4 slot3;
    vec4 slot4;
    float balance;
    float reserved0;
    vec2 center;
    float height;
    float intensity;
    float rayDensity;
    float seed;
    float waviness;
    // 1 for the five OKLCh colours of a custom palette, 0 for three linear colours (an unsigned
    // 32-bit number on the C++ side; read as a signed one, which older GLSL versions have).
    int usesPalette;
    vec2 reserved1;
    mat4 qt_Matrix;
    float qt_Opacity;
};
