# Runs against the simulated control service; writes a
# recorded frame with the scanner library's Python tool.
set(TEST_LIBS quren_api_test_simulator ipc PkgConfig::JSONCPP)
# Its time goes on waiting for the service: runs beside the tests that use a core.
set(TEST_LABELS waits)
set(TEST_TIMEOUT 300)
set(TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/quren_api/tests/data)
