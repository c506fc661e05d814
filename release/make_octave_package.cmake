# cmake -DSOURCE_DIR=... -DSTAGING_DIR=... -DPACKAGE=... -DCONTENTS=...
#       -DPROJECT_VERSION=... -DPACKTRI_RELEASE_DATE=... -P make_octave_package.cmake
#
# Writes the Octave package PACKAGE (packtri-VERSION.tar.gz) in Octave's
# own layout: DESCRIPTION, COPYING, INDEX and NEWS at the top, Contents.m and
# the tests in inst/, and in src/ what `pkg install` compiles: the Makefile,
# the help files and the whole source folders of the modules.
#
# The tests go to inst/tests/test_NAME.m: `pkg test` runs the tests of the
# .m files under the package's folders, and that folder is not on the path.

set(name packtri-${PROJECT_VERSION})
set(top ${STAGING_DIR}/${name})
file(REMOVE_RECURSE ${top})
file(MAKE_DIRECTORY ${top}/inst ${top}/src/help)

set(here ${CMAKE_CURRENT_LIST_DIR}/octave-package)
configure_file(${here}/DESCRIPTION.in ${top}/DESCRIPTION @ONLY)
configure_file(${here}/INDEX ${top}/INDEX COPYONLY)
configure_file(${SOURCE_DIR}/LICENSE ${top}/COPYING COPYONLY)
configure_file(${SOURCE_DIR}/CHANGELOG.md ${top}/NEWS COPYONLY)

file(COPY ${CONTENTS} DESTINATION ${top}/inst)
file(GLOB tests ${SOURCE_DIR}/octave/tests/*.tst)
foreach(test ${tests})
  get_filename_component(test_name ${test} NAME_WE)
  configure_file(${test} ${top}/inst/tests/test_${test_name}.m COPYONLY)
endforeach()

file(COPY ${here}/Makefile DESTINATION ${top}/src)
file(COPY ${SOURCE_DIR}/toolbox/packtri.m ${SOURCE_DIR}/toolbox/unpacktri.m
  DESTINATION ${top}/src/help)
file(COPY ${SOURCE_DIR}/layout ${SOURCE_DIR}/hostapi ${SOURCE_DIR}/packtri ${SOURCE_DIR}/unpacktri
  DESTINATION ${top}/src)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${PACKAGE} ${name}
  WORKING_DIRECTORY ${STAGING_DIR} COMMAND_ERROR_IS_FATAL ANY)
