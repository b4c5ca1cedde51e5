#version 430 core
// "VIS_IMAGE": the image quad in the 2D pass. Its corners are the image's
// corners under the image-to-viewport-pixel transform (origin top left, y
// downward), taken to clip space by the pass's camera and projection (identity
// camera, projection in viewport pixels). Textures hold pictures bottom row
// first, so image row 0 (the top of the quad) samples the last texture row.

layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
layout(location = 12) uniform uvec2 resolution;
layout(location = 13) uniform mat4 imageToViewport;
layout(location = 14) uniform uvec2 mirror;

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

layout(location = 0) out vec2 texCoord;

void main()
{
    uint s = min(sceneIndex, 15u);
    vec2 size = vec2(resolution);
    const vec2 corners[4] = vec2[4](vec2(0.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i)
    {
        vec2 c = corners[i];
        vec4 pixel = imageToViewport * vec4(c * size, 0.0, 1.0);
        gl_Position = scenes[s].projection * cameras[s].view * pixel;
        vec2 t = vec2(c.x, 1.0 - c.y);
        if (mirror.x != 0u)
            t.x = 1.0 - t.x;
        if (mirror.y != 0u)
            t.y = 1.0 - t.y;
        texCoord = t;
        EmitVertex();
    }
    EndPrimitive();
}
