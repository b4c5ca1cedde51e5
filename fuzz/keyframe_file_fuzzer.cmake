set(FUZZ_LIBS orvo)
