#version 430 core
// "VIS_IMAGE": one point per draw, no vertex inputs; the geometry stage
// builds the image quad from the uniforms.

// Pass uniforms every program of the render system declares.
layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;

void main()
{
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
