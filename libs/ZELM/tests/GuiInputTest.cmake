set(TEST_LIBS zelm_testing kbr_testing glfw glbinding::glbinding)
set(TEST_LABELS gl)
