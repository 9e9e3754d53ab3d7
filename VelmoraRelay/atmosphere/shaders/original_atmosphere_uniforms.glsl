// The signal bloom and prism drift scene's block (AtmosphereRendererSurface): the frame in
// points, the background gradient, up to seven shapes, then the scene graph's matrix and opacity.
layout(std140, binding = 0) uniform buf {
    vec2 resolution;
    float endOpacity;
    float radial;
    vec4 base;
    float shapeCount;
    float reserved0;
    float reserved1;
    float reserved2;
    vec4 geometry[7];
    vec4 shape[7];
    vec4 first[7];
    vec4 second[7];
    mat4 qt_Matrix;
    float qt_Opacity;
};
