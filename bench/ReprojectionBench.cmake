# The settings codecs and the library client are internal to quren_api, so the
# benchmark links its objects; it starts the simulated control service as the
# peer process. Boost.Interprocess (header-only) is the reference transport.
if(NOT TARGET quren_bench_simulator)
  add_library(quren_bench_simulator INTERFACE)
  target_compile_definitions(quren_bench_simulator INTERFACE
    QUREN_SIM_PROGRAM="$<TARGET_FILE:qurencontrol_sim>")
  add_dependencies(quren_bench_simulator qurencontrol_sim)
endif()
set(BENCH_LIBS quren_api_objects quren_bench_simulator Boost::headers rt)
