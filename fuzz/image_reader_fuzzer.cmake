set(FUZZ_LIBS kitbase)
