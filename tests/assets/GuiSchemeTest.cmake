set(TEST_LABELS gl)
set(TEST_SOURCES GuiHarness.cpp GlWindow.cpp)
set(TEST_LIBS PkgConfig::ORVO_CEGUI_GL3 PkgConfig::ORVO_STB glfw glbinding::glbinding OpenGL::GL)
