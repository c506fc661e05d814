# add_mex_module(<name> <source> [LIBRARIES <lib>...])
#
# Builds <name>.mexa64, a module the host loads by its file name: the given
# source plus the interface-version unit, exporting mexFunction and
# mexfilerequiredapiversion under the symbol version MEX and nothing else.
#
# A module runs inside the host's process next to whatever C++ runtime the
# host carries, so it links no runtime of its own: no libstdc++, libgcc_s or
# libc, only the host's libraries and the LIBRARIES given. It keeps its
# unwind tables, because a host may end a call by throwing through it.
# Sanitizer builds (MEX_SANITIZE) need their runtimes and link normally.

set(MEX_SUFFIX ".mexa64")

function(add_mex_module name source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LIBRARIES")
  add_library(${name} MODULE ${source} ${PROJECT_SOURCE_DIR}/hostapi/c_mexapi_version.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX "${MEX_SUFFIX}"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/mex.map")
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti -funwind-tables)
  target_link_options(${name} PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/mex.map"
    "LINKER:--no-undefined")
  if(NOT MEX_SANITIZE)
    # Keep the compiler from calling into a runtime the module does not link.
    target_compile_options(${name} PRIVATE -fno-stack-protector
      $<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>)
    target_link_options(${name} PRIVATE -nostdlib)
  endif()
  target_link_libraries(${name} PRIVATE mx mex ${arg_LIBRARIES})
endfunction()
