set(BENCH_LIBS tesk)
