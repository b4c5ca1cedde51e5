# Beside a memcpy of the frame's maps and PCL filling an organised cloud from them.
find_package(PCL 1.13 REQUIRED COMPONENTS common)
set(BENCH_LIBS tavtools pcl_common)
