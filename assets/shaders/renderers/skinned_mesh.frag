#version 430 core
// "VIS_SKINNED_MESH_B<count>": the material colour, lit, into the G-buffer
// (channels: see "system/lighting_pass.frag").

layout(location = 6) uniform uint sceneIndex;

layout(std140, binding = 4) uniform Material
{
    vec3 color;
    float specular;
    float shininess;
    bool metallic;
    bool useLighting;
} material;

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;

layout(location = 0) out vec4 positionAndShininess;
layout(location = 1) out vec4 normalAndSpecular;
layout(location = 2) out uvec4 colorAndLighting;
layout(location = 3) out uint label;
layout(location = 4) out float shadowMask;

void main()
{
    vec3 n = length(worldNormal) > 0.0 ? normalize(worldNormal) : vec3(0.0);
    positionAndShininess = vec4(worldPosition, material.shininess);
    normalAndSpecular = vec4(n, material.specular);
    colorAndLighting = uvec4(uvec3(round(clamp(material.color, 0.0, 1.0) * 255.0)),
                             material.useLighting ? min(sceneIndex, 15u) + 1u : 0u);
    label = 0u;
    shadowMask = 1.0;
}
