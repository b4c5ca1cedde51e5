#version 430 core
#extension GL_ARB_shader_texture_image_samples : require
// "VIS_DEFERRED": lights the G-buffer in one full-screen pass over the whole
// frame, once per sample (gl_SampleID makes the pass run per sample). With one
// sample the G-buffer holds plain 2D textures and the pass runs once per pixel.
//
// The G-buffer channel contract, which every program drawing into the
// G-buffer follows (outputs in attachment order):
//   0 vec4  positionAndShininess: world position (xyz), shininess (w, the
//           specular exponent; below 1 counts as 1)
//   1 vec4  normalAndSpecular: world normal (xyz, need not be unit), specular
//           strength (w, 0 for none)
//   2 uvec4 colorAndLighting: colour bytes (rgb); a = 0 unlit, the colour is
//           passed on unchanged; a = scene index + 1 lit with that scene's
//           lights (the scene-data record's up to four indices, 0xFFFFFFFF
//           ending the list) and its camera record's inverse view (the eye)
//   3 uint  label: the drawing's own identification, not read here
//   4 float shadowMask: 1 lit, 0 shadowed; scales the direct light of lights
//           that cast shadows while shadowing is on (shadow mode not 0)
// The background is cleared to (r, g, b, 0): unlit.
//
// Lights (binding 3): position w = 0 is the direction the light travels, w = 1
// a point; cameraSpace 1 means given in the camera's space, so it follows the
// camera. Each light adds ambient x colour and the diffuse and specular terms.

layout(location = 0) in vec2 texCoord;

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
layout(location = 12) uniform uvec2 sourceSize;

struct CameraRecord
{
    mat4 view;
    mat4 inverseView;
};
struct SceneRecord
{
    mat4 projection;
    mat4 inverseProjection;
    uint index;
    uvec4 lights;
    ivec2 viewport;
};
struct LightRecord
{
    mat4 lightMatrix;
    vec4 position;
    vec3 color;
    float ambient;
    float cameraSpace;
    bool castsShadow;
};

layout(std140, binding = 1) uniform Cameras { CameraRecord cameras[16]; };
layout(std140, binding = 2) uniform Scenes { SceneRecord scenes[16]; };
layout(std140, binding = 3) uniform Lights { LightRecord lights[16]; };

#if _SHADER_SAMPLES_ > 1
layout(binding = 0) uniform sampler2DMS positionAndShininess;
layout(binding = 1) uniform sampler2DMS normalAndSpecular;
layout(binding = 2) uniform usampler2DMS colorAndLighting;
layout(binding = 3) uniform usampler2DMS label;
layout(binding = 4) uniform sampler2DMS shadowMask;
#else
layout(binding = 0) uniform sampler2D positionAndShininess;
layout(binding = 1) uniform sampler2D normalAndSpecular;
layout(binding = 2) uniform usampler2D colorAndLighting;
layout(binding = 3) uniform usampler2D label;
layout(binding = 4) uniform sampler2D shadowMask;
#endif

layout(location = 0) out vec4 outColor;

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
#if _SHADER_SAMPLES_ > 1
    // Samples beyond the method's count or the texture's own are never read.
    int count = max(1, min(textureSamples(colorAndLighting), _SHADER_SAMPLES_));
    int sampleIndex = min(gl_SampleID, count - 1);
#else
    // texelFetch's last argument is then the level: the only one.
    int sampleIndex = 0;
#endif

    uvec4 colorBytes = texelFetch(colorAndLighting, pixel, sampleIndex);
    vec3 albedo = vec3(colorBytes.rgb) / 255.0;
    if (colorBytes.a == 0u || colorBytes.a > 16u)
    {
        outColor = vec4(albedo, 1.0);
        return;
    }
    uint s = colorBytes.a - 1u;
    vec4 ps = texelFetch(positionAndShininess, pixel, sampleIndex);
    vec4 ns = texelFetch(normalAndSpecular, pixel, sampleIndex);
    float mask = texelFetch(shadowMask, pixel, sampleIndex).r;
    vec3 position = ps.xyz;
    vec3 normal = length(ns.xyz) > 0.0 ? normalize(ns.xyz) : vec3(0.0);
    mat4 cameraToWorld = cameras[s].inverseView;
    vec3 eye = cameraToWorld[3].xyz;
    vec3 toEye = length(eye - position) > 0.0 ? normalize(eye - position) : vec3(0.0);

    vec3 lit = vec3(0.0);
    for (int i = 0; i < 4; ++i)
    {
        uint l = scenes[s].lights[i];
        if (l >= 16u)
            break;
        LightRecord light = lights[l];
        vec4 where = light.position;
        if (light.cameraSpace != 0.0)
            where = cameraToWorld * where;
        vec3 toLight = where.w == 0.0 ? -where.xyz : where.xyz - position;
        toLight = length(toLight) > 0.0 ? normalize(toLight) : vec3(0.0);
        float diffuse = max(dot(normal, toLight), 0.0);
        float specular = 0.0;
        if (diffuse > 0.0 && ns.w > 0.0)
        {
            vec3 halfway = normalize(toLight + toEye);
            specular = ns.w * pow(max(dot(normal, halfway), 0.0), max(ps.w, 1.0));
        }
        float direct = (shadowMode != 0u && light.castsShadow) ? mask : 1.0;
        lit += light.color * (light.ambient * albedo + direct * (diffuse * albedo + vec3(specular)));
    }
    outColor = vec4(clamp(lit, 0.0, 1.0), 1.0);
}
