set(TEST_LIBS kbr_testing orvo_assets orvo_test_log)
set(TEST_LABELS gl)
