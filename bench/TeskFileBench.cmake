# PCL's binary PCD writer and reader are the peer; its headers stay inside this benchmark.
find_package(PCL 1.13 REQUIRED COMPONENTS common io)
set(BENCH_LIBS tesk pcl_common pcl_io)
