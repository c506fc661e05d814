# Linux: <name>.mexa64, linked by lld with the export map module_exports.map
# (its two symbols under the symbol version MEX), against the host's libmx.so
# and libmex.so, libm where a module calls sqrt, and nothing else.

mex_platform(linux SUFFIX .mexa64 API_RELEASE 0x2018B MATH_LIBRARY m
  ARCHIVE linux-${CMAKE_SYSTEM_PROCESSOR} TGZ DIRECTORY . BUILT_BY <module>
  FOR "MATLAB on Linux, x86-64")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(MEX_PLATFORM linux)
endif()

# lld, because GNU ld adds the version node MEX to the dynamic symbols as an
# absolute symbol of its own. lld names the base version after the output
# path as the link is given it, which is the bare file name only when the
# module goes to the directory that defines it; the binary check refuses any
# other.
function(mex_platform_link_linux target)
  set(map "${MEX_SOURCE_ROOT}/cmake/module_exports.map")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
  target_link_options(${target} PRIVATE -fuse-ld=lld "LINKER:--version-script=${map}" "LINKER:--no-undefined")
endfunction()
