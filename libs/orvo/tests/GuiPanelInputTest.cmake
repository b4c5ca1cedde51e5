set(TEST_LIBS zelm_testing kbr_testing glbinding::glbinding)
set(TEST_LABELS gl)
