# Cross toolchain for aarch64 Linux with Debian's cross compilers, whose
# programs run here under QEMU's user-mode emulation:
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=$PWD/aarch64/toolchain.cmake \
#     -DMEX_CORE_ONLY=ON -DCMAKE_PROJECT_packtri_INCLUDE=$PWD/aarch64/googletest.cmake
#
# Libraries and headers are taken from the cross toolchain's own root only,
# never from the build machine's.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(AARCH64_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "Root of the aarch64 C library and its headers")
find_program(AARCH64_CC aarch64-linux-gnu-gcc REQUIRED)
find_program(AARCH64_CXX aarch64-linux-gnu-g++ REQUIRED)
find_program(AARCH64_QEMU qemu-aarch64 REQUIRED)
# The compiler checks rerun this file in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AARCH64_SYSROOT AARCH64_CC AARCH64_CXX AARCH64_QEMU)

set(CMAKE_C_COMPILER "${AARCH64_CC}")
set(CMAKE_CXX_COMPILER "${AARCH64_CXX}")

# The modules are linked by lld (-fuse-ld=lld), which a cross compiler looks
# for only among its own programs: it is shown one there, by -B. The flag is
# quoted, as the shell that runs each link splits it at any space of the
# build's path.
find_program(AARCH64_LLD ld.lld REQUIRED)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AARCH64_LLD)
set(lld_dir "${CMAKE_BINARY_DIR}/aarch64-programs")
file(MAKE_DIRECTORY "${lld_dir}")
file(CREATE_LINK "${AARCH64_LLD}" "${lld_dir}/ld.lld" SYMBOLIC)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "\"-B${lld_dir}/\"")
endforeach()

set(CMAKE_FIND_ROOT_PATH "${AARCH64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs, and listing the tests they hold, run under the emulator,
# which finds the dynamic loader and the C and C++ libraries in the root.
set(CMAKE_CROSSCOMPILING_EMULATOR "${AARCH64_QEMU};-L;${AARCH64_SYSROOT}")
