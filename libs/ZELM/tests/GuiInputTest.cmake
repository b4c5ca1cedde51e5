set(TEST_LIBS zelm_testing kbr_testing glfw)
set(TEST_LABELS gl)
