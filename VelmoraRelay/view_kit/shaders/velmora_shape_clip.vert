#version 440

// The clip's mesh: a position and, in the colour's alpha, the share of what lies below to keep.
layout(location = 0) in vec4 vertexCoord;
layout(location = 1) in vec4 vertexColor;

layout(location = 0) out float keep;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    keep = vertexColor.a;
    gl_Position = qt_Matrix * vertexCoord;
}
