# The modules the project ships, each built from <name>/<name>.cpp, and what
# each needs of its host: the host functions it imports, which the binary
# checks of every platform require exactly, and whether it takes sqrt from
# the C library's libm where the platform has one.

include(${CMAKE_CURRENT_LIST_DIR}/HostInterface.cmake)

set(MEX_MODULES packtri unpacktri)

set(MEX_MODULE_IMPORTS_packtri
  mxGetNumberOfDimensions_730 mxGetDimensions_730 mxGetPr mxGetPi mxGetData mxGetImagData mxIsSparse mxIsDouble mxIsSingle mxIsComplex
  mxGetIr_730 mxGetJc_730 mxCreateDoubleMatrix_730 mxCreateSparse_730 mxCreateNumericArray_730 mxDestroyArray
  mexErrMsgIdAndTxt)
set(MEX_MODULE_IMPORTS_unpacktri
  mxGetNumberOfDimensions_730 mxGetDimensions_730 mxGetPr mxGetPi mxGetData mxGetImagData mxIsSparse mxIsDouble mxIsSingle mxIsComplex
  mxGetIr_730 mxGetJc_730 mxCreateDoubleMatrix_730 mxCreateSparse_730 mxCreateNumericArray_730 mxDestroyArray
  mexErrMsgIdAndTxt)

set(MEX_MODULES_USING_MATH unpacktri)

# add_project_module(<module> [TARGET <target>] [OUTPUT_DIRECTORY <dir>] [HOST MATLAB|OCTAVE])
#
# add_mex_module() for one of MEX_MODULES from its own source, as target
# <target> (default: <module>) with the file name of <module>.
function(add_project_module module)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TARGET;OUTPUT_DIRECTORY;HOST" "")
  if(NOT module IN_LIST MEX_MODULES)
    message(FATAL_ERROR "add_project_module: ${module} is not one of ${MEX_MODULES}")
  endif()
  set(target ${module})
  if(arg_TARGET)
    set(target ${arg_TARGET})
  endif()
  set(options)
  foreach(option OUTPUT_DIRECTORY HOST)
    if(arg_${option})
      list(APPEND options ${option} "${arg_${option}}")
    endif()
  endforeach()
  if(module IN_LIST MEX_MODULES_USING_MATH)
    list(APPEND options MATH)
  endif()
  add_mex_module(${target} "${MEX_SOURCE_ROOT}/${module}/${module}.cpp" ${options})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${module})
endfunction()

# mex_use_modules(<target> [PATH_PREFIX <prefix>])
#
# Builds <target> after the modules and tells it where each is: the compile
# definition <MODULE>_MODULE, for instance PACKTRI_MODULE, holds its path,
# after <prefix>.
function(mex_use_modules target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PATH_PREFIX" "")
  foreach(module ${MEX_MODULES})
    string(TOUPPER ${module} name)
    target_compile_definitions(${target} PRIVATE ${name}_MODULE="${arg_PATH_PREFIX}$<TARGET_FILE:${module}>")
  endforeach()
  add_dependencies(${target} ${MEX_MODULES})
endfunction()
