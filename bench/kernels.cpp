// The modules' kernels, from their own headers, compiled with the flags
// add_mex_module gives the modules, so that the code timed is the modules'
// code.
#include "bench/kernels.hpp"

#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"
#include "packtri/packtri_kernels.hpp"
#include "packtri/sparse_packing.hpp"
#include "unpacktri/sparse_unpacking.hpp"
#include "unpacktri/unpacktri_kernels.hpp"

namespace kernels {

namespace {
const std::size_t* const no_index = nullptr;
std::size_t* const no_output_index = nullptr;
}  // namespace

void pack_dense(i64 n, const double* x, double* y)
{
    packing::packtri1(n, x, no_index, no_index, 0, y, layout::pack_scale, no_output_index, no_output_index,
                      0);
}

void pack_dense(i64 n, const float* x, float* y)
{
    packing::packtri1(n, x, no_index, no_index, 0, y, layout::pack_scale_single, no_output_index,
                      no_output_index, 0);
}

void pack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                 std::size_t* yir, std::size_t* yjc, std::size_t* first)
{
    packing::entries_on_or_below_diagonal(n, xir, xjc, first);
    yjc[0] = 0;
    packing::pack_sparse(n, x, xir, xjc, y, layout::pack_scale, yir, yjc,
                         static_cast<const std::size_t*>(first));
}

void unpack_dense(i64 n, const double* x, double* y)
{
    unpacking::unpacktri1(n, x, no_index, no_index, 1, 0, y, layout::unpack_scale, no_output_index,
                          no_output_index, 0);
}

void unpack_dense(i64 n, const float* x, float* y)
{
    unpacking::unpacktri1(n, x, no_index, no_index, 1, 0, y, layout::unpack_scale_single, no_output_index,
                          no_output_index, 0);
}

void unpack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                   std::size_t* yir, std::size_t* yjc, std::size_t* counts, double* spread_y,
                   std::size_t* spread_ir)
{
    const double scale = layout::unpack_scale;
    if (unpacking::fills_in_bands(n, xir, xjc, 1)) {
        const i64 shift = unpacking::band_shift(n);
        std::size_t* band_counts = counts + n;
        const i64 entries =
            unpacking::count_symmetric_in_bands(n, x, xir, xjc, 1, scale, counts, band_counts, shift);
        unpacking::column_starts(n, counts, yjc);
        unpacking::fill_symmetric_in_bands(n, x, xir, xjc, 1, scale, entries, shift, band_counts, spread_y,
                                           spread_ir, y, yir, yjc);
        return;
    }
    unpacking::count_symmetric(n, x, xir, xjc, 1, scale, counts);
    unpacking::column_starts(n, counts, yjc);
    unpacking::fill_symmetric(n, x, xir, xjc, 1, scale, y, yir, yjc);
}

i64 unpack_sparse_counts(i64 n) { return n + unpacking::band_count(n, unpacking::band_shift(n)); }

void mirror(double* a, i64 n) { unpacking::sym(a, n); }

const bool bypasses_cache = simd::bypasses_cache;

void stream_copy(i64 m, const double* x, double* y)
{
    using namespace simd;
    i64 k = 0;
    for (; k < m && reinterpret_cast<std::uintptr_t>(y + k) % 64 != 0; ++k)
        y[k] = x[k];
    for (; k + 8 <= m; k += 8) {
        const reg<double> v[4] = {load(x + k), load(x + k + 2), load(x + k + 4), load(x + k + 6)};
        stream_line(y + k, v);
    }
    for (; k < m; ++k)
        y[k] = x[k];
    fence();
}

}  // namespace kernels
