# spdlog is the peer; only this benchmark sees it. The writer is internal to
# quren_api, so the benchmark links the library's objects.
find_package(spdlog REQUIRED)
set(BENCH_LIBS quren_api_objects spdlog::spdlog)
