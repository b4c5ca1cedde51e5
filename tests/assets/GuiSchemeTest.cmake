set(TEST_LABELS gl)
set(TEST_SOURCES GuiHarness.cpp GlWindow.cpp)
set(TEST_LIBS PkgConfig::ORVO_CEGUI_GL3 PkgConfig::ORVO_STB glfw glbinding::glbinding OpenGL::GL)
# Keeps helpers of its own whose names other test files also use: compiled alone, not in a unity batch.
set(TEST_OWN_UNIT ON)
