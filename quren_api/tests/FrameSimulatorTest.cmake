# Runs against the simulated control service, whose names are fixed; the
# Python reader of the frame blocks is the independent check.
set(TEST_LIBS quren_api_test_simulator)
set(TEST_RESOURCE_LOCK quren_api_0)
set(TEST_TIMEOUT 300)
