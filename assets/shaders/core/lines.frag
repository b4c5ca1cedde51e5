#version 430 core
// One colour for every border line.

layout(location = 0) uniform vec3 color;

layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = vec4(color, 1.0);
}
