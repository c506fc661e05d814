# Helpers for the directories that build the project, or part of it, for
# another platform or kernel path in a sub-build of their own.

include(ExternalProject)

# mex_require(<what> <hint> <variable>...)
#
# Leaves the calling directory, with a status line naming the first missing
# one, unless every <variable> is set: a found program or an existing path.
macro(mex_require what hint)
  foreach(_mex_required ${ARGN})
    if(NOT ${_mex_required} OR NOT EXISTS "${${_mex_required}}")
      message(STATUS "${what} not built: no ${_mex_required} (${hint})")
      return()
    endif()
  endforeach()
endmacro()

# mex_unless_sanitized(<what>)
#
# Leaves the calling directory in a sanitizer build: a sub-build is not
# instrumented, and its tests would only run again.
macro(mex_unless_sanitized what)
  if(MEX_SANITIZE)
    message(STATUS "MEX_SANITIZE: ${what} left out")
    return()
  endif()
endmacro()

# mex_sub_build(<name> SOURCE_DIR <dir> BINARY_DIR <dir> [ARGS <-Dvar:type=value>...]
#               [BYPRODUCTS <file>...])
#
# A sub-build configured with the given cache entries, optimized whatever
# this build is (the code as it ships), built every time this one is, with
# nothing to install.
function(mex_sub_build name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE_DIR;BINARY_DIR" "ARGS;BYPRODUCTS")
  ExternalProject_Add(${name}
    SOURCE_DIR "${arg_SOURCE_DIR}"
    BINARY_DIR "${arg_BINARY_DIR}"
    CMAKE_CACHE_ARGS ${arg_ARGS} "-DCMAKE_BUILD_TYPE:STRING=Release"
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${arg_BYPRODUCTS})
endfunction()

# mex_module_files(<var> <directory> <suffix>)
#
# The files of every module, MEX_MODULES, in <directory> with <suffix>.
function(mex_module_files var directory suffix)
  set(files ${MEX_MODULES})
  list(TRANSFORM files PREPEND "${directory}/")
  list(TRANSFORM files APPEND "${suffix}")
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# mex_linux_binary_checks(<directory> [PREFIX <prefix>])
#
# Tests <prefix>binary.<module> (label binary): what each Linux module in
# <directory> shows the dynamic loader (tests/check_module_binary.sh),
# against the host functions it imports.
function(mex_linux_binary_checks directory)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "")
  foreach(module ${MEX_MODULES})
    mex_linux_binary_check(${arg_PREFIX}binary.${module} ${module} "${directory}/${module}.mexa64")
  endforeach()
endfunction()

# mex_linux_binary_check(<test> <module> <file>)
#
# The test <test> (label binary): the Linux module <file>, built from
# <module>'s source, shows the dynamic loader what it should.
function(mex_linux_binary_check test module file)
  set(needed libmx.so libmex.so)
  set(allowed ${MEX_MODULE_IMPORTS_${module}})
  if(module IN_LIST MEX_MODULES_USING_MATH)
    list(APPEND needed libm.so.6)
    list(APPEND allowed sqrt)
  endif()
  add_test(NAME ${test} COMMAND ${MEX_SOURCE_ROOT}/tests/check_module_binary.sh "${file}" ${needed} -- ${allowed})
  set_property(TEST ${test} APPEND PROPERTY LABELS binary)
endfunction()
