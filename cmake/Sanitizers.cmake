# Instrumentation for everything built after this file is included: the
# stand-in host, the modules, the tests and the fuzz targets alike, so that a
# fault is caught on whichever side of the module boundary it happens.
#
#   MEX_SANITIZE  AddressSanitizer + UndefinedBehaviorSanitizer, every
#                 finding fatal; "thread": ThreadSanitizer instead.
#   FUZZ          the libFuzzer targets in fuzz/ (clang only); implies
#                 MEX_SANITIZE and adds coverage instrumentation everywhere,
#                 so that the fuzzer is guided by the modules' branches too.
#
# Sets MEX_FUZZ_SUPPORTED when the fuzz targets can be built, and
# MEX_FUZZER_RUNTIME to the libFuzzer archive they link.

option(FUZZ "Build the libFuzzer targets (clang); implies MEX_SANITIZE" OFF)

set(MEX_FUZZ_SUPPORTED OFF)
if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "FUZZ needs clang (have ${CMAKE_CXX_COMPILER_ID}): fuzz targets not built")
  else()
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer,address")
    set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer,address")
    check_cxx_source_compiles([[
      #include <cstddef>
      #include <cstdint>
      extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
    ]] MEX_HAVE_LIBFUZZER)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(MEX_HAVE_LIBFUZZER)
      set(MEX_FUZZ_SUPPORTED ON)
      # A normal variable: the modules and the host read it from this scope.
      set(MEX_SANITIZE ON)
    else()
      message(WARNING "clang cannot link -fsanitize=fuzzer (libFuzzer runtime missing): "
                      "fuzz targets not built")
    endif()
  endif()
endif()

if(MEX_SANITIZE STREQUAL "thread")
  set(sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(MEX_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()
if(MEX_SANITIZE)
  add_compile_options(${sanitize_flags})
  add_link_options(${sanitize_flags})

  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang links its sanitizer runtime into executables only, which leaves a
    # module's references to it undefined (the modules link with
    # --no-undefined). With the shared runtime the executable, the host
    # libraries and the modules all bind to one copy of it.
    add_compile_options(-shared-libsan)
    add_link_options(-shared-libsan)
    set(runtime asan)
    if(MEX_SANITIZE STREQUAL "thread")
      set(runtime tsan)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.${runtime}-x86_64.so
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(asan_runtime_dir "${asan_runtime}" DIRECTORY)
    add_link_options("LINKER:-rpath,${asan_runtime_dir}")
  endif()

  if(MEX_FUZZ_SUPPORTED)
    # Edge coverage only. The comparison hooks fire on every bound of every
    # loop over an array, while the input format already names each size the
    # modules compare with (fuzz/README.md has what they cost).
    add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp)
    # The fuzz targets link libFuzzer's archive themselves: -fsanitize=fuzzer
    # would put libstdc++ ahead of the shared sanitizer runtime, whose
    # interceptors must come first.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
                    OUTPUT_VARIABLE MEX_FUZZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()

  # The loader closes a module when it is done with it. A leak or a fault
  # reported at exit would then point into unmapped code; kept mapped, the
  # report names the module's function and line.
  string(APPEND CMAKE_MODULE_LINKER_FLAGS " -Wl,-z,nodelete")
endif()
