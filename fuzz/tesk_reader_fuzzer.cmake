set(FUZZ_LIBS tesk)
# The usual libFuzzer convention: the library may trade limits that only
# matter for real data (the scan grid cap) for fuzzing speed in this tree.
target_compile_definitions(tesk PRIVATE FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
