// The modules' sources, each in a namespace of its own, so that the
// benchmark calls their file-local kernels directly. This unit is compiled
// with the flags add_mex_module gives the modules, so the kernels' code is
// the modules' code; the entry points come along unused.
#include "bench/kernels.hpp"

// The headers the module sources include, once and outside the namespaces;
// inside them the sources' own includes then add nothing.
#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hostapi/host_api.hpp"
#include "layout/packed_layout.hpp"

namespace pack_module {
#include "packtri/packtri.cpp"
}  // namespace pack_module

namespace unpack_module {
#include "unpacktri/unpacktri.cpp"
}  // namespace unpack_module

namespace kernels {

void pack_dense(index n, const double* x, double* y)
{
    pack_module::packtri1(n, x, nullptr, nullptr, 0, y, layout::pack_scale, nullptr, nullptr, 0);
}

void copy_dense(index m, const double* x, double* y)
{
    pack_module::copyvec(m, x, nullptr, nullptr, 0, y, nullptr, nullptr, 0);
}

void pack_sparse(index n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                 std::size_t* yir, std::size_t* yjc)
{
    pack_module::packtri1(n, x, xir, xjc, 1, y, layout::pack_scale, yir, yjc, 1);
}

void unpack_dense(index n, const double* x, double* y)
{
    unpack_module::unpacktri1(n, x, nullptr, nullptr, 1, 0, y, layout::unpack_scale, nullptr, nullptr, 0);
}

void unpack_sparse(index n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                   std::size_t* yir, std::size_t* yjc)
{
    unpack_module::unpacktri1(n, x, xir, xjc, 1, 1, y, layout::unpack_scale, yir, yjc, 1);
}

void mirror(double* a, index n) { unpack_module::sym(a, n); }

bool stream_copy([[maybe_unused]] index m, [[maybe_unused]] const double* x, [[maybe_unused]] double* y)
{
#if PACKTRI_SSE2
    pack_module::stream_out<true>(0, m, x, 1.0, y);
    return true;
#else
    return false;
#endif
}

bool pack_streaming([[maybe_unused]] index n, [[maybe_unused]] const double* x, [[maybe_unused]] double* y)
{
#if PACKTRI_SSE2
    pack_module::stream_out<false>(n, layout::packed_length(n), x, layout::pack_scale, y);
    return true;
#else
    return false;
#endif
}

bool unpack_streaming([[maybe_unused]] index n, [[maybe_unused]] const double* x, [[maybe_unused]] double* y)
{
#if UNPACKTRI_SSE2
    unpack_module::unpack_streaming(n, x, layout::unpack_scale, y);
    return true;
#else
    return false;
#endif
}

}  // namespace kernels
