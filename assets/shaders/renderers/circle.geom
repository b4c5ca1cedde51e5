#version 430 core
// "ORVODRAW_CIRCLE_SHADER": the square around each circle, in viewport pixels
// taken to clip space by the pass's camera and projection (identity camera,
// projection in viewport pixels); the fragment stage cuts the disc out of it.

layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

layout(location = 6) uniform uint sceneIndex;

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

layout(location = 0) in float circleRadius[];
layout(location = 1) in vec3 circleColor[];

// Position inside the square in units of the radius.
layout(location = 0) out vec2 local;
layout(location = 1) out vec3 discColor;

void main()
{
    uint s = min(sceneIndex, 15u);
    vec2 centre = gl_in[0].gl_Position.xy;
    float r = circleRadius[0];
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i)
    {
        gl_Position = scenes[s].projection * cameras[s].view * vec4(centre + corners[i] * r, 0.0, 1.0);
        local = corners[i];
        discColor = circleColor[0];
        EmitVertex();
    }
    EndPrimitive();
}
