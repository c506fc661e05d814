/*
 * Swaps what the host's "+" returns, so that a call can meet a correct sum or a bad one. set_plus
 * picks how the built-in sparse sum treats zeros and installs the replacement that plus_function
 * builds; wrong_sum tells which choices give a bad result. The setting is global to the host and
 * holds until the next set_plus.
 */
#include "fuzz/host_sums.hpp"

#include <cstddef>
#include <vector>

#include "fuzz/inputs.hpp"
#include "hostapi/host_api.hpp"

namespace fuzz {
namespace {

// What a user's own plus.m gives under p.
standin::HostFunction plus_function(Plus p)
{
    // Column starts of an n-column sparse matrix without entries: n + 1 zeros, so n = 3 gives {0,
    // 0, 0, 0}.
    auto zero_sparse = [](std::size_t n) { return std::vector<std::size_t>(n + 1, 0); };
    switch (p) {
        // Both leave the function empty, and set_sparse_sum alone tells them apart.
        case Plus::Host:
        case Plus::DropsZeros: break;
        case Plus::Dense:
            // Of the operands' size, where that stays within the limits.
            return [](int, mxArray* prhs[]) {
                const std::size_t n = standin::rows(prhs[0]);
                const std::size_t side = n * n <= dense_cells ? n : 1;
                return standin::make_dense(side, side).release();
            };
        case Plus::Scalar: return [](int, mxArray*[]) { return standin::make_dense(1, 1, {42.0}).release(); };
        // Real and sparse like a proper sum, but one row and column too large: operands with 3
        // rows give a 4×4 result.
        case Plus::WrongOrder:
            return [zero_sparse](int, mxArray* prhs[]) {
                const std::size_t n = standin::rows(prhs[0]) + 1;
                return standin::make_sparse(n, n, zero_sparse(n), {}, {}).release();
            };
        case Plus::Chars:
            return
                [](int, mxArray*[]) { return standin::make_numeric(standin::ClassId::Char, 1, 3).release(); };
        // Hands back an operand itself, not a new array, so the result aliases an input of the
        // sum.
        case Plus::FirstInput: return [](int, mxArray* prhs[]) { return prhs[0]; };
        case Plus::SecondInput: return [](int nrhs, mxArray* prhs[]) { return nrhs > 1 ? prhs[1] : nullptr; };
        case Plus::Nothing: return [](int, mxArray*[]) -> mxArray* { return nullptr; };
        // Order and storage match the operands; being complex sets it apart, even with no entries.
        case Plus::Complex:
            return [zero_sparse](int, mxArray* prhs[]) {
                const std::size_t n = standin::rows(prhs[0]);
                return standin::make_complex_sparse(n, n, zero_sparse(n), {}, {}, {}).release();
            };
    }
    return {};
}

}  // namespace

void set_plus(Plus p)
{
    standin::set_sparse_sum(p == Plus::DropsZeros ? standin::SparseSum::DropsZeros
                                                  : standin::SparseSum::KeepsZeros);
    standin::shadow_function("+", plus_function(p));
}

// Dropping zeros still gives a correct sum, so it is excluded along with Host; a newly added Plus
// value counts as wrong unless it is listed here.
bool wrong_sum(Plus p) { return p != Plus::Host && p != Plus::DropsZeros; }

}  // namespace fuzz
