set(FUZZ_LIBS qurencontrol_sim_core)
