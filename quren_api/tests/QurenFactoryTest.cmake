# Runs against the simulated control service.
set(TEST_LIBS quren_api_test_simulator)
# Its time goes on waiting for the service: runs beside the tests that use a core.
set(TEST_LABELS waits)
set(TEST_TIMEOUT 300)
