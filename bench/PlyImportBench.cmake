# PCL's PLY reader is the native peer; its headers stay inside this benchmark.
find_package(PCL QUIET COMPONENTS common io)
set(BENCH_LIBS tesk pcl_io pcl_common)
