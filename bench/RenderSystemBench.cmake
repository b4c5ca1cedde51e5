set(BENCH_LIBS orvo_draw kbr glbinding::glbinding)
