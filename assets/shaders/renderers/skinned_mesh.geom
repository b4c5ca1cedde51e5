#version 430 core
// "VIS_SKINNED_MESH_B<count>", faces: adds each triangle's flat normal.

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

layout(location = 0) in vec3 worldPositionIn[];
layout(location = 1) in vec3 worldNormalIn[];

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;

void main()
{
    vec3 a = worldPositionIn[0], b = worldPositionIn[1], c = worldPositionIn[2];
    vec3 n = cross(b - a, c - a);
    n = length(n) > 0.0 ? normalize(n) : vec3(0.0);
    for (int i = 0; i < 3; ++i)
    {
        gl_Position = gl_in[i].gl_Position;
        worldPosition = worldPositionIn[i];
        worldNormal = length(worldNormalIn[i]) > 0.0 ? worldNormalIn[i] : n;
        EmitVertex();
    }
    EndPrimitive();
}
