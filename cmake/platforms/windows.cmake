# Windows: the x86-64 DLL <name>.mexw64, importing from the host's libmx.dll
# and libmex.dll only: no C runtime DLL, not even kernel32.dll.

mex_platform(windows SUFFIX .mexw64 API_RELEASE 0x2018B
  ARCHIVE windows-x86_64 ZIP DIRECTORY . BUILT_BY windows_cross
  FOR "MATLAB on Windows, x86-64")
if(WIN32)
  set(MEX_PLATFORM windows)
endif()

# The DLL exports what the sources mark for export and nothing by default.
# It has no entry point, since there is no runtime to start and nothing for
# the loader to run. Every import goes through the import table as a
# function: data imports would need the runtime's relocator.
function(mex_platform_link_windows target)
  target_link_options(${target} PRIVATE
    "LINKER:--exclude-all-symbols"
    "LINKER:--entry=0"
    "LINKER:--disable-auto-import"
    "LINKER:--disable-runtime-pseudo-reloc")
endfunction()

# A stack frame of a page or more is opened through ___chkstk_ms, which the
# module carries itself; sqrt stays an instruction.
function(mex_platform_no_runtime_windows target)
  target_sources(${target} PRIVATE ${MEX_SOURCE_ROOT}/windows/stack_probe.cpp)
  target_compile_options(${target} PRIVATE -fno-math-errno)
endfunction()
