#include "fuzz/host_sums.hpp"

#include <cstddef>
#include <vector>

#include "fuzz/inputs.hpp"
#include "hostapi/host_api.hpp"

namespace fuzz {
namespace {

// a + b for two sparse real double arrays of one size, without the entries
// that come out zero (±0), as a real host's sum gives it; nothing for any
// other operands.
mxArray* sum_dropping_zeros(const mxArray* a, const mxArray* b)
{
    const std::size_t m = standin::rows(a), n = standin::cols(a);
    for (const mxArray* x : {a, b})
        if (!standin::is_sparse(x) || standin::is_complex(x) ||
            standin::class_of(x) != standin::ClassId::Double || standin::rows(x) != m ||
            standin::cols(x) != n)
            return nullptr;
    const std::size_t *ajc = mxGetJc_730(a), *air = mxGetIr_730(a), *bjc = mxGetJc_730(b),
                      *bir = mxGetIr_730(b);
    const double *apr = mxGetPr(a), *bpr = mxGetPr(b);
    std::vector<std::size_t> jc(n + 1, 0), ir;
    std::vector<double> pr;
    for (std::size_t j = 0; j < n; ++j) {
        std::size_t ka = ajc[j], kb = bjc[j];
        while (ka < ajc[j + 1] || kb < bjc[j + 1]) {
            std::size_t i = 0;
            double v = 0;
            if (kb == bjc[j + 1] || (ka < ajc[j + 1] && air[ka] < bir[kb])) {
                i = air[ka];
                v = apr[ka++];
            } else if (ka == ajc[j + 1] || bir[kb] < air[ka]) {
                i = bir[kb];
                v = bpr[kb++];
            } else {
                i = air[ka];
                v = apr[ka++] + bpr[kb++];
            }
            if (v != 0) {
                ir.push_back(i);
                pr.push_back(v);
            }
        }
        jc[j + 1] = ir.size();
    }
    return standin::make_sparse(m, n, jc, ir, pr).release();
}

}  // namespace

standin::HostFunction plus_function(Plus p)
{
    auto zero_sparse = [](std::size_t n) { return std::vector<std::size_t>(n + 1, 0); };
    switch (p) {
        case Plus::Host: break;
        case Plus::DropsZeros:
            return [](int nrhs, mxArray* prhs[]) {
                return nrhs == 2 ? sum_dropping_zeros(prhs[0], prhs[1]) : nullptr;
            };
        case Plus::Dense:
            // Of the operands' size, where that stays within the limits.
            return [](int, mxArray* prhs[]) {
                const std::size_t n = standin::rows(prhs[0]);
                const std::size_t side = n * n <= dense_cells ? n : 1;
                return standin::make_dense(side, side).release();
            };
        case Plus::Scalar: return [](int, mxArray*[]) { return standin::make_dense(1, 1, {42.0}).release(); };
        case Plus::WrongOrder:
            return [zero_sparse](int, mxArray* prhs[]) {
                const std::size_t n = standin::rows(prhs[0]) + 1;
                return standin::make_sparse(n, n, zero_sparse(n), {}, {}).release();
            };
        case Plus::Chars:
            return
                [](int, mxArray*[]) { return standin::make_numeric(standin::ClassId::Char, 1, 3).release(); };
        case Plus::FirstInput: return [](int, mxArray* prhs[]) { return prhs[0]; };
        case Plus::SecondInput: return [](int nrhs, mxArray* prhs[]) { return nrhs > 1 ? prhs[1] : nullptr; };
        case Plus::Nothing: return [](int, mxArray*[]) -> mxArray* { return nullptr; };
        case Plus::Complex:
            return [zero_sparse](int, mxArray* prhs[]) {
                const std::size_t n = standin::rows(prhs[0]);
                return standin::make_complex_sparse(n, n, zero_sparse(n), {}, {}, {}).release();
            };
    }
    return {};
}

bool wrong_sum(Plus p) { return p != Plus::Host && p != Plus::DropsZeros; }

}  // namespace fuzz
