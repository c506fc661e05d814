// The modules' kernels, from their own headers, compiled with the flags
// add_mex_module gives the modules, so that the code timed is the modules'
// code.
#include "bench/kernels.hpp"

#include "layout/packed_layout.hpp"
#include "packtri/packtri_kernels.hpp"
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

void copy_dense(i64 m, const double* x, double* y)
{
    packing::copyvec(m, x, no_index, no_index, 0, y, no_output_index, no_output_index, 0);
}

void pack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                 std::size_t* yir, std::size_t* yjc)
{
    packing::packtri1(n, x, xir, xjc, 1, y, layout::pack_scale, yir, yjc, 1);
}

void unpack_dense(i64 n, const double* x, double* y)
{
    unpacking::unpacktri1(n, x, no_index, no_index, 1, 0, y, layout::unpack_scale, no_output_index,
                          no_output_index, 0);
}

void unpack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                   std::size_t* yir, std::size_t* yjc)
{
    unpacking::unpacktri1(n, x, xir, xjc, 1, 1, y, layout::unpack_scale, yir, yjc, 1);
}

void mirror(double* a, i64 n) { unpacking::sym(a, n); }

const bool bypasses_cache = simd::bypasses_cache;

void stream_copy(i64 m, const double* x, double* y) { packing::stream_copy(m, x, y); }

void pack_streaming(i64 n, const double* x, double* y) { packing::stream_pack(n, x, layout::pack_scale, y); }

void unpack_streaming(i64 n, const double* x, double* y)
{
    unpacking::unpack_streaming(n, x, layout::unpack_scale, y);
}

}  // namespace kernels
