# spdlog is the peer; only this benchmark sees it. The trace is internal to
# quren_api, so the benchmark links its object target.
find_package(spdlog REQUIRED)
set(BENCH_LIBS quren_api_objects spdlog::spdlog)
