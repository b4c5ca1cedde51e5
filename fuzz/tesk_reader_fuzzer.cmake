# Every object read also goes through the PCL conversion, whose clouds the
# target holds itself.
find_package(PCL 1.13 REQUIRED COMPONENTS common)
set(FUZZ_LIBS tesk pcl_common)
# The usual libFuzzer convention: the library may trade limits that only
# matter for real data (the scan grid cap) for fuzzing speed in this tree.
# Never in the main tree, whose tesk is the one that is installed.
if(ORVO_FUZZ)
  target_compile_definitions(tesk PRIVATE FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
endif()
