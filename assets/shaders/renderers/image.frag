#version 430 core
// "VIS_IMAGE": the texture's colour, channels switched off set to 0, then
// optionally c * multiplier + offset per channel; unlit into the G-buffer
// (2D items are never lit). Output channels: see "system/lighting_pass.frag".

layout(location = 0) in vec2 texCoord;

layout(location = 12) uniform uvec2 resolution;
layout(location = 15) uniform ivec4 channels;
layout(location = 16) uniform vec4 colorOffsets;
layout(location = 17) uniform vec4 colorMultipliers;
layout(location = 18) uniform uint colorTransformation;

layout(binding = 0) uniform sampler2D image;

layout(location = 0) out vec4 positionAndShininess;
layout(location = 1) out vec4 normalAndSpecular;
layout(location = 2) out uvec4 colorAndLighting;
layout(location = 3) out uint label;
layout(location = 4) out float shadowMask;

void main()
{
    // Textures made elsewhere keep GL's default repeat wrapping; held half a
    // texel inside, the edges never blend in the opposite edge's colour.
    vec2 inside = 0.5 / vec2(max(resolution, uvec2(1u)));
    vec4 c = texture(image, clamp(texCoord, inside, 1.0 - inside)) * vec4(notEqual(channels, ivec4(0)));
    if (colorTransformation != 0u)
        c = c * colorMultipliers + colorOffsets;
    positionAndShininess = vec4(0.0);
    normalAndSpecular = vec4(0.0);
    // a = 0: the lighting pass passes the colour on unchanged.
    colorAndLighting = uvec4(uvec3(round(clamp(c.rgb, 0.0, 1.0) * 255.0)), 0u);
    label = 0u;
    shadowMask = 1.0;
}
