set(TEST_LABELS gl)
set(TEST_SOURCES GlWindow.cpp)
set(TEST_LIBS PkgConfig::ORVO_STB glfw glbinding::glbinding OpenGL::GL)
