set(FUZZ_LIBS tesk)
