# The grid rebuild's parallel loop helper is compiled into the test itself.
set(TEST_LIBS OpenMP::OpenMP_CXX)
