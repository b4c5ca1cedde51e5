# spdlog is the peer; only this benchmark sees it.
find_package(spdlog REQUIRED)
set(BENCH_LIBS orvo kbr orvo_assets spdlog::spdlog)
