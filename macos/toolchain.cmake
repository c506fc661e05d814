# Cross toolchain for macOS with clang and the Mach-O linker of lld, on a
# machine without Apple's tools or SDK: x86-64 bundles for OS X 10.9 on, or
# arm64 ones (Apple silicon) for macOS 11 on.
#
#   cmake -S macos/bundles -B build-macos -DCMAKE_TOOLCHAIN_FILE=$PWD/macos/toolchain.cmake
#   cmake -S macos/bundles -B build-macos-arm64 -DCMAKE_TOOLCHAIN_FILE=$PWD/macos/toolchain.cmake \
#     -DCMAKE_OSX_ARCHITECTURES=arm64
#
# Nothing here reads a macOS SDK: the bundles are freestanding (see
# bundles/CMakeLists.txt) and link only text stubs of the host libraries.

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_OSX_ARCHITECTURES x86_64 CACHE STRING "")
if(CMAKE_OSX_ARCHITECTURES STREQUAL "arm64")
  set(CMAKE_SYSTEM_PROCESSOR arm64)
  set(CMAKE_SYSTEM_VERSION 20)  # the Darwin release of macOS 11
  set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0 CACHE STRING "")
elseif(CMAKE_OSX_ARCHITECTURES STREQUAL "x86_64")
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  set(CMAKE_SYSTEM_VERSION 13)  # the Darwin release of OS X 10.9
  set(CMAKE_OSX_DEPLOYMENT_TARGET 10.9 CACHE STRING "")
else()
  message(FATAL_ERROR "CMAKE_OSX_ARCHITECTURES: one of x86_64 and arm64, not '${CMAKE_OSX_ARCHITECTURES}'")
endif()
# No SDK: an empty sysroot keeps -isysroot off the command lines.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")

find_program(MACOS_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(MACOS_LD64 NAMES ld64.lld ld64.lld-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(MACOS_AR NAMES llvm-ar llvm-ar-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(MACOS_RANLIB NAMES llvm-ranlib llvm-ranlib-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
# The compiler checks rerun this file in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MACOS_CLANGXX MACOS_LD64 MACOS_AR MACOS_RANLIB)

set(CMAKE_CXX_COMPILER "${MACOS_CLANGXX}")
set(CMAKE_CXX_COMPILER_TARGET ${CMAKE_OSX_ARCHITECTURES}-apple-macos${CMAKE_OSX_DEPLOYMENT_TARGET})
set(CMAKE_AR "${MACOS_AR}" CACHE FILEPATH "")
set(CMAKE_RANLIB "${MACOS_RANLIB}" CACHE FILEPATH "")
set(CMAKE_LINKER "${MACOS_LD64}" CACHE FILEPATH "")

# clang drives ld64.lld itself. Built for Linux, it assumes an old Mach-O
# linker and would pass -macosx_version_min; the linker version it is told
# here makes it pass -platform_version, which ld64.lld requires.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "--ld-path=${MACOS_LD64} -mlinker-version=609")
endforeach()

# Linking a test program would need the system library, which is not here.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
