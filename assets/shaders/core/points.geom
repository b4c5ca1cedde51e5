#version 430 core
// "VIS_GEOM_POINTS": passes each point on, dropping those whose normal faces
// away from the eye while back-facing points are culled. Points without a
// normal are never culled.

layout(points) in;
layout(points, max_vertices = 1) out;

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
layout(location = 12) uniform uint cullBackFacing;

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

// From a world point towards the viewer: towards the eye in a perspective
// projection, along the camera's backward axis in an orthographic one.
vec3 TowardsViewer(vec3 point)
{
    uint s = min(sceneIndex, 15u);
    mat4 toWorld = cameras[s].inverseView;
    return scenes[s].projection[3][3] == 1.0 ? toWorld[2].xyz : toWorld[3].xyz - point;
}

layout(location = 0) in vec3 worldPositionIn[];
layout(location = 1) in vec3 worldNormalIn[];
layout(location = 2) in vec2 texCoordIn[];
layout(location = 3) in vec3 vertexColorIn[];

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec2 texCoord;
layout(location = 3) out vec3 vertexColor;

void main()
{
    if (cullBackFacing != 0u && dot(worldNormalIn[0], TowardsViewer(worldPositionIn[0])) < 0.0)
        return;
    gl_Position = gl_in[0].gl_Position;
    worldPosition = worldPositionIn[0];
    worldNormal = worldNormalIn[0];
    texCoord = texCoordIn[0];
    vertexColor = vertexColorIn[0];
    EmitVertex();
    EndPrimitive();
}
