# The reference filter in the test is written directly on Eigen's fixed-size types.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
set(TEST_LIBS Eigen3::Eigen)
