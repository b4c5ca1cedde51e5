set(FUZZ_LIBS zelm)
