// The modules' kernels, from their own headers, compiled with the flags
// add_mex_module gives the modules, so that the code timed is the modules'
// code.
#include "bench/kernels.hpp"

#include <cstdint>

#include "hostapi/store_choice.hpp"
#include "layout/compressed_columns.hpp"
#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"
#include "packtri/packtri_kernels.hpp"
#include "packtri/sparse_packing.hpp"
#include "unpacktri/sparse_unpacking.hpp"
#include "unpacktri/unpacktri_kernels.hpp"

namespace kernels {

namespace {

// The bench's own arrays, handed to the plans as the room they ask for.
struct preallocated {
    std::size_t* working;
    layout::compressed_columns<std::size_t> out;
    layout::value_index_pairs<std::size_t> spread;

    // The size asked for is ignored, so the caller's arrays must already be large enough. indices
    // and counters hand out the same array, so a plan cannot use both at once.
    std::size_t* indices(i64) { return working; }
    std::size_t* counters(i64) { return working; }
    layout::compressed_columns<std::size_t> result(i64) { return out; }
    layout::value_index_pairs<std::size_t> pairs(i64) { return spread; }
};

// The store kind a module gives a page of this order.
template <class T>
simd::stores pack_kind(i64 n, const T* y)
{
    // The store choice gets the result's length in elements, not bytes, and its address. At order
    // 100 that is 5050 for packing and 10000 for unpacking.
    return hostapi::packing_stores(layout::packed_length(n), y);
}

template <class T>
simd::stores unpack_kind(i64 n, const T* y)
{
    return hostapi::unpacking_stores(n * n, y);
}

}  // namespace

void pack_dense(i64 n, const double* x, double* y)
{
    packing::packtri1(n, x, layout::pack_scale, y, pack_kind(n, y));
}

void pack_dense(i64 n, const float* x, float* y)
{
    packing::packtri1(n, x, layout::pack_scale_single, y, pack_kind(n, y));
}

void pack_dense_imag(i64 n, const double* x, double* y)
{
    // x and y point at the imaginary part alone, so the stores are chosen from that part's own
    // address.
    packing::packtri1<layout::part::imaginary>(n, x, layout::pack_scale, y, pack_kind(n, y));
}

void pack_dense_imag(i64 n, const float* x, float* y)
{
    packing::packtri1<layout::part::imaginary>(n, x, layout::pack_scale_single, y, pack_kind(n, y));
}

void unpack_dense_imag(i64 n, const double* x, double* y)
{
    unpacking::unpacktri1<layout::part::imaginary>(n, x, layout::unpack_scale, y, unpack_kind(n, y));
}

void unpack_dense_imag(i64 n, const float* x, float* y)
{
    unpacking::unpacktri1<layout::part::imaginary>(n, x, layout::unpack_scale_single, y, unpack_kind(n, y));
}

void pack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                 std::size_t* yir, std::size_t* yjc, std::size_t* first)
{
    // The spread arrays are left empty, as packing is given no room for pairs.
    preallocated room{first, {y, yir, yjc}, {}};
    packing::pack_sparse_matrix(n, x, nullptr, xir, xjc, layout::pack_scale, room);
}

void unpack_dense(i64 n, const double* x, double* y)
{
    unpacking::unpacktri1(n, x, layout::unpack_scale, y, unpack_kind(n, y));
}

void unpack_dense(i64 n, const float* x, float* y)
{
    unpacking::unpacktri1(n, x, layout::unpack_scale_single, y, unpack_kind(n, y));
}

void unpack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                   std::size_t* yir, std::size_t* yjc, std::size_t* counts, double* spread_y,
                   std::size_t* spread_ir)
{
    preallocated room{counts, {y, yir, yjc}, {spread_y, spread_ir}};
    unpacking::unpack_sparse_matrix(n, x, nullptr, xir, xjc, 1, layout::unpack_scale, room);
}

// The length for the counts array of unpack_sparse: n plus the number of bands, which follows from
// the shift chosen for the same n.
i64 unpack_sparse_counts(i64 n) { return n + unpacking::band_count(n, unpacking::band_shift(n)); }

// Defined here so that other files read the value that holds under this file's compile flags, not
// under their own.
const bool bypasses_cache = simd::bypasses_cache;

// Copies single elements until y reaches a 64-byte boundary, then whole lines, then the rest. If y
// starts 16 bytes past a boundary and m is 100, that is 6 elements, 11 lines of 8, and 6 more.
void stream_copy(i64 m, const double* x, double* y)
{
    using namespace simd;
    i64 k = 0;
    // Only y is aligned; x may lie anywhere relative to a line. The test on k ends the loop when m
    // runs out before a boundary.
    for (; k < m && reinterpret_cast<std::uintptr_t>(y + k) % 64 != 0; ++k)
        y[k] = x[k];
    for (; k + 8 <= m; k += 8) {
        // Four registers of two doubles make up one 64-byte line.
        const reg<double> v[4] = {load(x + k), load(x + k + 2), load(x + k + 4), load(x + k + 6)};
        stream_line(y + k, v);
    }
    for (; k < m; ++k)
        y[k] = x[k];
    // Stores that bypass the cache are weakly ordered, so the fence puts them before any store
    // made after the copy returns.
    fence();
}

}  // namespace kernels
