#version 440
#extension GL_GOOGLE_include_directive : require
layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 texCoord;

#include "original_atmosphere_uniforms.glsl"

void main()
{
    texCoord = qt_MultiTexCoord0;
    gl_Position = qt_Matrix * qt_Vertex;
}
