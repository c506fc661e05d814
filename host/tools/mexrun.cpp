// mexrun MODULE [INPUT.mtx|-] [OUTPUT.mtx]
//
// Calls a module on one matrix read in Matrix Market format and writes its
// one result in the same format: a dense result as "array real general", a
// sparse one as "coordinate real general" with its stored entries only.
// Values are printed with 17 significant digits so they read back exactly.
#include <cholmod.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/standin.hpp"

// CHOLMOD's reader keeps a few small blocks when it gives up on a malformed
// file; a leak checker should not take them for mexrun's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcholmod.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string read_input(const std::string& name)
{
    if (name == "-") {
        std::ios::sync_with_stdio(false);
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw Failure(name + ": " + std::strerror(errno));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CHOLMOD reads complex and pattern files as well; the modules take real
// values only, so say so rather than pass on something else.
void check_banner(const std::string& text, const std::string& name)
{
    std::string first = text.substr(0, text.find('\n'));
    std::transform(first.begin(), first.end(), first.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::istringstream words(first);
    std::string tag, object, format, field;
    words >> tag >> object >> format >> field;
    if (tag != "%%matrixmarket")
        return;
    if (field == "complex")
        throw Failure(name + ": complex matrices are not supported");
    if (field == "pattern")
        throw Failure(name + ": pattern matrices are not supported");
}

struct Cholmod {
    cholmod_common c;
    Cholmod()
    {
        cholmod_l_start(&c);
        c.print = 0;  // errors are reported here, once
    }
    ~Cholmod() { cholmod_l_finish(&c); }
    Cholmod(const Cholmod&) = delete;
    Cholmod& operator=(const Cholmod&) = delete;
};

standin::Array from_sparse(cholmod_sparse* A, cholmod_common* c, const std::string& name)
{
    if (A->stype != 0) {
        // Mirror the stored triangle into full storage.
        cholmod_sparse* full = cholmod_l_copy(A, 0, 1, c);
        if (!full)
            throw Failure(name + ": cannot expand the symmetric matrix");
        standin::Array out = from_sparse(full, c, name);
        cholmod_l_free_sparse(&full, c);
        return out;
    }
    if ((!A->sorted || !A->packed) && !cholmod_l_sort(A, c))
        throw Failure(name + ": cannot sort the matrix");
    const auto* p = static_cast<const SuiteSparse_long*>(A->p);
    const auto* i = static_cast<const SuiteSparse_long*>(A->i);
    const auto* x = static_cast<const double*>(A->x);
    std::vector<std::size_t> jc(A->ncol + 1), ir;
    std::vector<double> pr;
    for (std::size_t j = 0; j <= A->ncol; ++j)
        jc[j] = static_cast<std::size_t>(p[j]);
    ir.reserve(jc.back());
    pr.reserve(jc.back());
    for (std::size_t k = 0; k < jc.back(); ++k) {
        ir.push_back(static_cast<std::size_t>(i[k]));
        pr.push_back(x[k]);
    }
    try {
        return standin::make_sparse(A->nrow, A->ncol, jc, ir, pr);
    } catch (const std::invalid_argument& e) {
        throw Failure(name + ": " + e.what());
    }
}

standin::Array from_dense(const cholmod_dense* X)
{
    const auto* x = static_cast<const double*>(X->x);
    std::vector<double> v(X->nrow * X->ncol);
    for (std::size_t j = 0; j < X->ncol; ++j)
        for (std::size_t r = 0; r < X->nrow; ++r)
            v[r + j * X->nrow] = x[r + j * X->d];
    return standin::make_dense(X->nrow, X->ncol, v);
}

standin::Array read_matrix(const std::string& input)
{
    const std::string name = input == "-" ? "standard input" : input;
    std::string text = read_input(input);
    if (text.empty())
        throw Failure(name + ": empty input");
    check_banner(text, name);
    FILE* f = fmemopen(text.data(), text.size(), "r");
    if (!f)
        throw Failure(name + ": " + std::strerror(errno));
    Cholmod ch;
    int mtype = 0;
    // Preference 1: a symmetric sparse file comes back in full storage.
    void* m = cholmod_l_read_matrix(f, 1, &mtype, &ch.c);
    std::fclose(f);
    if (!m) {
        throw Failure(name + (ch.c.status == CHOLMOD_OUT_OF_MEMORY ? ": out of memory"
                                                                   : ": not a valid Matrix Market file"));
    }
    if (mtype == CHOLMOD_DENSE) {
        auto* X = static_cast<cholmod_dense*>(m);
        bool real = X->xtype == CHOLMOD_REAL;
        standin::Array out = real ? from_dense(X) : nullptr;
        cholmod_l_free_dense(&X, &ch.c);
        if (!real)
            throw Failure(name + ": only real matrices are supported");
        return out;
    }
    if (mtype == CHOLMOD_SPARSE) {
        auto* A = static_cast<cholmod_sparse*>(m);
        standin::Array out;
        std::string why = A->xtype == CHOLMOD_REAL ? "" : name + ": only real matrices are supported";
        if (why.empty()) {
            try {
                out = from_sparse(A, &ch.c, name);
            } catch (const Failure& e) {
                why = e.what();
            }
        }
        cholmod_l_free_sparse(&A, &ch.c);
        if (!why.empty())
            throw Failure(why);
        return out;
    }
    auto* T = static_cast<cholmod_triplet*>(m);
    cholmod_l_free_triplet(&T, &ch.c);
    throw Failure(name + ": unexpected matrix form");
}

void write_matrix(std::FILE* out, const mxArray* a)
{
    if (standin::class_of(a) != standin::ClassId::Double || standin::is_complex(a))
        throw Failure("the result is not a real double matrix");
    const std::size_t m = standin::rows(a), n = standin::cols(a);
    const std::vector<double> v = standin::values(a);
    if (!standin::is_sparse(a)) {
        std::fprintf(out, "%%%%MatrixMarket matrix array real general\n%zu %zu\n", m, n);
        for (double x : v)
            std::fprintf(out, "%.17g\n", x);
        return;
    }
    const std::vector<std::size_t> jc = standin::column_starts(a);
    const std::vector<std::size_t> ir = standin::row_indices(a);
    std::fprintf(out, "%%%%MatrixMarket matrix coordinate real general\n%zu %zu %zu\n", m, n, v.size());
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = jc[j]; k < jc[j + 1]; ++k)
            std::fprintf(out, "%zu %zu %.17g\n", ir[k] + 1, j + 1, v[k]);
}

int run(const std::string& module, const std::string& input, const std::string& output)
{
    // A command-line user names a file; dlopen would search the library path
    // for a bare name instead.
    const std::string path = module.find('/') == std::string::npos ? "./" + module : module;
    standin::Module mod(path);
    standin::Array in = read_matrix(input);
    standin::CallResult r = mod.call(1, {in.get()});
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 1;
    }
    std::FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "w");
    if (!out)
        throw Failure(output + ": " + std::strerror(errno));
    write_matrix(out, r.outputs.at(0).get());
    const bool failed = std::ferror(out) != 0;
    if ((out == stdout ? std::fflush(out) : std::fclose(out)) != 0 || failed)
        throw Failure((output.empty() ? std::string("standard output") : output) + ": write failed");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: mexrun MODULE [INPUT.mtx|-] [OUTPUT.mtx]\n");
        return 2;
    }
    try {
        return run(argv[1], argc > 2 ? argv[2] : "-", argc > 3 ? argv[3] : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mexrun: %s\n", e.what());
        return 1;
    }
}
