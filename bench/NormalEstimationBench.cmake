# Side by side with PCL's integral-image and radius-search normal estimation.
find_package(PCL 1.13 REQUIRED COMPONENTS common search kdtree features)
set(BENCH_LIBS tesk pcl_common pcl_search pcl_kdtree pcl_features)
