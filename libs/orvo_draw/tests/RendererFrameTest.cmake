set(TEST_LIBS kbr_testing)
set(TEST_LABELS gl)
