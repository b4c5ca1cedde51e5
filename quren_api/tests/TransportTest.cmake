# Starts the transport peer program and the Python peer as other processes.
set(TEST_LIBS quren_api_test_programs)
set(TEST_TIMEOUT 300)
