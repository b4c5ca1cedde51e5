# The frame export is public API: the benchmark links the shared library, as
# a client does. Open3D's writer (python3-open3d) is the peer.
set(BENCH_LIBS quren_api)
