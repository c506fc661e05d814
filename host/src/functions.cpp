// The host functions a module may call back by name. Sparse operands are
// handled in time linear in their stored entries and order, never m·n, since
// modules pass matrices of order 10^5 with few entries.
#include <algorithm>
#include <map>
#include <string>

#include "core.hpp"

namespace standin::detail {
namespace {

double* re(const mxArray* a) { return static_cast<double*>(a->pr); }
double* im(const mxArray* a) { return static_cast<double*>(a->pi); }

mxArray* transpose(const mxArray* a)
{
    const std::size_t m = a->m, n = a->n;
    if (!a->sparse) {
        mxArray* t = create_dense(ClassId::Double, n, m, a->complex);
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t i = 0; i < m; ++i) {
                re(t)[j + i * n] = re(a)[i + j * m];
                if (a->complex)
                    im(t)[j + i * n] = -im(a)[i + j * m];
            }
        }
        return t;
    }
    // Counting sort by row: the transpose's column starts are the row counts'
    // running sums, and visiting columns in order keeps its rows ascending.
    const std::size_t nnz = a->jc[n];
    mxArray* t = create_sparse(ClassId::Double, n, m, nnz, a->complex);
    std::size_t* next = t->jc;
    for (std::size_t k = 0; k < nnz; ++k)
        ++next[a->ir[k] + 1];
    for (std::size_t r = 0; r < m; ++r)
        next[r + 1] += next[r];
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = a->jc[j]; k < a->jc[j + 1]; ++k) {
            const std::size_t dst = next[a->ir[k]]++;
            t->ir[dst] = j;
            re(t)[dst] = re(a)[k];
            if (a->complex)
                im(t)[dst] = -im(a)[k];
        }
    }
    // Each start has moved on to the next row's; shift them back.
    for (std::size_t r = m; r > 0; --r)
        next[r] = next[r - 1];
    next[0] = 0;
    return t;
}

SparseSum& sparse_sum_mode()
{
    static SparseSum mode = SparseSum::KeepsZeros;
    return mode;
}

// Merges the two patterns column by column. Kept zeros leave the result's
// pattern the union of the operands' patterns.
mxArray* add_sparse(const mxArray* a, const mxArray* b)
{
    const bool drop_zeros = sparse_sum_mode() == SparseSum::DropsZeros;
    const std::size_t n = a->n;
    mxArray* s = create_sparse(ClassId::Double, a->m, n, a->jc[n] + b->jc[n], false);
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
        std::size_t ia = a->jc[j], ib = b->jc[j];
        const std::size_t ea = a->jc[j + 1], eb = b->jc[j + 1];
        while (ia < ea || ib < eb) {
            if (ib == eb || (ia < ea && a->ir[ia] < b->ir[ib])) {
                s->ir[k] = a->ir[ia];
                re(s)[k] = re(a)[ia++];
            } else if (ia == ea || b->ir[ib] < a->ir[ia]) {
                s->ir[k] = b->ir[ib];
                re(s)[k] = re(b)[ib++];
            } else {
                s->ir[k] = a->ir[ia];
                re(s)[k] = re(a)[ia++] + re(b)[ib++];
            }
            if (!drop_zeros || re(s)[k] != 0)
                ++k;
        }
        s->jc[j + 1] = k;
    }
    return s;
}

// At least one operand dense: the first is copied (a sparse one scattered
// over zeros), then the second added, so each element is exactly a + b.
mxArray* add_dense(const mxArray* a, const mxArray* b)
{
    const std::size_t m = a->m, n = a->n;
    mxArray* s = create_dense(ClassId::Double, m, n, false);
    double* x = re(s);
    if (a->sparse) {
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = a->jc[j]; k < a->jc[j + 1]; ++k)
                x[a->ir[k] + j * m] = re(a)[k];
    } else {
        std::copy(re(a), re(a) + m * n, x);
    }
    if (b->sparse) {
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = b->jc[j]; k < b->jc[j + 1]; ++k)
                x[b->ir[k] + j * m] += re(b)[k];
    } else {
        for (std::size_t i = 0; i < m * n; ++i)
            x[i] += re(b)[i];
    }
    return s;
}

std::map<std::string, HostFunction>& shadows()
{
    static auto* s = new std::map<std::string, HostFunction>;
    return *s;
}

}  // namespace

int call_function(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    const std::string f = name ? name : "";
    if (auto it = shadows().find(f); it != shadows().end()) {
        mxArray* result = it->second(nrhs, prhs);
        if (nlhs >= 1 && plhs)
            plhs[0] = result;
        return 0;
    }
    const bool sum = f == "+";
    if (!sum && f != "ctranspose")
        fail("host: Undefined function '" + f + "'.");
    const int wanted = sum ? 2 : 1;
    if (nrhs != wanted || !prhs)
        fail("host: '" + f + "' takes " + (sum ? "two inputs." : "one input."));
    if (nlhs < 0 || nlhs > 1 || !plhs)
        fail("host: '" + f + "' gives one output.");
    for (int i = 0; i < nrhs; ++i) {
        if (!is_live(prhs[i]))
            fail("host: argument " + std::to_string(i + 1) + " of '" + f + "' is not a live array.");
        if (prhs[i]->cls != ClassId::Double)
            fail("host: '" + f + "' needs double operands.");
    }
    if (!sum) {
        plhs[0] = transpose(prhs[0]);
        return 0;
    }
    const mxArray* a = prhs[0];
    const mxArray* b = prhs[1];
    if (a->complex || b->complex)
        fail("host: '+' needs real operands.");
    if (a->m != b->m || a->n != b->n)
        fail("host: operands of '+' differ in size.");
    plhs[0] = a->sparse && b->sparse ? add_sparse(a, b) : add_dense(a, b);
    return 0;
}

}  // namespace standin::detail

namespace standin {

void set_sparse_sum(SparseSum mode) { detail::sparse_sum_mode() = mode; }

void shadow_function(const std::string& name, HostFunction function)
{
    if (function)
        detail::shadows()[name] = std::move(function);
    else
        detail::shadows().erase(name);
}

}  // namespace standin
