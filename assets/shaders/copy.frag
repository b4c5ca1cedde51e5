#version 430 core
// Copies the GUI texture (unit 0) onto the window; blending is the caller's.
layout(location = 0) in vec2 texCoord;
layout(binding = 0) uniform sampler2D guiTexture;
layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = texture(guiTexture, texCoord);
}
