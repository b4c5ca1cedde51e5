# Runs against the simulated control service, whose names are fixed.
set(TEST_LIBS quren_api_test_simulator)
set(TEST_RESOURCE_LOCK quren_api_0)
set(TEST_TIMEOUT 300)
