#version 430 core
// "VIS_GEOM_FACES": a surface fragment into the G-buffer (channels: see
// "system/lighting_pass.frag"). Normal sources: 0 the triangle's flat normal,
// 1 the interpolated vertex normals, 2 the normal map at unit 1 in the frame
// of the tangents (attribute 4); a source without data falls back to the flat
// normal. Colour sources: 0 the material colour, 3 the vertex colour, 4 the
// normal mapped to colours, 5 a checker over the texture coordinates, 6 the
// texture at unit 0; 1, 2 and unknown codes take the material colour. A
// matcap (unit 2) replaces colour and lighting. The back of a two-sided
// surface is shaded with its normal turned towards the viewer.

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
layout(location = 12) uniform uint cullBackFacing;
layout(location = 13) uniform uint colorSource;
layout(location = 14) uniform uint normalSource;
layout(location = 15) uniform uint useMatcap;
layout(location = 16) uniform uint faceLabel;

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

layout(binding = 0) uniform sampler2D colorTexture;
layout(binding = 1) uniform sampler2D normalTexture;
layout(binding = 2) uniform sampler2D matcapTexture;

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec2 texCoord;
layout(location = 3) in vec3 vertexColor;
layout(location = 4) in vec4 worldTangent;
layout(location = 5) flat in vec3 faceNormal;
// From the geometry stage: gl_FrontFacing here would break unfilled
// (wireframe) drawing on some drivers.
layout(location = 6) flat in float frontFacing;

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

vec3 SurfaceNormal()
{
    vec3 n = faceNormal;
    if ((normalSource == 1u || normalSource == 2u) && length(worldNormal) > 0.0)
        n = normalize(worldNormal);
    if (normalSource == 2u && length(worldTangent.xyz) > 0.0 && length(n) > 0.0)
    {
        vec3 t = normalize(worldTangent.xyz - n * dot(n, worldTangent.xyz));
        vec3 bitangent = cross(n, t) * (worldTangent.w < 0.0 ? -1.0 : 1.0);
        vec3 mapped = texture(normalTexture, texCoord).xyz * 2.0 - 1.0;
        vec3 turned = mat3(t, bitangent, n) * mapped;
        if (length(turned) > 0.0)
            n = normalize(turned);
    }
    return frontFacing != 0.0 ? n : -n;
}

void main()
{
    vec3 n = SurfaceNormal();
    vec3 albedo = material.color;
    if (colorSource == 3u)
        albedo = vertexColor;
    else if (colorSource == 4u)
        albedo = n * 0.5 + 0.5;
    else if (colorSource == 5u)
        albedo = Checker(texCoord, material.color);
    else if (colorSource == 6u)
        albedo = texture(colorTexture, texCoord).rgb;

    bool lit = material.useLighting;
    if (useMatcap != 0u)
    {
        // The matcap holds the lighting already: its texel is the final colour.
        vec3 viewNormal = normalize(mat3(cameras[min(sceneIndex, 15u)].view) * n);
        albedo = texture(matcapTexture, viewNormal.xy * 0.5 + 0.5).rgb;
        lit = false;
    }

    positionAndShininess = vec4(worldPosition, material.shininess);
    normalAndSpecular = vec4(n, material.specular);
    colorAndLighting = uvec4(uvec3(round(clamp(albedo, 0.0, 1.0) * 255.0)), lit ? min(sceneIndex, 15u) + 1u : 0u);
    label = faceLabel;
    shadowMask = 1.0;
}
