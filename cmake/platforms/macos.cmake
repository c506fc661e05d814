# macOS: the bundle <name>.mexmaci64 (x86-64, OS X 10.9 on) or
# <name>.mexmaca64 (arm64, macOS 11 on), linked against the host's
# @rpath/libmx.dylib and @rpath/libmex.dylib only: no libSystem, which holds
# the math library there too; sqrt compiles to an instruction.

mex_platform(macos-x86_64 SUFFIX .mexmaci64 API_RELEASE 0x2019B
  ARCHIVE macos-x86_64 ZIP DIRECTORY . BUILT_BY macos_bundles_x86_64 RULES macos
  FOR "MATLAB on macOS, Intel")
mex_platform(macos-arm64 SUFFIX .mexmaca64 API_RELEASE 0x2019B
  ARCHIVE macos-arm64 ZIP DIRECTORY . BUILT_BY macos_bundles_arm64 RULES macos
  FOR "MATLAB on macOS, Apple silicon")
if(APPLE)
  set(MEX_PLATFORM macos-${CMAKE_OSX_ARCHITECTURES})
endif()

function(mex_platform_link_macos target)
  target_link_options(${target} PRIVATE
    "LINKER:-exported_symbol,_mexFunction"
    "LINKER:-exported_symbol,_mexfilerequiredapiversion"
    "LINKER:-undefined,error")
endfunction()

# Without libSystem there is no lazy binder: the host's functions are called
# through pointers bound when the module loads. Loops stay loops rather than
# memset or memcpy, and sqrt stays an instruction.
function(mex_platform_no_runtime_macos target)
  target_compile_options(${target} PRIVATE -fno-plt -fno-builtin -fno-math-errno)
  if(CMAKE_OSX_ARCHITECTURES STREQUAL "arm64")
    # For arm64, clang calls through such pointers only when told so.
    target_compile_options(${target} PRIVATE "SHELL:-mllvm -aarch64-enable-nonlazybind")
  endif()
endfunction()
