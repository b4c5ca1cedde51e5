#version 430 core
// "VIS_GRAPH": the curve and the grid in one colour each, unlit into the
// G-buffer (2D items are never lit). Output channels: see
// "system/lighting_pass.frag".

layout(location = 14) uniform vec3 color;

layout(location = 0) out vec4 positionAndShininess;
layout(location = 1) out vec4 normalAndSpecular;
layout(location = 2) out uvec4 colorAndLighting;
layout(location = 3) out uint label;
layout(location = 4) out float shadowMask;

void main()
{
    positionAndShininess = vec4(0.0);
    normalAndSpecular = vec4(0.0);
    // a = 0: the lighting pass passes the colour on unchanged.
    colorAndLighting = uvec4(uvec3(round(clamp(color, 0.0, 1.0) * 255.0)), 0u);
    label = 0u;
    shadowMask = 1.0;
}
