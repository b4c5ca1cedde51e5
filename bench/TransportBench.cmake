# The connector is internal to quren_api, so the benchmark links its objects.
# Boost.Interprocess (header-only) is the peer.
set(BENCH_LIBS quren_api_objects Boost::headers rt)
