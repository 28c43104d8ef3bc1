# Initial cache of the fuzz configuration (cmake -C fuzz/config.cmake):
# clang, coverage for libFuzzer and the sanitizers in every library, the
# fuzz targets, and neither the tests nor the benchmarks.
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(fuzz_flags "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all")
string(APPEND fuzz_flags " -fno-omit-frame-pointer")
string(APPEND fuzz_flags " -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/coverage_ignore.txt")
set(CMAKE_C_FLAGS "${fuzz_flags}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "${fuzz_flags}" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
set(BAGHAUL_FUZZ ON CACHE BOOL "")
set(BUILD_TESTING OFF CACHE BOOL "")
set(BAGHAUL_BENCH OFF CACHE BOOL "")
