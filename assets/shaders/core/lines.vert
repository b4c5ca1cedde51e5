#version 430 core
// The view-area borders: positions are fractions of the window, x to the right
// and y down from the top, the way the view areas are placed.

layout(location = 0) in vec2 fraction;

void main()
{
    gl_Position = vec4(fraction.x * 2.0 - 1.0, 1.0 - fraction.y * 2.0, 0.0, 1.0);
}
