# The i386 toolchain with clang in place of gcc, for the libFuzzer builds.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/toolchain-i386.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
