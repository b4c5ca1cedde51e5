set(TEST_LIBS zelm_testing)
