#version 430 core
// "VIS_GRAPH": vertices in data coordinates placed in the plot rectangle
// (viewport pixels, origin top left, y downward), with y growing upward
// inside the rectangle.

layout(location = 0) in vec2 dataPoint;

// Pass uniforms every program of the render system declares.
layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
// Minimum x, maximum x, minimum y, maximum y of the data.
layout(location = 12) uniform vec4 dataRange;
// Left, top, width, height of the plot rectangle.
layout(location = 13) uniform ivec4 plotRect;
// 0 the curve, 1 vertical grid lines, 2 horizontal grid lines.
layout(location = 15) uniform uint part;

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

layout(std140, binding = 1) uniform Cameras { CameraRecord cameras[16]; };
layout(std140, binding = 2) uniform Scenes { SceneRecord scenes[16]; };

// An axis without extent has no scale: its values sit in the middle.
float Place(float value, float minimum, float maximum)
{
    float range = maximum - minimum;
    if (!(range > 0.0) || isinf(range))
        return 0.5;
    return (value - minimum) / range;
}

void main()
{
    vec2 t = vec2(Place(dataPoint.x, dataRange.x, dataRange.y), Place(dataPoint.y, dataRange.z, dataRange.w));
    // Grid lines run from the axis at 0, which may lie outside the data; they
    // stay inside the plot so that they never cross the labels.
    if (part == 1u)
        t.y = clamp(t.y, 0.0, 1.0);
    else if (part == 2u)
        t.x = clamp(t.x, 0.0, 1.0);
    vec2 pixel = vec2(float(plotRect.x) + t.x * float(plotRect.z),
                      float(plotRect.y + plotRect.w) - t.y * float(plotRect.w));
    uint s = min(sceneIndex, 15u);
    gl_Position = scenes[s].projection * cameras[s].view * vec4(pixel, 0.0, 1.0);
}
