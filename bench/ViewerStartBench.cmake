set(BENCH_LIBS orvo_viewer_base tesk kbr_testing)
