# The reference plane in the test is the decomposition of the whole centred matrix, written on Eigen.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
set(TEST_LIBS Eigen3::Eigen)
