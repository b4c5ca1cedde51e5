set(FUZZ_LIBS quren_api_objects)
