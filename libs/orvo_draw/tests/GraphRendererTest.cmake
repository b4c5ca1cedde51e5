set(TEST_LIBS kbr_testing glbinding::glbinding)
set(TEST_LABELS gl)
