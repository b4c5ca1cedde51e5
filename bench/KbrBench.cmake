set(BENCH_LIBS kbr glbinding::glbinding)
