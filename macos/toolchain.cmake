# Cross toolchain for x86-64 macOS, from OS X 10.9 on, with clang and the
# Mach-O linker of lld, on a machine without Apple's tools or SDK.
#
#   cmake -S macos/bundles -B build-macos -DCMAKE_TOOLCHAIN_FILE=$PWD/macos/toolchain.cmake
#
# Nothing here reads a macOS SDK: the bundles are freestanding (see
# bundles/CMakeLists.txt) and link only text stubs of the host libraries.

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 13)  # the Darwin release of OS X 10.9

set(CMAKE_OSX_ARCHITECTURES x86_64 CACHE STRING "")
set(CMAKE_OSX_DEPLOYMENT_TARGET 10.9 CACHE STRING "")
# No SDK: an empty sysroot keeps -isysroot off the command lines.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")

find_program(MACOS_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(MACOS_LD64 NAMES ld64.lld ld64.lld-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(MACOS_AR NAMES llvm-ar llvm-ar-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(MACOS_RANLIB NAMES llvm-ranlib llvm-ranlib-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
# The compiler checks rerun this file in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MACOS_CLANGXX MACOS_LD64 MACOS_AR MACOS_RANLIB)

set(CMAKE_CXX_COMPILER "${MACOS_CLANGXX}")
set(CMAKE_CXX_COMPILER_TARGET x86_64-apple-macos${CMAKE_OSX_DEPLOYMENT_TARGET})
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
