#version 430 core
// The full-window quad of every full-screen pass: drawn as GL_TRIANGLE_FAN,
// first 0, count 4, with no vertex attributes (an empty vertex array bound).
// The corners come from the vertex index in fan order.
//
// Output shared by all fragment shaders of these passes: texCoord at location
// 0, running 0..1 across the window with (0,0) at the bottom left. That is
// the order of GL texture rows (row 0 at the bottom), so a frame buffer's
// colour texture comes out upright.
layout(location = 0) out vec2 texCoord;

void main()
{
    const vec2 corners[4] = vec2[4](vec2(0.0, 0.0), vec2(1.0, 0.0),
                                    vec2(1.0, 1.0), vec2(0.0, 1.0));
    texCoord = corners[gl_VertexID & 3];
    gl_Position = vec4(texCoord * 2.0 - 1.0, 0.0, 1.0);
}
