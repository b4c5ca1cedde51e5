#version 430 core
// Unlit colour into the G-buffer. Also the fragment stage of
// "VIS_GEOM_NORMALS", whose geometry stage gives its own meaning to location
// 12; so this stage declares none of the simple program's locations 12 to 14
// and takes the colour from the stage before it (input location 0, vec3).
// Output channels: see "system/lighting_pass.frag".

layout(location = 0) in vec3 vertexColor;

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
    colorAndLighting = uvec4(uvec3(round(clamp(vertexColor, 0.0, 1.0) * 255.0)), 0u);
    label = 0u;
    shadowMask = 1.0;
}
