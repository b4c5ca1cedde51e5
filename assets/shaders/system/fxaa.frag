#version 430 core
// "VIS_FXAA": fast approximate anti-aliasing of the averaged image (the
// compact form of FXAA: luma of the four diagonal neighbours gives the edge
// direction, two and four taps along it are blended, and the wider blend is
// dropped when it leaves the local luma range). Flat areas come out unchanged.

layout(location = 0) in vec2 texCoord;

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
layout(location = 12) uniform uvec2 sourceSize;

layout(binding = 0) uniform sampler2D source;

layout(location = 0) out vec4 outColor;

const float REDUCE_MIN = 1.0 / 128.0;
const float REDUCE_MUL = 1.0 / 8.0;
const float SPAN_MAX = 8.0;

float Luma(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

void main()
{
    vec2 texel = 1.0 / vec2(max(sourceSize, uvec2(1u)));
    vec2 uv = gl_FragCoord.xy * texel;
    vec3 rgbNW = texture(source, uv + vec2(-1.0, -1.0) * texel).rgb;
    vec3 rgbNE = texture(source, uv + vec2(1.0, -1.0) * texel).rgb;
    vec3 rgbSW = texture(source, uv + vec2(-1.0, 1.0) * texel).rgb;
    vec3 rgbSE = texture(source, uv + vec2(1.0, 1.0) * texel).rgb;
    vec3 rgbM = texture(source, uv).rgb;
    float lumaNW = Luma(rgbNW);
    float lumaNE = Luma(rgbNE);
    float lumaSW = Luma(rgbSW);
    float lumaSE = Luma(rgbSE);
    float lumaM = Luma(rgbM);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));

    vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float dirReduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * (0.25 * REDUCE_MUL), REDUCE_MIN);
    float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + dirReduce);
    dir = clamp(dir * rcpDirMin, vec2(-SPAN_MAX), vec2(SPAN_MAX)) * texel;

    vec3 rgbA = 0.5 * (texture(source, uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                       texture(source, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(source, uv + dir * -0.5).rgb + texture(source, uv + dir * 0.5).rgb);
    float lumaB = Luma(rgbB);
    vec3 result = (lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB;
    // Where nothing changes around the pixel it keeps its exact value.
    outColor = vec4(lumaMax - lumaMin < 1.0 / 255.0 ? rgbM : result, 1.0);
}
