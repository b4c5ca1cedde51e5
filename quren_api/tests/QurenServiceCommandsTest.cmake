# Runs against the simulated control service, whose names are fixed. The raw
# command entry is also called from a C file.
set(TEST_LIBS quren_api_test_simulator)
set(TEST_RESOURCE_LOCK quren_api_0)
set(TEST_TIMEOUT 300)
set(TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandEntryCaller.c)
