set(TEST_LIBS orvo_test_log)
# A reader waiting on a FIFO would hang; fail such a run early.
set(TEST_TIMEOUT 120)
