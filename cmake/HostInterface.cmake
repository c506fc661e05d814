# The host interface: every function of the host's matrix library (libmx) and
# gateway library (libmex) that a module may import, as hostapi/host_api.hpp
# declares them. The stand-in host's export lists, the Windows import
# definitions, the macOS link stubs and the binary checks' lists are all made
# from these lists, so a host function is added here and nowhere else in the
# build.
#
# What each module imports of them is in cmake/Modules.cmake.

set(MEX_HOST_LIBRARIES mx mex)
set(MEX_HOST_FUNCTIONS_mx
  mxGetM
  mxGetN
  mxGetNumberOfDimensions_730
  mxGetDimensions_730
  mxGetPr
  mxGetPi
  mxGetData
  mxGetImagData
  mxIsSparse
  mxIsDouble
  mxIsSingle
  mxIsComplex
  mxGetIr_730
  mxGetJc_730
  mxCreateDoubleMatrix_730
  mxCreateSparse_730
  mxCreateNumericArray_730
  mxDestroyArray)
set(MEX_HOST_FUNCTIONS_mex
  mexErrMsgTxt
  mexErrMsgIdAndTxt
  mexCallMATLABWithObject)
set(MEX_HOST_FUNCTIONS ${MEX_HOST_FUNCTIONS_mx} ${MEX_HOST_FUNCTIONS_mex})

# mex_host_imports(<var> <library-name pattern> <function>...)
#
# The functions grouped by the host library that defines each, every group
# after the library's name: <pattern> with <lib> replaced by mx or mex, as in
# "libmx.dll mxGetM mxGetPr libmex.dll mexErrMsgTxt". A function outside the
# host interface is an error.
function(mex_host_imports var pattern)
  set(result)
  set(rest ${ARGN})
  foreach(lib ${MEX_HOST_LIBRARIES})
    set(group)
    foreach(function ${ARGN})
      if(function IN_LIST MEX_HOST_FUNCTIONS_${lib})
        list(APPEND group ${function})
        list(REMOVE_ITEM rest ${function})
      endif()
    endforeach()
    if(group)
      string(REPLACE "<lib>" "${lib}" name "${pattern}")
      list(APPEND result ${name} ${group})
    endif()
  endforeach()
  if(rest)
    message(FATAL_ERROR "not functions of the host interface (cmake/HostInterface.cmake): ${rest}")
  endif()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# mex_write_host_library(<lib> <VERSION_SCRIPT|DEF|TBD> <output>)
#
# Writes what a linker needs to know of the host library lib<lib> (mx or
# mex): a version script that exports its functions and nothing else, the
# module definition of lib<lib>.dll, or the text stub of
# @rpath/lib<lib>.dylib for both macOS processors. The file is rewritten only
# when its text changes.
function(mex_write_host_library lib format output)
  set(functions ${MEX_HOST_FUNCTIONS_${lib}})
  if(format STREQUAL "VERSION_SCRIPT")
    list(JOIN functions ";\n    " list)
    set(text "{\n  global:\n    ${list};\n  local: *;\n};\n")
  elseif(format STREQUAL "DEF")
    list(JOIN functions "\n    " list)
    set(text "LIBRARY lib${lib}.dll\nEXPORTS\n    ${list}\n")
  elseif(format STREQUAL "TBD")
    list(TRANSFORM functions PREPEND "_")
    list(SORT functions)
    list(JOIN functions ", " list)
    set(targets "[ x86_64-macos, arm64-macos ]")
    string(CONCAT text "--- !tapi-tbd\n" "tbd-version:     4\n" "targets:         ${targets}\n"
      "install-name:    '@rpath/lib${lib}.dylib'\n" "exports:\n" "  - targets:         ${targets}\n"
      "    symbols:         [ ${list} ]\n" "...\n")
  else()
    message(FATAL_ERROR "mex_write_host_library: no format ${format}")
  endif()
  file(CONFIGURE OUTPUT "${output}" CONTENT "${text}" @ONLY)
endfunction()
