set(BENCH_LIBS zelm kbr glbinding::glbinding orvo_assets)
