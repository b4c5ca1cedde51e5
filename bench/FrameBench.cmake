# The frame receipt is internal to quren_api, so the benchmark links its
# objects; the frames come from the simulator's own publishing code, and
# Boost.Interprocess (header-only) is the peer.
# The device-level road runs against the simulator program itself.
set(BENCH_LIBS quren_api_objects qurencontrol_sim_core qurencontrol_sim_program Boost::headers rt)
