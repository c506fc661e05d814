// The writer of matrix_market.hpp: what it writes, the reader reads back
// exactly.
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "matrix_market.hpp"

namespace matrix_market {

void write(std::FILE* out, const mxArray* a)
{
    // This check comes before any output, so a refused array leaves nothing written to out.
    if (standin::class_of(a) != standin::ClassId::Double || standin::is_complex(a))
        throw std::runtime_error("the result is not a real double matrix");
    const std::size_t m = standin::rows(a), n = standin::cols(a);
    const std::vector<double> v = standin::values(a);
    if (!standin::is_sparse(a)) {
        std::fprintf(out, "%%%%MatrixMarket matrix array real general\n%zu %zu\n", m, n);
        // Seventeen significant digits are enough to bring back the same double; infinities and
        // NaNs print as words that is_decimal accepts.
        for (double x : v)
            std::fprintf(out, "%.17g\n", x);
        return;
    }
    const std::vector<std::size_t> jc = standin::column_starts(a);
    const std::vector<std::size_t> ir = standin::row_indices(a);
    std::fprintf(out, "%%%%MatrixMarket matrix coordinate real general\n%zu %zu %zu\n", m, n, v.size());
    // Column j owns entries jc[j] up to but excluding jc[j + 1]: starts 0, 2, 3 give two entries,
    // then one. Indices go out from 1, and read_index takes the 1 off again.
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = jc[j]; k < jc[j + 1]; ++k)
            std::fprintf(out, "%zu %zu %.17g\n", ir[k] + 1, j + 1, v[k]);
}
}  // namespace matrix_market
