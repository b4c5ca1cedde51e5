#version 430 core
#extension GL_ARB_shader_texture_image_samples : require
// "AVG_MSAA": the mean of the lit samples of each pixel. The loop is bounded
// by the samples the texture really has as well as by the method's count:
// samples that do not exist read as zeros and would darken the picture, and
// a driver that grants more samples than asked must not smooth method 0. With
// one sample the source is a plain 2D texture, copied pixel for pixel.

layout(location = 0) in vec2 texCoord;

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
layout(location = 12) uniform uvec2 sourceSize;

#if _SHADER_SAMPLES_ > 1
layout(binding = 0) uniform sampler2DMS source;
#else
layout(binding = 0) uniform sampler2D source;
#endif

layout(location = 0) out vec4 outColor;

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
#if _SHADER_SAMPLES_ > 1
    int count = max(1, min(textureSamples(source), _SHADER_SAMPLES_));
    vec3 sum = vec3(0.0);
    for (int i = 0; i < count; ++i)
        sum += texelFetch(source, pixel, i).rgb;
    outColor = vec4(sum / float(count), 1.0);
#else
    outColor = vec4(texelFetch(source, pixel, 0).rgb, 1.0);
#endif
}
