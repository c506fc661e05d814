# add_mex_module(<name> <source> [HOST MATLAB|OCTAVE] [OUTPUT_DIRECTORY <dir>]
#                [MATH] [LIBRARIES <lib>...])
#
# Builds the module <name> with its platform's suffix (cmake/platforms/),
# which the host loads by its file name: the given source plus the
# interface-version unit, exporting mexFunction and mexfilerequiredapiversion
# and nothing else. It goes to <dir>, by default the directory that defines
# it.
#
# HOST MATLAB (the default) builds for MATLAB's interface on the platform of
# this build, linked against the targets mx and mex, which stand for the
# host's libraries: on Linux the stand-in host's, on macOS what the including
# project binds to the host's install names, on Windows import libraries of
# libmx.dll and libmex.dll. HOST OCTAVE builds for GNU Octave. MATH links the
# platform's math library, where it has one apart from the C library; the
# LIBRARIES given are linked as they are.
#
# A module runs inside the host's process next to whatever C++ runtime the
# host carries, so it links no runtime of its own: no libstdc++, libgcc_s or
# libc, only the host's libraries and those given, and carries no run path;
# unless its platform says LINKS_RUNTIME, as Octave's does. Every module
# keeps its unwind tables, because a host may end a call by throwing through
# it. Sanitizer builds (MEX_SANITIZE) need their runtimes and link normally.
#
# mex_module_compile_options(<target>) gives any target the compile options
# of this platform's MATLAB modules, for code timed or tested as the modules
# compile it.

# The sources' root, wherever the including project lives.
get_filename_component(MEX_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

include(${CMAKE_CURRENT_LIST_DIR}/Platforms.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Modules.cmake)
set(MEX_SUFFIX "${MEX_PLATFORM_${MEX_PLATFORM}_SUFFIX}")

function(_mex_compile_options target platform)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -funwind-tables)
  if(NOT MEX_SANITIZE AND NOT MEX_PLATFORM_${platform}_LINKS_RUNTIME)
    # Keep the compiler from calling into a runtime the module does not link.
    target_compile_options(${target} PRIVATE -fno-stack-protector
      $<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>)
  endif()
endfunction()

function(mex_module_compile_options target)
  _mex_compile_options(${target} ${MEX_PLATFORM})
endfunction()

function(add_mex_module name source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "MATH" "HOST;OUTPUT_DIRECTORY" "LIBRARIES")
  if(NOT arg_HOST OR arg_HOST STREQUAL "MATLAB")
    set(platform ${MEX_PLATFORM})
  elseif(arg_HOST STREQUAL "OCTAVE")
    set(platform octave)
  else()
    message(FATAL_ERROR "add_mex_module(${name}): HOST is MATLAB or OCTAVE, not ${arg_HOST}")
  endif()
  set(output_directory "${CMAKE_CURRENT_BINARY_DIR}")
  if(arg_OUTPUT_DIRECTORY)
    set(output_directory "${arg_OUTPUT_DIRECTORY}")
  endif()
  set(rules ${MEX_PLATFORM_${platform}_RULES})

  add_library(${name} MODULE ${source} ${MEX_SOURCE_ROOT}/hostapi/c_mexapi_version.cpp)
  target_include_directories(${name} PRIVATE ${MEX_SOURCE_ROOT})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX "${MEX_PLATFORM_${platform}_SUFFIX}"
    LIBRARY_OUTPUT_DIRECTORY "${output_directory}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  _mex_compile_options(${name} ${platform})
  if(NOT MEX_PLATFORM_${platform}_LINKS_RUNTIME)
    # The host has its libraries loaded before any module, and an installed
    # module must not point into a build tree: no run paths.
    set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON)
  endif()
  cmake_language(CALL mex_platform_link_${rules} ${name})
  if(NOT MEX_SANITIZE AND NOT MEX_PLATFORM_${platform}_LINKS_RUNTIME)
    if(COMMAND mex_platform_no_runtime_${rules})
      cmake_language(CALL mex_platform_no_runtime_${rules} ${name})
    endif()
    target_link_options(${name} PRIVATE -nostdlib)
  endif()
  if(platform STREQUAL MEX_PLATFORM)
    target_link_libraries(${name} PRIVATE mx mex)
  endif()
  if(arg_MATH)
    target_link_libraries(${name} PRIVATE ${MEX_PLATFORM_${platform}_MATH_LIBRARY})
  endif()
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
endfunction()
