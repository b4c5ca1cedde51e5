# The failed-close case runs in a child program under a file size limit.
set(TEST_LIBS quren_api_test_programs)
