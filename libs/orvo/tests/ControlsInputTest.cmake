set(TEST_LIBS zelm_testing kbr_testing)
set(TEST_LABELS gl)
