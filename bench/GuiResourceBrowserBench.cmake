set(BENCH_LIBS orvo zelm kbr orvo_assets)
