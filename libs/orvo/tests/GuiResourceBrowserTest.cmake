set(TEST_LIBS kbr_testing orvo_assets)
set(TEST_LABELS gl)
