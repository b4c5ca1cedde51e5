#version 430 core
// The points variant of the skinned mesh program: each vertex as a point.

layout(points) in;
layout(points, max_vertices = 1) out;

layout(location = 0) in vec3 worldPositionIn[];
layout(location = 1) in vec3 worldNormalIn[];

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;

void main()
{
    gl_Position = gl_in[0].gl_Position;
    worldPosition = worldPositionIn[0];
    worldNormal = worldNormalIn[0];
    EmitVertex();
    EndPrimitive();
}
