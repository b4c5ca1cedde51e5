#version 430 core
// "VIS_GEOM_POINTS": a point's colour into the G-buffer (channels: see
// "system/lighting_pass.frag"). Colour sources: 0 the material colour, 3 the
// vertex colour, 4 the normal mapped to colours, 5 a checker over the texture
// coordinates, 6 the texture at unit 0; 1, 2 and unknown codes take the
// material colour. A point is lit only when the material asks for it and it
// has a normal: without one the light has no direction to fall on, and the
// colour is written unlit instead of going dark.

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
layout(location = 12) uniform uint cullBackFacing;
layout(location = 13) uniform uint colorSource;
layout(location = 14) uniform uint useMatcap;

struct CameraRecord
{
    mat4 view;
    mat4 inverseView;
};
layout(std140, binding = 1) uniform Cameras { CameraRecord cameras[16]; };
// The 28-byte material record; each bool is read as 4 bytes over its padding.
layout(std140, binding = 4) uniform Material
{
    vec3 color;
    float specular;
    float shininess;
    bool metallic;
    bool useLighting;
} material;

// Colour texture (source 6) or matcap, whichever the draw bound.
layout(binding = 0) uniform sampler2D unit0;

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec2 texCoord;
layout(location = 3) in vec3 vertexColor;

layout(location = 0) out vec4 positionAndShininess;
layout(location = 1) out vec4 normalAndSpecular;
layout(location = 2) out uvec4 colorAndLighting;
layout(location = 3) out uint label;
layout(location = 4) out float shadowMask;

vec3 Checker(vec2 at, vec3 base)
{
    ivec2 cell = ivec2(floor(at * 8.0));
    return ((cell.x + cell.y) & 1) == 0 ? base : base * 0.5;
}

void main()
{
    bool hasNormal = length(worldNormal) > 0.0;
    vec3 n = hasNormal ? normalize(worldNormal) : vec3(0.0);
    vec3 albedo = material.color;
    if (colorSource == 3u)
        albedo = vertexColor;
    else if (colorSource == 4u)
        albedo = hasNormal ? n * 0.5 + 0.5 : vec3(0.5);
    else if (colorSource == 5u)
        albedo = Checker(texCoord, material.color);
    else if (colorSource == 6u)
        albedo = texture(unit0, texCoord).rgb;

    bool lit = material.useLighting && hasNormal;
    if (useMatcap != 0u && hasNormal)
    {
        // The matcap holds the lighting already: its texel is the final colour.
        vec3 viewNormal = normalize(mat3(cameras[min(sceneIndex, 15u)].view) * n);
        albedo = texture(unit0, viewNormal.xy * 0.5 + 0.5).rgb;
        lit = false;
    }

    positionAndShininess = vec4(worldPosition, material.shininess);
    normalAndSpecular = vec4(n, material.specular);
    colorAndLighting = uvec4(uvec3(round(clamp(albedo, 0.0, 1.0) * 255.0)), lit ? min(sceneIndex, 15u) + 1u : 0u);
    label = 0u;
    shadowMask = 1.0;
}
