# Starts the transport peer program and the Python peer as other processes.
set(TEST_LIBS quren_api_test_programs)
set(TEST_TIMEOUT 300)
# Keeps helpers of its own whose names other test files also use: compiled alone, not in a unity batch.
set(TEST_OWN_UNIT ON)
