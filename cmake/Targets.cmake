# Helpers that give every folder's library, test and benchmark the same shape.

include(GoogleTest)

# orvanta_library(<name> SOURCES ... [PUBLIC libs...] [PRIVATE libs...])
# One static library per source folder; includes are rooted at the project
# ("base/Logging.h") and at the build tree for generated headers.
function(orvanta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# orvanta_test(<name> SOURCES ... [LIBS ...] [GL] [ENVIRONMENT VAR=value ...])
# One GoogleTest executable per source folder. Tests find their checked-in data
# through ORVANTA_TEST_DATA_DIR (the test folder) and the bundle through
# ORVANTA_BUNDLE_DIR. GL suites run on Mesa's software rasteriser as a real ES 2.0
# context; under ASan the driver is preloaded so its allocations stay visible to LSan.
function(orvanta_test name)
  cmake_parse_arguments(ARG "GL" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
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
  # The environment goes through env(1) as the tests' launcher: gtest_discover_tests
  # cannot carry a list-valued ENVIRONMENT property, but it runs both the test listing
  # and every test through the target's emulator.
  if(env)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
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
