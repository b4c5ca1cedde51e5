#version 430 core
// "VIS_SIMPLE_COLOR": unlit lines and faces in one colour per vertex or one
// colour for the whole draw (axes, ground grid, renderers' simple drawing),
// in the 3D passes (scene camera and projection) and the 2D passes (identity
// camera, projection in viewport pixels) alike.

layout(location = 0) in vec3 position; // two-float positions arrive with z = 0
layout(location = 1) in vec3 color;

// Pass uniforms every program of the render system declares.
layout(location = 0) uniform uint shadowPass;
layout(location = 1) uniform uint shadowMode;
layout(location = 2) uniform mat4 matModel;
layout(location = 6) uniform uint sceneIndex;
// Instanced copies: matInstance first (the transform every copy shares),
// then each copy's matrix from binding 0.
layout(location = 7) uniform uint instanced;
layout(location = 8) uniform mat4 matInstance;
// 0: colour from the vertices, 1: uniformColor.
layout(location = 12) uniform int colorMode;
layout(location = 13) uniform vec3 uniformColor;
// Pulls a wireframe in front of its own faces (0 otherwise).
layout(location = 14) uniform float depthOffset;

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

layout(location = 0) out vec3 vertexColor;

void main()
{
    vec4 local = vec4(position, 1.0);
    if (instanced != 0u)
        local = copies[gl_InstanceID] * matInstance * local;
    vec4 world = matModel * local;
    uint s = min(sceneIndex, 15u);
    if (shadowPass != 0u)
    {
        // Seen from the scene's first light.
        uint l = scenes[s].lights.x;
        gl_Position = (l < 16u ? lights[l].lightMatrix : mat4(1.0)) * world;
    }
    else
        gl_Position = scenes[s].projection * cameras[s].view * world;
    gl_Position.z -= depthOffset * gl_Position.w;
    vertexColor = colorMode == 1 ? uniformColor : color;
}
