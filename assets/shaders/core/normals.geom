#version 430 core
// "VIS_GEOM_NORMALS": turns each point into a line from the point along its
// world normal, normalLength long, in one colour. A point without a normal
// gives no line.

layout(points) in;
layout(line_strip, max_vertices = 2) out;

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
layout(location = 12) uniform float normalLength;
layout(location = 13) uniform vec3 normalColor;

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

layout(location = 0) in vec3 worldPositionIn[];
layout(location = 1) in vec3 worldNormalIn[];
layout(location = 2) in vec2 texCoordIn[];
layout(location = 3) in vec3 vertexColorIn[];

// Read by "core/simple.frag".
layout(location = 0) out vec3 vertexColor;

void main()
{
    vec3 n = worldNormalIn[0];
    if (length(n) == 0.0 || shadowPass != 0u)
        return;
    uint s = min(sceneIndex, 15u);
    mat4 viewProjection = scenes[s].projection * cameras[s].view;
    vec3 from = worldPositionIn[0];
    vec3 to = from + normalize(n) * normalLength;
    gl_Position = viewProjection * vec4(from, 1.0);
    vertexColor = normalColor;
    EmitVertex();
    gl_Position = viewProjection * vec4(to, 1.0);
    vertexColor = normalColor;
    EmitVertex();
    EndPrimitive();
}
