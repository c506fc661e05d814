# add_mex_module(<name> <source> [LIBRARIES <lib>...])
#
# Builds the module <name><MEX_SUFFIX>, which the host loads by its file name:
# the given source plus the interface-version unit, exporting mexFunction and
# mexfilerequiredapiversion and nothing else. On Linux that is <name>.mexa64,
# linked by lld, its two symbols under the symbol version MEX; on macOS the
# bundle <name>.mexmaci64 (x86-64) or <name>.mexmaca64 (arm64); on Windows
# the DLL <name>.mexw64, without an entry point. It carries no run path. It
# goes to MEX_OUTPUT_DIRECTORY, by default the top of the build tree.
#
# A module runs inside the host's process next to whatever C++ runtime the
# host carries, so it links no runtime of its own: no libstdc++, libgcc_s or
# libc (on macOS no libSystem; on Windows no C runtime DLL, not even
# kernel32.dll), only the host's libraries and the LIBRARIES given. It keeps
# its unwind tables, because a host may end a call by throwing through it.
# Sanitizer builds (MEX_SANITIZE) need their runtimes and link normally.
#
# The targets mx and mex stand for the host's libraries: on Linux the
# stand-in host's, on macOS what the including project binds to the host's
# install names, on Windows import libraries of libmx.dll and libmex.dll.

# The sources' root, wherever the including project lives.
get_filename_component(MEX_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

if(APPLE AND CMAKE_OSX_ARCHITECTURES STREQUAL "arm64")
  set(MEX_SUFFIX ".mexmaca64")
elseif(APPLE)
  set(MEX_SUFFIX ".mexmaci64")
elseif(WIN32)
  set(MEX_SUFFIX ".mexw64")
else()
  set(MEX_SUFFIX ".mexa64")
endif()

function(add_mex_module name source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LIBRARIES")
  if(DEFINED MEX_OUTPUT_DIRECTORY)
    set(output_directory "${MEX_OUTPUT_DIRECTORY}")
  else()
    set(output_directory "${CMAKE_BINARY_DIR}")
  endif()
  add_library(${name} MODULE ${source} ${MEX_SOURCE_ROOT}/hostapi/c_mexapi_version.cpp)
  target_include_directories(${name} PRIVATE ${MEX_SOURCE_ROOT})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX "${MEX_SUFFIX}"
    LIBRARY_OUTPUT_DIRECTORY "${output_directory}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti -funwind-tables)
  # The host has its libraries loaded before any module, and an installed
  # module must not point into a build tree: no run paths.
  set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON)
  if(APPLE)
    target_link_options(${name} PRIVATE
      "LINKER:-exported_symbol,_mexFunction"
      "LINKER:-exported_symbol,_mexfilerequiredapiversion"
      "LINKER:-undefined,error")
  elseif(WIN32)
    # The DLL exports what the sources mark for export and nothing by
    # default. It has no entry point, since there is no runtime to start
    # and nothing for the loader to run. Every import goes through the
    # import table as a function: data imports would need the runtime's
    # relocator.
    target_link_options(${name} PRIVATE
      "LINKER:--exclude-all-symbols"
      "LINKER:--entry=0"
      "LINKER:--disable-auto-import"
      "LINKER:--disable-runtime-pseudo-reloc")
  else()
    # lld, because GNU ld adds the version node MEX to the dynamic symbols
    # as an absolute symbol of its own. lld names the base version after
    # the output path as the link is given it, which is the bare file name
    # only when MEX_OUTPUT_DIRECTORY is the directory that defines the
    # module; the binary check refuses any other.
    set_target_properties(${name} PROPERTIES LINK_DEPENDS "${MEX_SOURCE_ROOT}/cmake/mex.map")
    target_link_options(${name} PRIVATE -fuse-ld=lld
      "LINKER:--version-script=${MEX_SOURCE_ROOT}/cmake/mex.map"
      "LINKER:--no-undefined")
  endif()
  if(NOT MEX_SANITIZE)
    # Keep the compiler from calling into a runtime the module does not link.
    target_compile_options(${name} PRIVATE -fno-stack-protector
      $<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>)
    if(APPLE)
      # Without libSystem there is no lazy binder: the host's functions are
      # called through pointers bound when the module loads. Loops stay
      # loops rather than memset or memcpy, and sqrt stays an instruction.
      target_compile_options(${name} PRIVATE -fno-plt -fno-builtin -fno-math-errno)
      if(CMAKE_OSX_ARCHITECTURES STREQUAL "arm64")
        # For arm64, clang calls through such pointers only when told so.
        target_compile_options(${name} PRIVATE "SHELL:-mllvm -aarch64-enable-nonlazybind")
      endif()
    elseif(WIN32)
      # A stack frame of a page or more is opened through ___chkstk_ms,
      # which the module carries itself; sqrt stays an instruction.
      target_sources(${name} PRIVATE ${MEX_SOURCE_ROOT}/windows/stack_probe.cpp)
      target_compile_options(${name} PRIVATE -fno-math-errno)
    endif()
    target_link_options(${name} PRIVATE -nostdlib)
  endif()
  target_link_libraries(${name} PRIVATE mx mex ${arg_LIBRARIES})
endfunction()
