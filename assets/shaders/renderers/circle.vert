#version 430 core
// "ORVODRAW_CIRCLE_SHADER": one point per circle, centre and radius in
// viewport pixels (origin top left, y downward); the geometry stage builds the disc.

layout(location = 0) in vec2 centre;
layout(location = 1) in float radius;
layout(location = 2) in vec3 color;

// Pass uniforms every program of the render system declares.
layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;

layout(location = 0) out float circleRadius;
layout(location = 1) out vec3 circleColor;

void main()
{
    gl_Position = vec4(centre, 0.0, 1.0);
    circleRadius = radius;
    circleColor = color;
}
