# Runs against the simulated control service, whose names are fixed; writes a
# recorded frame with the scanner library's Python tool.
set(TEST_LIBS quren_api_test_simulator ipc PkgConfig::JSONCPP)
set(TEST_RESOURCE_LOCK quren_api_0)
set(TEST_TIMEOUT 300)
set(TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/quren_api/tests/data)
