# Compiler flags shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# lld links the test programs (each some twenty static libraries with their debug
# information) several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ORVANTA_HAS_LLD)
if(ORVANTA_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()
# The seventy-odd test programs each carry the libraries' debug information whole: kept
# compressed, they take a third of the disk (a full test build was 12 GB). Only the link
# changes, so the compiler's cache still serves every object.
check_linker_flag(CXX -Wl,--compress-debug-sections=zlib ORVANTA_HAS_COMPRESSED_DEBUG)
if(ORVANTA_HAS_COMPRESSED_DEBUG)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

add_compile_options(-Wall -Wextra)
# The project's own code, tests included, builds without a warning, and a new one fails the
# build where ORVANTA_WERROR is on (CI's `make test`). Only with GCC, the compiler that
# build uses: another compiler's warnings (clang's, in the fuzz build) stay warnings. The
# code generated from our protobuf schemas is the generator's, which the gen/ folders let
# warn without failing.
if(ORVANTA_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Werror)
endif()

if(ORVANTA_FUZZ)
  # Every library is instrumented for the fuzzer's coverage; only the targets of
  # tests/fuzz link its driver.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANTA_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g")
  # Pointer overflow stays recoverable so that scripts/fuzz can suppress the one report
  # from inside RapidJSON 1.1 (before its first allocation its stack adds the room it
  # needs to a null pointer); every other report still ends the run.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fsanitize-recover=pointer-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# orvanta_no_maybe_uninitialized(<file>...): GCC 12 reports false maybe-uninitialized
# warnings inside libstdc++'s inlined code once the sanitizers instrument it. Each file
# where it does is named in its folder's CMakeLists.txt with the false positive it meets,
# and only that file's sanitised compile leaves the warning out; the rest of the project,
# and every optimised build, keeps it.
function(orvanta_no_maybe_uninitialized)
  if((ORVANTA_SANITIZE OR ORVANTA_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-maybe-uninitialized)
  endif()
endfunction()

# The threaded test build keeps line tables only (-g1): every report still
# names the file, line and function of each frame, while the compile takes half the time
# of full debug information (GoogleTest's macros make every test a large function, whose
# variables -g describes at length) and the programs take less disk.
set(ORVANTA_TEST_BUILD_DEBUG_FLAGS "-O1 -g1")

if(ORVANTA_SANITIZE)
  # The libraries the tests check compile as the program users run does (-O2), so code
  # whose behaviour shifts with the optimiser fails here too; line tables keep the reports
  # readable. NDEBUG stays off: the invariant checks run in the tests.
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1")
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${sanitize_flags})
  add_link_options(${sanitize_flags})
  # The sanitizers' data for each checked site holds pointers, so a position-independent
  # test program carries millions of run-time relocations (76 MB of them), which every link
  # writes and every start of the program applies. Fixed-address programs need none: a
  # test program starts in half the time with 75 MB less memory, and links faster. Only the
  # link changes, so the compiler's cache still serves every object.
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()

if(ORVANTA_TSAN)
  if(ORVANTA_SANITIZE OR ORVANTA_FUZZ)
    message(FATAL_ERROR "ORVANTA_TSAN cannot be combined with AddressSanitizer (ORVANTA_SANITIZE, ORVANTA_FUZZ)")
  endif()
  # -O1 keeps the threaded build quick enough to run while the reports stay readable.
  set(CMAKE_CXX_FLAGS_DEBUG "${ORVANTA_TEST_BUILD_DEBUG_FLAGS}")
  set(CMAKE_C_FLAGS_DEBUG "${ORVANTA_TEST_BUILD_DEBUG_FLAGS}")
  set(tsan_flags -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${tsan_flags})
  add_link_options(${tsan_flags})
endif()
