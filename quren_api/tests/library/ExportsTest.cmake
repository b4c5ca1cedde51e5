# The compiler and the library's own include folders, for the check that the
# public header stands alone.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/ExportsTestPaths.cpp CONTENT
"extern const char* const kCompiler;
extern const char* const kIncludeFlags;
extern const char* const kSourceDir;
const char* const kCompiler = \"${CMAKE_CXX_COMPILER}\";
const char* const kIncludeFlags = \"-I${PROJECT_SOURCE_DIR} -I${ORVO_GENERATED_INCLUDE_DIR}\";
const char* const kSourceDir = \"${PROJECT_SOURCE_DIR}\";
")
set(TEST_SOURCES ${CMAKE_CURRENT_BINARY_DIR}/ExportsTestPaths.cpp)
set(TEST_LIBS dl)
