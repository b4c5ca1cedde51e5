set(TEST_LIBS orvo_test_log)
