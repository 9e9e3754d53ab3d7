#version 440

// Drawn with a blend that multiplies what lies below by the alpha written here; an item made
// partly transparent clears less.
layout(location = 0) in float keep;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

void main()
{
    fragColor = vec4(0.0, 0.0, 0.0, 1.0 - qt_Opacity * (1.0 - keep));
}
