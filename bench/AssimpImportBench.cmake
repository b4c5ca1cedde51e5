# Assimp's bare ReadFile is the peer; its headers stay inside this benchmark.
find_package(assimp REQUIRED)
set(BENCH_LIBS tesk assimp::assimp)
