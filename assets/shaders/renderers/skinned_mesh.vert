#version 430 core
// "VIS_SKINNED_MESH_B<count>": a mesh deformed by up to four bones per vertex
// (ids at attribute 5, weights at 6) whose posed transforms lie at uniform
// binding 5. "@BONECOUNT@" is replaced by the skeleton's bone count; a
// skeleton without bones still gets one slot, as GLSL has no empty arrays,
// and no array exceeds the 65536 bytes a uniform block is guaranteed.

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 5) in ivec4 boneIds;
layout(location = 6) in vec4 boneWeights;

layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;

const int BONE_COUNT = @BONECOUNT@;
const int BONE_SLOTS = BONE_COUNT < 1 ? 1 : (BONE_COUNT > 1024 ? 1024 : BONE_COUNT);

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
layout(std140, binding = 5) uniform Bones { mat4 bones[BONE_SLOTS]; };

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;

void main()
{
    mat4 skin = mat4(0.0);
    float total = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        // Ids outside the skeleton are ignored rather than read past the block.
        if (boneIds[i] >= 0 && boneIds[i] < BONE_COUNT && boneWeights[i] > 0.0)
        {
            skin += boneWeights[i] * bones[min(boneIds[i], BONE_SLOTS - 1)];
            total += boneWeights[i];
        }
    }
    skin = total > 0.0 ? skin / total : mat4(1.0);
    vec4 world = matModel * skin * vec4(position, 1.0);
    worldPosition = world.xyz;
    worldNormal = mat3(matModel * skin) * normal;
    uint s = min(sceneIndex, 15u);
    gl_Position = scenes[s].projection * cameras[s].view * world;
}
