set(BENCH_LIBS orvo kbr glfw glbinding::glbinding orvo_assets)
