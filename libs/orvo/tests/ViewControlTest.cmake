set(TEST_LIBS kbr_testing orvo_assets glbinding::glbinding)
set(TEST_LABELS gl)
