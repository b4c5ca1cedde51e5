set(TEST_LIBS orvo_viewer_app kbr_testing)
