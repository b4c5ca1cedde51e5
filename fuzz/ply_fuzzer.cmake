set(FUZZ_LIBS ply)
