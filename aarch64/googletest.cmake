# GoogleTest built for the target from its sources (Debian's package
# googletest puts them in /usr/src/googletest), in place of the build
# machine's libraries, which are for its own processor. Included right after
# the project() of the top-level CMakeLists.txt; find_package(GTest) then
# takes the targets defined here.
set(AARCH64_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "")
set(INSTALL_GTEST OFF CACHE BOOL "")
add_subdirectory("${AARCH64_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake" "")
