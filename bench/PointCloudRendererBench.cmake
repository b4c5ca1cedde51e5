set(BENCH_LIBS orvo_draw kbr tesk glbinding::glbinding)
