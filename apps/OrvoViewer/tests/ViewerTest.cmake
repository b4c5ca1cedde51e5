set(TEST_LIBS orvo_viewer_app kbr_testing orvo_assets glbinding::glbinding)
set(TEST_LABELS gl)
