set(BENCH_LIBS quren_api_objects qurencontrol_sim_program Boost::headers rt)
