# PCL's covariance plane fit is the peer; its headers stay inside this benchmark.
find_package(PCL 1.13 REQUIRED COMPONENTS common features)
set(BENCH_LIBS shapemath pcl_common pcl_features)
