#version 430 core
// Vertex stage of "VIS_GEOM_POINTS" and of "VIS_GEOM_NORMALS". The two
// programs type locations 12 and 13 differently (flags here, a length and a
// colour for the normals), so this stage declares none of 12 to 15 and leaves
// every decision to the stages after it.

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal; // (0, 0, 0) when the array has none
layout(location = 2) in vec2 uv;
layout(location = 3) in vec3 color;

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
// Instanced copies: each vertex goes through matInstance, then its copy's
// matrix from binding 0, then the model matrix.
layout(location = 7) uniform uint instanced;
layout(location = 8) uniform mat4 matInstance;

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
struct LightRecord
{
    mat4 lightMatrix;
    vec4 position;
    vec3 color;
    float ambient;
    float cameraSpace;
    bool castsShadow;
};

// 65536 bytes, the smallest uniform block size GL guarantees; draws index it
// only below their instance count.
layout(std140, binding = 0) uniform Copies { mat4 copies[1024]; };
layout(std140, binding = 1) uniform Cameras { CameraRecord cameras[16]; };
layout(std140, binding = 2) uniform Scenes { SceneRecord scenes[16]; };
layout(std140, binding = 3) uniform Lights { LightRecord lights[16]; };

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec2 texCoord;
layout(location = 3) out vec3 vertexColor;

// The inverse transpose up to a positive factor, which keeps normals
// perpendicular under non-uniform scale: the cofactor matrix, turned round
// for a mirroring transform. Far cheaper per vertex than inverse().
mat3 NormalMatrix(mat3 m)
{
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    return dot(m[0], cofactor[0]) < 0.0 ? -cofactor : cofactor;
}

void main()
{
    mat4 toWorld = matModel;
    if (instanced != 0u)
        toWorld = matModel * copies[gl_InstanceID] * matInstance;
    vec4 world = toWorld * vec4(position, 1.0);
    uint s = min(sceneIndex, 15u);
    worldPosition = world.xyz;
    worldNormal = length(normal) > 0.0 ? NormalMatrix(mat3(toWorld)) * normal : vec3(0.0);
    texCoord = uv;
    vertexColor = color;
    if (shadowPass != 0u)
    {
        uint l = scenes[s].lights.x;
        gl_Position = (l < 16u ? lights[l].lightMatrix : mat4(1.0)) * world;
    }
    else
        gl_Position = scenes[s].projection * cameras[s].view * world;
}
