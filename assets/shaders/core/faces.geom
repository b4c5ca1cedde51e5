#version 430 core
// "VIS_GEOM_FACES": adds each triangle's flat normal (counter-clockwise
// winding is the front) and drops triangles that face away from the eye while
// back faces are culled.

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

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
layout(location = 4) in vec4 worldTangentIn[];

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec2 texCoord;
layout(location = 3) out vec3 vertexColor;
layout(location = 4) out vec4 worldTangent;
layout(location = 5) flat out vec3 faceNormal;
// 1 when the eye sees the front (counter-clockwise) side, else 0.
layout(location = 6) flat out float frontFacing;

void main()
{
    vec3 a = worldPositionIn[0], b = worldPositionIn[1], c = worldPositionIn[2];
    vec3 n = cross(b - a, c - a);
    n = length(n) > 0.0 ? normalize(n) : vec3(0.0);
    bool front = dot(n, TowardsViewer(a)) >= 0.0;
    if (cullBackFacing != 0u && shadowPass == 0u && !front)
        return;
    for (int i = 0; i < 3; ++i)
    {
        gl_Position = gl_in[i].gl_Position;
        worldPosition = worldPositionIn[i];
        worldNormal = worldNormalIn[i];
        texCoord = texCoordIn[i];
        vertexColor = vertexColorIn[i];
        worldTangent = worldTangentIn[i];
        faceNormal = n;
        frontFacing = front ? 1.0 : 0.0;
        EmitVertex();
    }
    EndPrimitive();
}
