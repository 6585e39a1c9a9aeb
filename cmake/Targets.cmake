# Helpers that give every folder's library, test and benchmark the same shape.

# orvanta_compile_in_batches(<target> <sources>...)
# The target's files compile in batches of eight, each batch one compiler run (a unity
# build): most of a file's compile time goes to the headers it shares with its neighbours
# (GoogleTest's and the platform's in a test program took two thirds of it). The files of
# ORVANTA_FILES_ALONE compile alone.
include(${CMAKE_CURRENT_LIST_DIR}/FilesAlone.cmake)
function(orvanta_compile_in_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    if(path IN_LIST ORVANTA_FILES_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# orvanta_library(<name> SOURCES ... [PUBLIC libs...] [PRIVATE libs...])
# One static library per source folder; includes are rooted at the project
# ("base/Logging.h") and at the build tree for generated headers.
function(orvanta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # The test builds (sanitised, threaded) are the ones CI makes from nothing; the optimised
  # build compiles each file alone, so a file that leans on a neighbour's includes still
  # fails there.
  if(ORVANTA_SANITIZE OR ORVANTA_TSAN)
    orvanta_compile_in_batches(${name} ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# orvanta_cache_precompiled(<target>): the compiler's cache serves a target that makes or
# loads a precompiled header only when told that the header's macros and time stamps may
# be left out of what it compares; it compiles every such file anew otherwise.
function(orvanta_cache_precompiled target)
  if(CCACHE_PROGRAM)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
                 ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  endif()
endfunction()

# orvanta_test_uses_precompiled(<target>): the test program's files load the precompiled
# GoogleTest headers of test_main. Every test program compiles with the same options, so
# the one header serves them all.
function(orvanta_test_uses_precompiled target)
  target_precompile_headers(${target} REUSE_FROM test_main)
  orvanta_cache_precompiled(${target})
endfunction()

# orvanta_test(<name> SOURCES ... [LIBS ...] [GL] [ENVIRONMENT VAR=value ...] [COST seconds])
# One GoogleTest executable per source folder. Tests find their checked-in data through
# ORVANTA_TEST_DATA_DIR (the test folder) and the bundle through ORVANTA_BUNDLE_DIR. GL
# suites run on Mesa's software rasteriser as a real ES 2.0 context; under ASan the
# driver is preloaded so its allocations stay visible to LSan. COST is about how long a
# shard takes under a full run: on a clean clone ctest has no timings of its own yet and
# starts the costliest entries first, so a long shard does not start last and run alone.
function(orvanta_test name)
  cmake_parse_arguments(ARG "GL" "COST" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orvanta_compile_in_batches(${name} ${ARG_SOURCES})
  orvanta_test_uses_precompiled(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support test_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ORVANTA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    ORVANTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANTA_BUNDLE_DIR="${ORVANTA_BUNDLE_DIR}")
  add_dependencies(${name} bundle)

  set(env ${ARG_ENVIRONMENT})
  if(ARG_GL)
    list(APPEND env MESA_GLES_VERSION_OVERRIDE=2.0 LIBGL_ALWAYS_SOFTWARE=1)
    if(ORVANTA_SANITIZE)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                      OUTPUT_VARIABLE asan_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND env "LD_PRELOAD=${asan_lib} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri/swrast_dri.so")
    endif()
  endif()
  # The executable runs as ORVANTA_TEST_SHARDS ctest tests, each a GoogleTest shard of
  # its cases in one process: one process per case spent half of the suite's time
  # starting up (some fifty shared libraries, the sanitizers, the leak check at exit).
  # Three shards keep eight cores busy and start few processes on two. Each shard prints
  # its failing cases by name ("[  FAILED  ] Suite.Case"), which ctest shows with
  # --output-on-failure; after a crash the last "[ RUN      ]" line names the case. Run
  # one case with the executable and --gtest_filter.
  set(ORVANTA_TEST_SHARDS 3 CACHE STRING "ctest tests (GoogleTest shards) per test executable")
  target_link_options(${name} PRIVATE "LINKER:--as-needed")
  set_property(TARGET ${name} PROPERTY ORVANTA_TEST_ENVIRONMENT "${env}")
  list(PREPEND env GTEST_TOTAL_SHARDS=${ORVANTA_TEST_SHARDS} GTEST_COLOR=no)
  math(EXPR last "${ORVANTA_TEST_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(test_name ${name})
    if(ORVANTA_TEST_SHARDS GREATER 1)
      math(EXPR number "${index} + 1")
      set(test_name "${name}.${number}of${ORVANTA_TEST_SHARDS}")
    endif()
    add_test(NAME ${test_name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${env};GTEST_SHARD_INDEX=${index}")
    if(ARG_COST)
      set_tests_properties(${test_name} PROPERTIES COST ${ARG_COST})
    endif()
  endforeach()
endfunction()

# orvanta_test_variant(<name> <variant> ENVIRONMENT VAR=value ...)
# The cases of an orvanta_test executable once more, in one process, as the ctest test
# <name>.<variant>, with its environment but for these settings, which replace the ones
# of the same variables.
function(orvanta_test_variant name variant)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  get_property(env TARGET ${name} PROPERTY ORVANTA_TEST_ENVIRONMENT)
  foreach(setting IN LISTS ARG_ENVIRONMENT)
    string(REGEX REPLACE "=.*" "" variable "${setting}")
    list(FILTER env EXCLUDE REGEX "^${variable}=")
  endforeach()
  list(APPEND env ${ARG_ENVIRONMENT} GTEST_COLOR=no)
  add_test(NAME ${name}.${variant} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name}.${variant} PROPERTIES ENVIRONMENT "${env}")
endfunction()

# orvanta_bench(<name> SOURCES ... [LIBS ...])
function(orvanta_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE ORVANTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ORVANTA_BUNDLE_DIR="${ORVANTA_BUNDLE_DIR}")
  set_property(GLOBAL APPEND PROPERTY ORVANTA_BENCHMARKS ${name})
endfunction()
