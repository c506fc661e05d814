# The platforms the modules are built for, one file each in platforms/, each
# read here. A file describes its platform with mex_platform() and defines
#
#   mex_platform_link_<rules>(<target>)        how a module is linked there;
#   mex_platform_no_runtime_<rules>(<target>)  what else keeps a module off the
#                                              runtime it does not link (not
#                                              called in sanitizer builds);
#
# and the file of the platform this build compiles for sets MEX_PLATFORM to
# its id. release/ makes each platform's archive from the table, and
# toolbox/README.md lists each platform's files as FOR describes them.
#
# mex_platform(<id> SUFFIX <suffix> [API_RELEASE <release>] [MATH_LIBRARY <lib>]
#              ARCHIVE <name> <TGZ|ZIP> DIRECTORY <dir> BUILT_BY <target>... FOR <text>
#              [RULES <rules>] [LINKS_RUNTIME])
#
#   SUFFIX        the module's file name suffix, by which the host finds it
#   API_RELEASE   the release a module reports there (hostapi/c_mexapi_version.cpp)
#   MATH_LIBRARY  what a module that calls sqrt links, if anything
#   ARCHIVE       the release archive that ships the modules, and its format
#   DIRECTORY     where the build puts the modules, from the top of the build tree
#   BUILT_BY      the targets that make them; <module> stands for each module's name
#   FOR           the host and platform, as toolbox/README.md names them
#   RULES         the name of its rules' functions, if not <id>
#   LINKS_RUNTIME a module links the C and C++ runtimes as the host's own do
macro(mex_platform id)
  cmake_parse_arguments(_mex_platform "LINKS_RUNTIME" "SUFFIX;API_RELEASE;MATH_LIBRARY;DIRECTORY;FOR;RULES" "ARCHIVE;BUILT_BY" ${ARGN})
  list(APPEND MEX_PLATFORMS ${id})
  foreach(_mex_field SUFFIX API_RELEASE MATH_LIBRARY ARCHIVE DIRECTORY BUILT_BY FOR RULES LINKS_RUNTIME)
    set(MEX_PLATFORM_${id}_${_mex_field} "${_mex_platform_${_mex_field}}")
  endforeach()
  if(NOT _mex_platform_RULES)
    set(MEX_PLATFORM_${id}_RULES ${id})
  endif()
endmacro()

set(MEX_PLATFORMS)
set(MEX_PLATFORM "")
# In the order of their file names, which is the order of toolbox/README.md.
file(GLOB _mex_platform_files "${CMAKE_CURRENT_LIST_DIR}/platforms/*.cmake")
list(SORT _mex_platform_files)
foreach(_mex_platform_file ${_mex_platform_files})
  include(${_mex_platform_file})
endforeach()
if(NOT MEX_PLATFORM)
  message(FATAL_ERROR "No module platform for ${CMAKE_SYSTEM_NAME} (cmake/platforms/)")
endif()
