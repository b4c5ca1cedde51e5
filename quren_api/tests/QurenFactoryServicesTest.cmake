# Each case runs in fresh children (quren_test_FactoryServicesChild), each in
# a name scope of its own where no service runs.
set(TEST_LIBS quren_api_test_programs)
set(TEST_TIMEOUT 300)
