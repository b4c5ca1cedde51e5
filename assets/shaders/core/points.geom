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
layout(std140, binding = 1) uniform Cameras { CameraRecord cameras[16]; };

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
    vec3 eye = cameras[min(sceneIndex, 15u)].inverseView[3].xyz;
    if (cullBackFacing != 0u && dot(worldNormalIn[0], eye - worldPositionIn[0]) < 0.0)
        return;
    gl_Position = gl_in[0].gl_Position;
    worldPosition = worldPositionIn[0];
    worldNormal = worldNormalIn[0];
    texCoord = texCoordIn[0];
    vertexColor = vertexColorIn[0];
    EmitVertex();
    EndPrimitive();
}
