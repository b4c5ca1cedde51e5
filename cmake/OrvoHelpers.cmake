include(GenerateExportHeader)
include(CMakePackageConfigHelpers)

set(ORVO_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
set_property(GLOBAL PROPERTY ORVO_PACKAGE_DEPENDENCIES "")
set_property(GLOBAL PROPERTY ORVO_PKGCONFIG_DEPENDENCIES "")

# The warning set, in one place.
function(orvo_target_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
endfunction()

# Call it after orvo_target_warnings: its flags must follow the warning set.
function(orvo_target_sanitize target)
  if(ORVO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    # The sanitizers' checks change what GCC inlines, and its flow analysis
    # then reports members of std::function (inside std::regex) and CEGUI's
    # property setters as maybe uninitialized in the library headers
    # themselves; the same code compiles without a word in the plain build,
    # which keeps the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
  if(ORVO_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                           -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/ubsan-ignore.txt)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# orvo_add_library(<name>
#   INCLUDE_ROOT <dir>        folder whose subfolder <name>'s headers are included from
#   HEADER_DIR <dir>          folder of the public headers (installed under <dest>)
#   HEADER_DEST <path>        install path of those headers below include/
#   SOURCE_DIRS <dir>...      folders whose .cpp files build the library (not recursive)
#   [STATIC]
#   [PUBLIC_LINKS ...] [PRIVATE_LINKS ...] [PACKAGE_DEPENDENCIES ...])
#
# Sources are globbed per folder so that adding a file to a library needs no
# edit here; tests/, detail/ and data folders are never globbed.
function(orvo_add_library name)
  cmake_parse_arguments(ARG "STATIC" "INCLUDE_ROOT;HEADER_DIR;HEADER_DEST;VERSION"
                        "SOURCE_DIRS;PUBLIC_LINKS;PRIVATE_LINKS;PACKAGE_DEPENDENCIES" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${PROJECT_VERSION})
  endif()
  string(TOUPPER ${name} upper)
  string(REGEX MATCH "^[0-9]+" soversion ${ARG_VERSION})

  set(sources "")
  foreach(dir IN LISTS ARG_SOURCE_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/detail/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()

  # The version is part of every library, so a library with nothing else yet
  # still links and carries its version.
  set(version_header ${ORVO_GENERATED_INCLUDE_DIR}/${name}/${name}_version.h)
  set(version_source ${PROJECT_BINARY_DIR}/generated/${name}_version.cpp)
  set(ORVO_LIB_NAME ${name})
  set(ORVO_LIB_UPPER ${upper})
  set(ORVO_LIB_VERSION ${ARG_VERSION})
  string(REPLACE "." ";" parts ${ARG_VERSION})
  list(GET parts 0 ORVO_LIB_VERSION_MAJOR)
  list(GET parts 1 ORVO_LIB_VERSION_MINOR)
  list(GET parts 2 ORVO_LIB_VERSION_PATCH)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/version.h.in ${version_header} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/version.cpp.in ${version_source} @ONLY)

  if(ARG_STATIC)
    add_library(${name} STATIC ${sources} ${version_source})
  else()
    add_library(${name} SHARED ${sources} ${version_source})
  endif()
  add_library(Orvo::${name} ALIAS ${name})

  generate_export_header(${name}
    BASE_NAME ${name}
    EXPORT_FILE_NAME ${ORVO_GENERATED_INCLUDE_DIR}/${name}/${name}_export.h)
  if(ARG_STATIC)
    target_compile_definitions(${name} PUBLIC ${upper}_STATIC_DEFINE)
  endif()

  target_compile_features(${name} PUBLIC cxx_std_17)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${ARG_INCLUDE_ROOT}>
    $<BUILD_INTERFACE:${ORVO_GENERATED_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  # Installed, a library finds the libraries beside it (RUNPATH $ORIGIN): a
  # program's own run path is not searched for its libraries' dependencies, so
  # without this a package unpacked outside the loader's path would not start.
  set_target_properties(${name} PROPERTIES
    VERSION ${ARG_VERSION}
    SOVERSION ${soversion}
    EXPORT_NAME ${name}
    INSTALL_RPATH "$ORIGIN")
  orvo_target_warnings(${name})
  orvo_target_sanitize(${name})

  install(TARGETS ${name} EXPORT OrvoTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(ARG_HEADER_DIR)
    install(DIRECTORY ${ARG_HEADER_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${ARG_HEADER_DEST}
      FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp" PATTERN "*.inl"
      PATTERN "tests" EXCLUDE PATTERN "detail" EXCLUDE)
  endif()
  install(FILES ${ORVO_GENERATED_INCLUDE_DIR}/${name}/${name}_export.h ${version_header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${name})

  set_property(GLOBAL APPEND PROPERTY ORVO_PACKAGE_DEPENDENCIES ${ARG_PACKAGE_DEPENDENCIES})
endfunction()

# orvo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [DATA_DIR <dir>] [TIMEOUT <s>]
#               [RESOURCE_LOCK <name>...])
# One GoogleTest executable; each TEST becomes a CTest test, discovered just
# before the run so that tests needing a display are not executed at build time.
# Every CTest test runs in a process of its own, so tests that share an
# executable still cannot see each other's state.
function(orvo_add_test name)
  if(NOT ORVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DATA_DIR;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(ARG_DATA_DIR)
    target_compile_definitions(${name} PRIVATE ORVO_TEST_DATA_DIR="${ARG_DATA_DIR}")
  endif()
  target_compile_definitions(${name} PRIVATE
    ORVO_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    ORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # What every test's waits share (TestWaits.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  orvo_target_test_flags(${name})
  # Test files are compiled eight to a unit: GoogleTest's and the libraries'
  # headers were parsed once per file, most of a test file's compile time. A
  # file whose own helpers clash with another file's keeps a unit of its own
  # (TEST_OWN_UNIT, see orvo_add_tests_in_directory).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  orvo_target_warnings(${name})
  orvo_target_sanitize(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # Tests that share a named resource of the machine (the fixed names of the
  # simulated service) run one at a time under ctest -j.
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  # A test takes one of the machine's cores while it runs, unless it is
  # labelled "waits": its time goes on waiting for a service, a time-out or
  # another process, so it runs beside the others. This holds where ctest is
  # told of one "cores" slot per core (scripts/test.sh, cores.json); without
  # that, -j alone decides.
  if(NOT "waits" IN_LIST ARG_LABELS)
    list(APPEND props RESOURCE_GROUPS cores:1)
  endif()
  # The framework's native boxes wait for a click; tests with a display get
  # them in the log instead (a test that wants the real box unsets this).
  if("gl" IN_LIST ARG_LABELS)
    list(APPEND props ENVIRONMENT ORVO_MESSAGE_BOX_LOG_ONLY=1)
  endif()
  # Each program lists its tests when ctest starts: a sanitizer build on a
  # busy machine took seconds for it, near the default bound of 5 s.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
endfunction()

# Test code is compiled for checking, not for speed: code generation at -O2 with
# full debug information was most of a test file's compile time, while the
# libraries under test keep the build type's flags. Line tables stay, for
# backtraces and for the one-definition check. (Precompiled headers were tried
# and measured: loading GoogleTest's 75 MB precompiled header cost as much as
# parsing it.)
function(orvo_target_test_flags target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og -g1>)
  endif()
endfunction()

# orvo_add_benchmark(<name> SOURCES ... [LIBS ...])
function(orvo_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE ORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Optimised as the libraries are; line tables are enough for a profiler.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  endif()
  orvo_target_warnings(${name})
endfunction()

# orvo_add_fuzzer(<name> SOURCES ... [LIBS ...]); corpus in fuzz/corpus/<name>/.
# In the clang tree of scripts/fuzz.sh (ORVO_FUZZ) a libFuzzer program; in the
# main tree a plain program of the same name that reads every file of the corpus
# once, run by the test command (and by its sanitizer pass) as the CTest test
# FuzzReplay.<name>. Anything committed below the corpus folder, seeds and
# findings alike, is replayed.
function(orvo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
  if(ORVO_FUZZ)
    add_executable(${name} ${ARG_SOURCES} ${fuzz_dir}/SanitizerOptions.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                           -fsanitize-ignorelist=${fuzz_dir}/ubsan-ignore.txt)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    add_dependencies(fuzzers ${name})
  elseif(ORVO_BUILD_TESTS)
    # The replay driver is the same for every target: compiled once.
    if(NOT TARGET orvo_fuzz_replay)
      add_library(orvo_fuzz_replay OBJECT ${fuzz_dir}/SanitizerOptions.cpp ${fuzz_dir}/ReplayMain.cpp)
      target_compile_definitions(orvo_fuzz_replay PRIVATE ORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      target_compile_features(orvo_fuzz_replay PRIVATE cxx_std_17)
      orvo_target_warnings(orvo_fuzz_replay)
      orvo_target_sanitize(orvo_fuzz_replay)
    endif()
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:orvo_fuzz_replay>)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    orvo_target_test_flags(${name})
    orvo_target_warnings(${name})
    orvo_target_sanitize(${name})
    add_test(NAME FuzzReplay.${name} COMMAND ${name} ${fuzz_dir}/corpus/${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(FuzzReplay.${name} PROPERTIES LABELS fuzz TIMEOUT 600 RESOURCE_GROUPS cores:1)
  else()
    return()
  endif()
  target_compile_definitions(${name} PRIVATE ORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

function(orvo_install_package)
  get_property(deps GLOBAL PROPERTY ORVO_PACKAGE_DEPENDENCIES)
  list(REMOVE_DUPLICATES deps)
  set(ORVO_FIND_DEPENDENCIES "")
  foreach(dep IN LISTS deps)
    string(APPEND ORVO_FIND_DEPENDENCIES "find_dependency(${dep})\n")
  endforeach()
  # Dependencies known only to pkg-config: each entry is "<prefix> <module>...",
  # the imported target PkgConfig::<prefix> that the libraries link.
  get_property(pkg_deps GLOBAL PROPERTY ORVO_PKGCONFIG_DEPENDENCIES)
  if(pkg_deps)
    string(APPEND ORVO_FIND_DEPENDENCIES "find_dependency(PkgConfig)\n")
    foreach(entry IN LISTS pkg_deps)
      string(REPLACE " " ";" words "${entry}")
      list(POP_FRONT words prefix)
      list(JOIN words " " modules)
      string(APPEND ORVO_FIND_DEPENDENCIES "if(NOT TARGET PkgConfig::${prefix})\n")
      string(APPEND ORVO_FIND_DEPENDENCIES "  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${modules})\n")
      string(APPEND ORVO_FIND_DEPENDENCIES "endif()\n")
    endforeach()
  endif()
  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Orvo)
  install(EXPORT OrvoTargets NAMESPACE Orvo:: DESTINATION ${cmake_dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/templates/OrvoConfig.cmake.in
    ${PROJECT_BINARY_DIR}/OrvoConfig.cmake INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvoConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/OrvoConfig.cmake ${PROJECT_BINARY_DIR}/OrvoConfigVersion.cmake
    DESTINATION ${cmake_dir})
endfunction()

# The tests of one folder: every <Name>Test.cpp, linked to <library>. A file
# <Name>Test.cmake beside it may set TEST_LIBS, TEST_LABELS, TEST_SOURCES,
# TEST_TIMEOUT, TEST_RESOURCE_LOCK (and TEST_DATA_DIR) for that test only, so adding a test never
# means editing a list that other tests share. TEST_OWN_UNIT ON keeps the file
# (and its TEST_SOURCES) out of the unity batches, for a file whose
# file-local helpers have names that another test file also uses.
#
# Test files with the same labels and time limit share one executable, linked
# once with the union of their libraries, listed once when CTest discovers the
# tests. The CTest tests and their names stay one per TEST, each run in a
# process of its own.
function(orvo_add_tests_in_directory library)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  set(groups "")
  foreach(src IN LISTS test_sources)
    get_filename_component(stem ${src} NAME_WE)
    set(TEST_LIBS "")
    set(TEST_LABELS "")
    set(TEST_SOURCES "")
    set(TEST_TIMEOUT "")
    set(TEST_RESOURCE_LOCK "")
    set(TEST_OWN_UNIT OFF)
    set(TEST_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/data)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.cmake)
      include(${CMAKE_CURRENT_SOURCE_DIR}/${stem}.cmake)
    endif()
    if(NOT TEST_TIMEOUT)
      set(TEST_TIMEOUT 600)
    endif()
    set(labels ${TEST_LABELS})
    list(REMOVE_DUPLICATES labels)
    list(SORT labels)

    # The executable's name says what sets it apart from the folder's default one.
    set(group ${library}_tests)
    foreach(label IN LISTS labels)
      string(MAKE_C_IDENTIFIER "${label}" id)
      string(APPEND group _${id})
    endforeach()
    if(NOT TEST_TIMEOUT EQUAL 600)
      string(APPEND group _${TEST_TIMEOUT}s)
    endif()
    # A lock holds for every test of an executable, so locked files get their own.
    set(locks ${TEST_RESOURCE_LOCK})
    list(REMOVE_DUPLICATES locks)
    list(SORT locks)
    foreach(lock IN LISTS locks)
      string(MAKE_C_IDENTIFIER "${lock}" id)
      string(APPEND group _lock_${id})
    endforeach()
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(${group}_sources "")
      set(${group}_libs "")
      set(${group}_data_dirs "")
      set(${group}_labels "${labels}")
      set(${group}_timeout ${TEST_TIMEOUT})
      set(${group}_locks "${locks}")
    endif()

    # The data folder is a property of each test's own files, not of the executable.
    set(own_sources ${src})
    foreach(extra IN LISTS TEST_SOURCES)
      get_filename_component(extra ${extra} ABSOLUTE)
      if(NOT extra IN_LIST ${group}_sources)
        list(APPEND own_sources ${extra})
      endif()
    endforeach()
    if(TEST_OWN_UNIT)
      set_property(SOURCE ${src} ${TEST_SOURCES} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(TEST_DATA_DIR)
      set_property(SOURCE ${own_sources} PROPERTY ORVO_TEST_DATA_DIR ${TEST_DATA_DIR})
      list(APPEND ${group}_data_dirs ${TEST_DATA_DIR})
    endif()
    list(APPEND ${group}_sources ${own_sources})
    list(APPEND ${group}_libs ${TEST_LIBS})
  endforeach()

  foreach(group IN LISTS groups)
    list(REMOVE_DUPLICATES ${group}_libs)
    # One data folder for the whole executable is a definition of the target,
    # which keeps its files in a unity build; a per-file definition would not.
    list(REMOVE_DUPLICATES ${group}_data_dirs)
    list(LENGTH ${group}_data_dirs data_count)
    set(data_dir "")
    if(data_count EQUAL 1)
      set(data_dir ${${group}_data_dirs})
    else()
      foreach(src IN LISTS ${group}_sources)
        get_property(dir SOURCE ${src} PROPERTY ORVO_TEST_DATA_DIR)
        if(dir)
          set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS ORVO_TEST_DATA_DIR="${dir}")
        endif()
      endforeach()
    endif()
    orvo_add_test(${group}
      SOURCES ${${group}_sources}
      DATA_DIR ${data_dir}
      LIBS ${library} ${${group}_libs}
      LABELS ${${group}_labels}
      TIMEOUT ${${group}_timeout}
      RESOURCE_LOCK ${${group}_locks})
    if(NOT TARGET ${group})
      continue()
    endif()
    target_include_directories(${group} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    # Sharing an executable must not let one file's helper replace another's.
    list(LENGTH ${group}_sources count)
    if(count GREATER 1)
      file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${group}.objects
        CONTENT "$<JOIN:$<TARGET_OBJECTS:${group}>,\n>\n")
      add_test(NAME OneDefinition.${group}
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-test-odr.sh
          ${CMAKE_CURRENT_BINARY_DIR}/${group}.objects ${CMAKE_CURRENT_SOURCE_DIR})
      set_tests_properties(OneDefinition.${group} PROPERTIES TIMEOUT 600 RESOURCE_GROUPS cores:1)
    endif()
  endforeach()
endfunction()
