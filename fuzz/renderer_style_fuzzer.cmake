set(FUZZ_LIBS orvo_draw)
