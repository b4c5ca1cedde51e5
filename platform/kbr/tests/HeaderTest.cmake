set(TEST_LIBS kbr_testing)
