# Each case runs in fresh children (quren_test_FactoryServicesChild), each in
# a name scope of its own where no service runs.
set(TEST_LIBS quren_api_test_programs)
# Its time goes on waiting for the service: runs beside the tests that use a core.
set(TEST_LABELS waits)
set(TEST_TIMEOUT 300)
