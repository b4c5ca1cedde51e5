set(TEST_LIBS orvo_assets)
