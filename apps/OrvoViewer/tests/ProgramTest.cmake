set(TEST_LIBS kbr_testing tesk)
set(TEST_LABELS gl)
