# The frame receipt is internal to quren_api, so the benchmark links its
# objects; the frames come from the simulator's own publishing code, and
# Boost.Interprocess (header-only) is the peer.
set(BENCH_LIBS quren_api_objects qurencontrol_sim_core Boost::headers rt)
