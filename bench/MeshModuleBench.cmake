set(BENCH_LIBS orvo orvo_draw kbr tesk glbinding::glbinding)
