/*
 * Converts sparse matrices to and from the packed lower triangle one entry at a time, and dense
 * ones through LAPACK. Packing is one pass over the compressed columns. Unpacking walks the packed
 * column twice through the same visitor, first to count each column of the result and then to
 * place the entries, so both passes must leave out the same elements. Without BENCH_LAPACK the two
 * LAPACK conversions have empty bodies, and have_lapack is false to show it.
 */
#include "bench/reference.hpp"

#include "bench/mirror.hpp"

#include "bench/kernels.hpp"

#if defined(BENCH_LAPACK)
extern "C" {
void dtrttp_(const char* uplo, const int* n, const double* a, const int* lda, double* ap, int* info,
             std::size_t uplo_length);
void dtpttr_(const char* uplo, const int* n, const double* ap, double* a, const int* lda, int* info,
             std::size_t uplo_length);
}
#endif

namespace bench {

std::size_t literal_pack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc,
                                double* y, std::size_t* yir)
{
    std::size_t count = 0;
    for (i64 j = 0; j < n; ++j)
        for (std::size_t k = xjc[j]; k < xjc[j + 1]; ++k) {
            const i64 i = static_cast<i64>(xir[k]);
            if (i < j)
                continue;
            yir[count] = static_cast<std::size_t>(layout::packed_position(n, i, j));
            // Stored zeros are kept and counted here, while literal_unpack_sparse drops them.
            y[count] = i == j ? x[k] : x[k] * layout::pack_scale;
            ++count;
        }
    return count;
}

namespace {
// Calls visit(i, j, w) for each element (i, j), i >= j, of the packed
// column, w its value in the matrix, in ascending position.
template <class Visit>
void for_each_packed(i64 n, const double* x, const std::size_t* xir, std::size_t nnz, Visit visit)
{
    i64 j = 0;
    i64 s = 0;
    for (std::size_t e = 0; e < nnz; ++e) {
        const i64 p = static_cast<i64>(xir[e]);
        // Column j starts at position s and holds n - j elements. Columns may be empty, hence a
        // loop: for n = 3, p = 5 moves s from 0 to 3 to 5 and j to 2, which gives element (2, 2).
        // Since j does not go back, positions must ascend, and they must lie below n(n + 1)/2.
        while (p >= s + (n - j)) {
            s += n - j;
            ++j;
        }
        const i64 i = j + (p - s);
        visit(i, j, i == j ? x[e] : x[e] * layout::unpack_scale);
    }
}
}  // namespace

void literal_unpack_sparse(i64 n, const double* x, const std::size_t* xir, std::size_t nnz, double* y,
                           std::size_t* yir, std::size_t* yjc, std::size_t* next)
{
    for_each_packed(n, x, xir, nnz, [&](i64 i, i64 j, double w) {
        if (w == 0)
            return;
        // Counted one place late, so that the running sum below makes starts of the counts: 0, 2,
        // 2 becomes 0, 2, 4.
        ++yjc[j + 1];
        if (i != j)
            ++yjc[i + 1];
    });
    for (i64 c = 0; c < n; ++c) {
        yjc[c + 1] += yjc[c];
        next[c] = yjc[c];
    }
    // Elements arrive column by column, so a column's entries from earlier
    // columns (rows above the diagonal) all come before its own.
    const auto put = [&](i64 column, i64 row, double w) {
        const std::size_t at = next[column]++;
        yir[at] = static_cast<std::size_t>(row);
        y[at] = w;
    };
    for_each_packed(n, x, xir, nnz, [&](i64 i, i64 j, double w) {
        if (w == 0)
            return;
        put(j, i, w);
        if (i != j)
            put(i, j, w);
    });
}

#if defined(BENCH_LAPACK)
const bool have_lapack = true;

void lapack_pack(i64 n, const double* x, double* y)
{
    const int order = static_cast<int>(n);
    int info = 0;
    dtrttp_("L", &order, x, &order, y, &info, 1);
    for (i64 j = 0; j < n; ++j) {
        double* segment = y + layout::segment_start(n, j);
        for (i64 r = 1; r < n - j; ++r)
            segment[r] *= layout::pack_scale;
    }
}

void lapack_unpack(i64 n, const double* x, double* y)
{
    const int order = static_cast<int>(n);
    int info = 0;
    dtpttr_("L", &order, x, y, &order, &info, 1);
    // Scaled before the mirror, which then copies finished values into the upper triangle.
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j + 1; i < n; ++i)
            y[i + j * n] *= layout::unpack_scale;
    tiled_mirror(y, n);
}
#else
const bool have_lapack = false;
void lapack_pack(i64, const double*, double*) {}
void lapack_unpack(i64, const double*, double*) {}
#endif

}  // namespace bench
