# The two build-time settings of the kernels (see layout/simd.hpp and
# layout/store_kinds.hpp):
#
#   MEX_PORTABLE_KERNELS  no vector instructions: the kernels' portable path,
#                         which every platform without SSE2 takes anyway.
#   MEX_BYPASS_BYTES      the result size beyond which dense packing's and
#                         unpacking's stores bypass the cache. Empty: worked
#                         out from the processor's caches at run time
#                         (layout/store_kinds.hpp), except in sanitizer and
#                         fuzzing builds, which take a few cache lines so that
#                         small inputs reach the kernels for large results.

option(MEX_PORTABLE_KERNELS "Build the kernels without vector instructions" OFF)
set(MEX_BYPASS_BYTES "" CACHE STRING "Result size in bytes from which stores bypass the cache")

if(MEX_PORTABLE_KERNELS)
  add_compile_definitions(MEX_PORTABLE_KERNELS)
endif()
if(NOT MEX_BYPASS_BYTES STREQUAL "")
  add_compile_definitions(MEX_BYPASS_BYTES=${MEX_BYPASS_BYTES})
elseif(MEX_SANITIZE)
  add_compile_definitions(MEX_BYPASS_BYTES=256)
endif()
