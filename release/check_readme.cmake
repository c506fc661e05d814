# cmake -DREADME=<toolbox/README.md> -DROWS=<file> -P check_readme.cmake
#
# Fails unless the rows of README's tables that name module files (a file
# name with a .mex suffix in the first column) are exactly the lines of
# ROWS, in their order.
file(STRINGS "${README}" lines REGEX "^\\| `[^`]+\\.mex[a-z0-9]*`")
file(STRINGS "${ROWS}" want)
if(NOT lines STREQUAL want)
  list(JOIN lines "\n  " got)
  list(JOIN want "\n  " expected)
  message(FATAL_ERROR "${README} lists the modules as\n  ${got}\nbut the platforms (cmake/platforms/) give\n  ${expected}")
endif()
