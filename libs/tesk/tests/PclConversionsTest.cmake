# The tests build and read PCL clouds themselves.
find_package(PCL 1.13 REQUIRED COMPONENTS common)
set(TEST_LIBS pcl_common)
