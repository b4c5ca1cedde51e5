set(FUZZ_LIBS orvo_viewer_base)
