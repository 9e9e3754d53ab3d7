#version 440
// The canvas under the picture and the veil over it, in one opaque pass.
layout(location = 0) in vec2 pictureAt;
layout(location = 1) in vec4 veil;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 canvas;
};
layout(binding = 1) uniform sampler2D picture;

void main()
{
    vec4 shown = texture(picture, pictureAt);
    vec3 under = shown.rgb + canvas.rgb * (1.0 - shown.a);
    fragColor = vec4(veil.rgb + under * (1.0 - veil.a), 1.0) * qt_Opacity;
}
