# Each case runs in a fresh child program (quren_test_FactoryChild).
set(TEST_LIBS quren_api_test_programs)
set(TEST_TIMEOUT 300)
