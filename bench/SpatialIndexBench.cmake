# Side by side with PCL's octree and nanoflann's k-d tree (header only).
find_package(PCL 1.13 REQUIRED COMPONENTS common octree)
set(BENCH_LIBS tesk pcl_common pcl_octree)
