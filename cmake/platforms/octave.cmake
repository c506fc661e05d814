# GNU Octave on Linux: <name>.mex, built as `mkoctfile --mex` builds it, with
# Octave's MEX interface and arrays through hostapi/octave.hpp, and linked
# against liboctinterp and liboctave (OCTINTERP_LIBRARY, OCTAVE_LIBRARY,
# headers in OCTAVE_INCLUDE_DIR, all found by octave/CMakeLists.txt) so that
# every name a module calls is checked at link time. A module's own calls bind inside it (-Bsymbolic); it links the C
# runtime as Octave's own modules do.

mex_platform(octave SUFFIX .mex LINKS_RUNTIME
  ARCHIVE linux-${CMAKE_SYSTEM_PROCESSOR} TGZ DIRECTORY octave BUILT_BY <module>_octave
  FOR "GNU Octave 7 on Linux, x86-64")

function(mex_platform_link_octave target)
  set(map "${MEX_SOURCE_ROOT}/cmake/module_exports.map")
  target_include_directories(${target} SYSTEM PRIVATE ${OCTAVE_INCLUDE_DIR})
  target_compile_definitions(${target} PRIVATE HOSTAPI_OCTAVE)
  # Octave's allocations report failure by throwing, which hostapi/octave.hpp
  # catches to report it as the module's own out of memory.
  target_compile_options(${target} PRIVATE -fexceptions)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
  target_link_options(${target} PRIVATE "LINKER:-Bsymbolic" "LINKER:--version-script=${map}" "LINKER:--no-undefined")
  target_link_libraries(${target} PRIVATE ${OCTINTERP_LIBRARY} ${OCTAVE_LIBRARY})
endfunction()
