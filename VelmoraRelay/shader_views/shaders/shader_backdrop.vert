#version 440
// The shader background's picture with the page's backdrop: a strip of rows down the item, each
// carrying the veil's premultiplied colour at its height.
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 veilColor;
layout(location = 0) out vec2 pictureAt;
layout(location = 1) out vec4 veil;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 canvas;
};
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    pictureAt = texCoord;
    veil = veilColor;
    gl_Position = qt_Matrix * position;
}
