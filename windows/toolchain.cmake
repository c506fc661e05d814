# Cross toolchain for 64-bit Windows with mingw-w64's GCC, on Linux.
#
#   cmake -S windows/cross -B build-windows -DCMAKE_TOOLCHAIN_FILE=$PWD/windows/toolchain.cmake
#
# The posix thread model: GoogleTest needs std::mutex, which this GCC's
# win32-model runtime lacks. The test programs link its libwinpthread in
# statically; the modules link no runtime, whichever the model.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(triple x86_64-w64-mingw32)
find_program(WINDOWS_CXX NAMES ${triple}-g++-posix ${triple}-g++ REQUIRED)
find_program(WINDOWS_CC NAMES ${triple}-gcc-posix ${triple}-gcc REQUIRED)
find_program(WINDOWS_WINDRES NAMES ${triple}-windres REQUIRED)
# The compiler checks rerun this file in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINDOWS_CXX WINDOWS_CC WINDOWS_WINDRES)

set(CMAKE_CXX_COMPILER "${WINDOWS_CXX}")
set(CMAKE_C_COMPILER "${WINDOWS_CC}")
set(CMAKE_RC_COMPILER "${WINDOWS_WINDRES}")

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
