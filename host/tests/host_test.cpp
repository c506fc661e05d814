// The stand-in host against modules that behave and modules that do not.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

#include "fx_modes.hpp"
#include "standin/standin.hpp"
#include "standin/triplets.hpp"

using namespace standin;

// Under AddressSanitizer an impossible allocation must fail as it does
// without it, so that the host's out-of-memory path can be seen.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Loaded on first use and kept until the process exits, so the tests share one instance and its
// counter of steps after an error.
const Module& faulty()
{
    static const Module m(FX_FAULTY);
    return m;
}

const Module& copier()
{
    static const Module m(FX_COPY);
    return m;
}

// The 1×1 double that fx_faulty reads as its first input to choose what to do.
Array mode(FxMode m) { return make_dense(1, 1, {static_cast<double>(m)}); }

Array column(const std::vector<double>& v) { return make_dense(v.size(), 1, v); }

// A 3×4 sparse matrix with an empty column.
Array sparse34(std::size_t capacity = 0)
{
    // Column 0 holds rows 0 and 2, column 1 nothing, column 2 row 1, and column 3 all three rows.
    return make_sparse(3, 4, {0, 2, 2, 3, 6}, {0, 2, 1, 0, 1, 2}, {1, 2, 3, 4, 5, 6}, capacity);
}

// Sparse n×n with entries at the corners, so that transposing it must move
// entries across the whole order.
Array corners(std::size_t n)
{
    // Column 0 holds rows 0 and n - 1, the columns between are empty, and the last one holds row
    // 5. That row means n must be at least 6.
    std::vector<std::size_t> jc(n + 1, 2);
    jc[0] = 0;
    jc[n] = 3;
    return make_sparse(n, n, jc, {0, n - 1, 5}, {1.5, -2, 3});
}

// A sparse column far longer than 2^31 with a few entries.
Array long_column(const std::vector<std::size_t>& ir, const std::vector<double>& pr)
{
    return make_sparse(3'000'000'000, 1, {0, ir.size()}, ir, pr);
}

// Entries by (row, column): the stored ones of a sparse array, the nonzero
// ones of a dense array.
using Entries = std::map<std::pair<std::size_t, std::size_t>, std::pair<double, double>>;

// Reduces an array to a map that does not depend on how it is stored, so results can be compared
// with ones computed here. Zeros stored in a sparse array are kept, while those of a dense array
// are left out.
Entries entries(const mxArray* a)
{
    Entries e;
    const std::vector<double> re = values(a);
    std::vector<double> im = imag_values(a);
    // Pads with zeros, so that an array without an imaginary part can be read like a complex one.
    im.resize(re.size());
    if (is_sparse(a)) {
        const std::vector<std::size_t> jc = column_starts(a), ir = row_indices(a);
        for (std::size_t j = 0; j < cols(a); ++j)
            for (std::size_t k = jc[j]; k < jc[j + 1]; ++k)
                e[{ir[k], j}] = {re[k], im[k]};
        return e;
    }
    // Dense values lie column by column: with 2 rows, k = 3 is row 1 of column 1. An array without
    // rows has no values, so the division by zero is not reached.
    for (std::size_t k = 0; k < re.size(); ++k)
        if (re[k] != 0 || im[k] != 0)
            e[{k % rows(a), k / rows(a)}] = {re[k], im[k]};
    return e;
}

// Negating a zero imaginary part gives -0.0, which compares equal to 0.0, so real entries still
// match.
Entries conjugate_transpose(const Entries& e)
{
    Entries t;
    for (const auto& [at, v] : e)
        t[{at.second, at.first}] = {v.first, -v.second};
    return t;
}

// Adds b into a copy of a over the union of their positions. Where both have an entry only the
// real parts are added, which suffices because '+' takes real operands. Entries that cancel stay
// in the map as zeros.
Entries merged(Entries a, const Entries& b)
{
    for (const auto& [at, v] : b) {
        auto [it, fresh] = a.emplace(at, v);
        if (!fresh)
            it->second.first += v.first;
    }
    return a;
}

// Drops the entries that are zero in both parts, to match what entries reports for a dense array.
Entries nonzero(Entries e)
{
    std::erase_if(e, [](const auto& kv) { return kv.second.first == 0 && kv.second.second == 0; });
    return e;
}

// Every test leaves the host with the arrays it found.
class Host : public ::testing::Test {
protected:
    void SetUp() override { start_ = live_arrays(); }
    // By now the test's own arrays are gone, so a higher count means that a call or a helper
    // leaked one.
    void TearDown() override { EXPECT_EQ(live_arrays(), start_); }

    // A call leaves behind its outputs and nothing else.
    static CallResult run(const Module& mod, int nlhs, const std::vector<const mxArray*>& in)
    {
        const std::size_t before = live_arrays();
        CallResult r = mod.call(nlhs, in);
        // The outputs are still held by r and therefore count as live. Anything beyond them was
        // left behind by the call, and this must hold after an error too.
        EXPECT_EQ(live_arrays(), before + r.outputs.size()) << r.error;
        if (!r.ok()) {
            EXPECT_TRUE(r.outputs.empty());
        }
        return r;
    }

    std::size_t start_ = 0;
};

// The pointers are borrowed: the arrays must stay alive until the call that uses them is over.
std::vector<const mxArray*> raw(const std::vector<Array>& arrays)
{
    std::vector<const mxArray*> out;
    for (const Array& a : arrays)
        out.push_back(a.get());
    return out;
}

// One faulty call and what the host must make of it. The operands are built by a function because
// every case needs arrays of its own, made only when its turn comes.
struct Misdeed {
    const char* label;
    FxMode what;
    int nlhs;
    std::function<std::vector<Array>()> operands;  // after the mode
    std::string error;                             // empty: the call succeeds
    // Counts what settling the call had to free, not what the module destroyed itself.
    std::size_t freed_by_host;
};

std::vector<Array> none() { return {}; }

// Turns array makers into one function that builds all the operands afresh whenever it is called.
// The fold over the comma runs from left to right, so the operands come in the order of the
// arguments.
template <typename... F>
std::function<std::vector<Array>()> make(F... f)
{
    return [=] {
        std::vector<Array> v;
        (v.push_back(f()), ...);
        return v;
    };
}

TEST_F(Host, CatchesEachMisdeedOfAModule)
{
    // After an error nothing is returned, so arrays the module had put in its output slots count
    // as freed by the host. That is why the empty slot and the doubled output each expect 1, and
    // the error exit expects 3. Destroyed arrays are not counted, and a refused allocation leaves
    // nothing to free.
    const std::vector<Misdeed> cases = {
        {"destroy twice", DestroyTwice, 1, none, "host: mxDestroyArray: array already destroyed.", 0},
        {"destroy an input", DestroyInput, 1, none, "host: mxDestroyArray: array not owned by the module.",
         0},
        {"destroy a stranger", DestroyStranger, 1, none, "host: mxDestroyArray: not an array of the host.",
         0},
        {"requested slot left empty", LeaveSlotEmpty, 2, none,
         "host: one or more output arguments not assigned.", 1},
        {"intermediate leaked", LeakIntermediate, 1, none, "", 1},
        {"input returned", ReturnInput, 1, none,
         "host: output argument 1 is not an array created in the call.", 0},
        {"destroyed array returned", ReturnDestroyed, 1, none,
         "host: output argument 1 was destroyed by the module.", 0},
        {"one array in two slots", ReturnTwice, 2, none,
         "host: output argument 2 is the same array as an earlier one.", 1},
        {"error exit after creating arrays", ErrorAfterCreating, 1, none, FX_STOP_MESSAGE, 3},
        {"unknown host function", UnknownFunction, 1, none, "host: Undefined function 'foo'.", 0},
        {"two outputs of ctranspose", TransposeTwoOutputs, 1, none, "host: 'ctranspose' gives one output.",
         0},
        {"m*n past size_t", OverflowDense, 1, none, "fx_faulty: out of memory.", 0},
        {"allocation fails", HugeDense, 1, none, "fx_faulty: out of memory.", 0},
        {"n+1 past size_t", OverflowSparseColumns, 1, none, "fx_faulty: out of memory.", 0},
        {"nzmax*8 past size_t", OverflowSparseCapacity, 1, none, "fx_faulty: out of memory.", 0},
        {"sum of different sizes", Sum, 1,
         make([] { return make_dense(2, 2); }, [] { return make_dense(2, 3); }),
         "host: operands of '+' differ in size.", 0},
        {"sum of sparse of different sizes", Sum, 1,
         make([] { return sparse34(); }, [] { return corners(9); }), "host: operands of '+' differ in size.",
         0},
        {"sum with a complex operand", Sum, 1,
         make([] { return make_dense(1, 2); }, [] { return make_complex(1, 2); }),
         "host: '+' needs real operands.", 0},
        {"sum with an int32 operand", Sum, 1,
         make([] { return make_dense(1, 2); }, [] { return make_numeric(ClassId::Int32, 1, 2); }),
         "host: '+' needs double operands.", 0},
        {"transpose of int8", Transpose, 1, make([] { return make_numeric(ClassId::Int8, 2, 2); }),
         "host: 'ctranspose' needs double operands.", 0},
        {"transpose of sparse logical", Transpose, 1, make([] {
             return make_sparse_logical(2, 2, {0, 1, 1}, {1});
         }),
         "host: 'ctranspose' needs double operands.", 0},
    };
    for (const Misdeed& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Array> in;
        // The mode goes first, so operand 0 reaches the module as prhs[1].
        in.push_back(mode(c.what));
        for (Array& a : c.operands())
            in.push_back(std::move(a));
        // The same module serves every case, so each one also shows that the call before it left
        // the host usable.
        CallResult r = run(faulty(), c.nlhs, raw(in));
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.freed_by_host, c.freed_by_host);
        if (r.ok()) {
            EXPECT_EQ(r.outputs.size(), static_cast<std::size_t>(c.nlhs));
        }
    }
}

// The identifier has to survive the throw apart from the message. One without a colon is refused,
// and the error that replaces it carries no identifier, as with the plain error exit. Running out
// of memory has an identifier of the host's own.
TEST_F(Host, RecordsTheIdentifierOfAnErrorExit)
{
    const struct {
        FxMode what;
        const char* error;
        const char* identifier;
    } cases[] = {
        {ErrorWithIdentifier, "fx_faulty: stopped at 50%.", FX_IDENTIFIER},
        {ErrorWithBadIdentifier, "host: mexErrMsgIdAndTxt: malformed identifier \"stopped\".", ""},
        {ErrorAfterCreating, FX_STOP_MESSAGE, ""},
        {HugeDense, "fx_faulty: out of memory.", "host:outOfMemory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Array m = mode(c.what);
        CallResult r = run(faulty(), 1, {m.get()});
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.identifier, c.identifier);
    }
}

TEST_F(Host, NothingRunsAfterTheErrorExit)
{
    Array m = mode(ErrorAfterCreating);
    // This call has to come first: it makes sure the module is loaded and gives the counter its
    // chance to move.
    EXPECT_EQ(run(faulty(), 1, {m.get()}).error, FX_STOP_MESSAGE);
    // RTLD_NOLOAD loads nothing and yields a handle only if the object is already in the process,
    // so the counter read below is the one the module used.
    void* handle = dlopen(FX_FAULTY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const int* steps = static_cast<const int*>(dlsym(handle, "fx_steps_after_error"));
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(*steps, 0);
    // Gives back only the reference taken above; the module stays loaded through faulty().
    dlclose(handle);
}

struct Operation {
    const char* label;
    FxMode what;
    std::function<std::vector<Array>()> operands;
};

// Works out the result on entry maps, independently of the host's own transpose and sum. The
// default case is SymmetricFromLower, where diagonal entries meet themselves and double: the dense
// {1, 2, 0, 3} gives 2 and 6 on the diagonal and 2 on either side.
Entries expected(FxMode what, const std::vector<Array>& in)
{
    switch (what) {
        case Transpose: return conjugate_transpose(entries(in[0].get()));
        case Sum: return merged(entries(in[0].get()), entries(in[1].get()));
        default: return merged(entries(in[0].get()), conjugate_transpose(entries(in[0].get())));
    }
}

TEST_F(Host, TransposesAndAddsLikeTheRealHost)
{
    const std::vector<Operation> cases = {
        {"dense transpose", Transpose, make([] {
             return make_dense(2, 3, {1, 2, 3, 4, 5, 6});
         })},
        {"complex dense transpose conjugates", Transpose, make([] {
             // The entry 3 - 6i at row 0, column 1 must come back as 3 + 6i at row 1, column 0.
             return make_complex(2, 2, {1, 2, 3, 4}, {5, 0, -6, 7});
         })},
        {"sparse transpose", Transpose, make([] { return sparse34(); })},
        {"sparse transpose of spare capacity", Transpose, make([] { return sparse34(20); })},
        {"sparse 0x3 transpose", Transpose, make([] {
             // The result is 3×0, which has no columns but still needs its one column start.
             return make_sparse(0, 3, {0, 0, 0, 0}, {}, {});
         })},
        {"complex sparse transpose conjugates", Transpose, make([] {
             return make_complex_sparse(2, 3, {0, 1, 1, 3}, {1, 0, 1}, {1, 2, 3}, {-1, 0, 4});
         })},
        {"sparse transpose of order 100000", Transpose, make([] { return corners(100'000); })},
        {"dense sum", Sum,
         make(
             [] {
                 return make_dense(2, 2, {1, 2, 3, 4});
             },
             [] {
                 return make_dense(2, 2, {0.5, 0, -3, 1});
             })},
        {"sparse sum", Sum,
         make([] { return sparse34(); },
              [] {
                  // Shares three positions with the other operand and adds one in its empty
                  // column, so the union holds 6 + 4 - 3 = 7 entries.
                  return make_sparse(3, 4, {0, 1, 2, 2, 4}, {2, 1, 0, 2}, {1, 1, 1, 1});
              })},
        {"sparse sum to zero keeps the entry", Sum,
         make(
             [] {
                 // The two values cancel exactly, yet the result must still store one entry, with
                 // the value zero.
                 return make_sparse(2, 1, {0, 1}, {0}, {1.5});
             },
             [] {
                 return make_sparse(2, 1, {0, 1}, {0}, {-1.5});
             })},
        {"dense + sparse", Sum,
         make([] { return make_dense(3, 4, std::vector<double>(12, 1)); }, [] { return sparse34(); })},
        {"sparse + dense", Sum,
         make([] { return sparse34(); }, [] { return make_dense(3, 4, std::vector<double>(12, -1)); })},
        {"sparse sum of long columns", Sum,
         make(
             [] {
                 // The last row lies above 2^31, so a row index kept in a signed 32-bit integer
                 // would fail here. Row 7 is in both operands and sums to 12.
                 return long_column({0, 7, 2'999'999'999}, {1, 2, 3});
             },
             [] {
                 return long_column({7, 12}, {10, 20});
             })},
        {"L + L' of a sparse lower triangle", SymmetricFromLower, make([] {
             // Four diagonal and three lower entries give 4 + 2 · 3 = 10 stored entries in the
             // sum.
             return make_sparse(4, 4, {0, 3, 4, 6, 7}, {0, 1, 3, 1, 2, 3, 3}, {2, -1, 4, 3, 0.5, 7, 1});
         })},
        {"L + L' of a dense lower triangle", SymmetricFromLower, make([] {
             return make_dense(2, 2, {1, 2, 0, 3});
         })},
        {"L + L' of order 100000", SymmetricFromLower, make([] {
             // Only the first and last columns hold entries: the two diagonal corners and the
             // lower left one. The sum fills all four corners.
             std::vector<std::size_t> jc(100'001, 2);
             jc[0] = 0;
             jc[100'000] = 3;
             return make_sparse(100'000, 100'000, jc, {0, 99'999, 99'999}, {1, 2, 3});
         })},
    };
    for (const Operation& c : cases) {
        SCOPED_TRACE(c.label);
        // Keeps the operands alive while in holds plain pointers to them; they are also needed for
        // the expected result afterwards.
        std::vector<Array> operands = c.operands();
        std::vector<const mxArray*> in = raw(operands);
        Array m = mode(c.what);
        in.insert(in.begin(), m.get());
        CallResult r = run(faulty(), 1, in);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.outputs.size(), 1u);
        const mxArray* out = r.outputs[0].get();
        const mxArray* a = operands[0].get();
        // A sum is sparse only if both operands are; a dense one on either side makes the result
        // dense.
        const bool sparse = c.what == Sum ? is_sparse(a) && is_sparse(operands[1].get()) : is_sparse(a);
        EXPECT_EQ(is_sparse(out), sparse);
        EXPECT_EQ(is_complex(out), is_complex(a));
        EXPECT_EQ(class_of(out), ClassId::Double);
        EXPECT_EQ(rows(out), c.what == Transpose ? cols(a) : rows(a));
        EXPECT_EQ(cols(out), c.what == Transpose ? rows(a) : cols(a));
        EXPECT_EQ(sparse_fault(out), "");
        // Sparse results store exactly the union of the operands' patterns.
        Entries want = expected(c.what, operands);
        // A stored zero counts for a sparse result, so the pattern is compared as well. For a
        // dense one entries has already left the zeros out, and the expected map must lose them
        // too.
        EXPECT_EQ(entries(out), sparse ? want : nonzero(want));
        // For SymmetricFromLower this also shows that the transposed intermediate was destroyed by
        // the module itself.
        EXPECT_EQ(r.freed_by_host, 0u);
    }
}

// As a real host's: what comes out zero is not stored, whichever operand
// held it, and the result is still well formed.
TEST_F(Host, SparseSumDropsZerosWhenToldTo)
{
    std::vector<Array> operands;
    // Together the operands cover five positions. Row 0 of column 0 cancels, row 2 of column 0
    // holds a zero in this operand alone, and row 2 of column 1 adds two zeros. That leaves 3 and
    // 2 when zeros are dropped.
    operands.push_back(make_sparse(3, 2, {{0, 0, 1.5}, {2, 0, 0.0}, {1, 1, 2.0}, {2, 1, -0.0}}));
    operands.push_back(make_sparse(3, 2, {{0, 0, -1.5}, {1, 0, 3.0}, {1, 1, -0.0}, {2, 1, 0.0}}));
    Array m = mode(Sum);
    std::vector<const mxArray*> in = raw(operands);
    in.insert(in.begin(), m.get());
    set_sparse_sum(SparseSum::DropsZeros);
    CallResult dropped = run(faulty(), 1, in);
    // Set back before the first assertion that can leave the test, so that a failure does not
    // carry the setting into other tests.
    set_sparse_sum(SparseSum::KeepsZeros);
    CallResult kept = run(faulty(), 1, in);
    ASSERT_TRUE(dropped.ok() && kept.ok()) << dropped.error << kept.error;
    const mxArray* out = dropped.outputs[0].get();
    EXPECT_EQ(sparse_fault(out), "");
    EXPECT_EQ(triplets(out), (std::vector<Triplet>{{1, 0, 3.0}, {1, 1, 2.0}}));
    EXPECT_EQ(triplets(kept.outputs[0].get()).size(), 5u);
}

TEST_F(Host, BuildsSparseArraysFromTriplets)
{
    const std::vector<Triplet> entries{{1, 0, -0.0}, {0, 2, 2.5}, {3, 2, -1.0}};
    Array a = make_sparse(4, 3, entries, 8);
    // Column 1 has no triplet, so its start equals the next one.
    EXPECT_EQ(column_starts(a.get()), (std::vector<std::size_t>{0, 1, 1, 3}));
    EXPECT_EQ(capacity(a.get()), 8u);
    EXPECT_EQ(triplets(a.get()), entries);
    // Triplets that differ only in the sign of a zero must compare unequal, otherwise the check
    // above would not notice a lost -0.0.
    EXPECT_NE(triplets(a.get()), (std::vector<Triplet>{{1, 0, 0.0}, {0, 2, 2.5}, {3, 2, -1.0}}));
    // A dense array yields no triplets, even though it has nonzero values.
    EXPECT_TRUE(triplets(make_dense(2, 2, {1, 2, 3, 4}).get()).empty());
    // Out of column order, beyond the columns, rows out of order.
    EXPECT_THROW(make_sparse(4, 3, {{0, 2, 1.0}, {0, 1, 1.0}}), std::invalid_argument);
    EXPECT_THROW(make_sparse(4, 3, {{0, 3, 1.0}}), std::invalid_argument);
    EXPECT_THROW(make_sparse(4, 3, {{2, 1, 1.0}, {1, 1, 1.0}}), std::invalid_argument);
}

// A sparse layout given by its raw index vectors. The number of columns is one less than the
// length of jc, and the room for entries is the length of ir.
struct Layout {
    const char* label;
    std::size_t m;
    std::vector<std::size_t> jc, ir;
    std::string fault;  // part of what sparse_fault says; empty when well formed
};

// The same broken layouts are refused by make_sparse and reported by
// sparse_fault when a module builds them.
TEST_F(Host, TellsMalformedSparseArraysApart)
{
    const std::vector<Layout> cases = {
        {"well formed", 3, {0, 2, 3}, {0, 2, 1}, ""},
        {"well formed, empty", 0, {0, 0}, {}, ""},
        {"starts not at 0", 3, {1, 2, 3}, {0, 2, 1}, "begin at 1"},
        {"starts descend", 3, {0, 2, 1}, {0, 2, 1}, "descend"},
        {"more entries than room", 3, {0, 2, 4}, {0, 1, 2}, "exceed the capacity"},
        {"row past m", 3, {0, 2, 3}, {0, 3, 1}, "not below 3"},
        {"repeated row", 3, {0, 2, 3}, {1, 1, 0}, "strictly ascending"},
        {"rows descend", 3, {0, 2, 3}, {2, 0, 1}, "strictly ascending"},
    };
    for (const Layout& c : cases) {
        SCOPED_TRACE(c.label);
        const std::size_t n = c.jc.size() - 1;
        // One value per row index, so that the layout is the only thing make_sparse can object to.
        std::vector<double> pr(c.ir.size(), 1.0);
        if (c.fault.empty()) {
            EXPECT_EQ(sparse_fault(make_sparse(c.m, n, c.jc, c.ir, pr).get()), "");
        } else {
            EXPECT_THROW(make_sparse(c.m, n, c.jc, c.ir, pr), std::invalid_argument);
        }

        // The module takes its index vectors as dense double arrays, and these small indices
        // convert exactly.
        std::vector<double> jc(c.jc.begin(), c.jc.end()), ir(c.ir.begin(), c.ir.end());
        Array m = mode(BuildSparse), rows_in = make_dense(1, 1, {static_cast<double>(c.m)});
        Array jc_in = column(jc), ir_in = column(ir);
        CallResult r = run(faulty(), 1, {m.get(), rows_in.get(), jc_in.get(), ir_in.get()});
        // The call succeeds even for a broken layout, because the host checks who owns an output
        // and not how it is laid out. Finding the fault is left to sparse_fault.
        ASSERT_TRUE(r.ok()) << r.error;
        const std::string fault = sparse_fault(r.outputs[0].get());
        if (c.fault.empty()) {
            EXPECT_EQ(fault, "");
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
    }
}

TEST_F(Host, HandsBackCopiesExactly)
{
    const double buffer[6] = {1, -2, 3.25, 0, 5e-300, 6};
    const std::vector<std::pair<const char*, std::function<Array()>>> cases = {
        {"dense",
         [] {
             return make_dense(2, 3, {1, 2, 3, 4, 5, 6});
         }},
        {"dense 0x0", [] { return make_dense(0, 0); }},
        {"dense view", [&] { return make_dense_view(3, 2, buffer); }},
        {"sparse", [] { return sparse34(); }},
        {"sparse with spare capacity", [] { return sparse34(11); }},
        {"sparse with no entries",
         [] {
             return make_sparse(4, 2, {0, 0, 0}, {}, {});
         }},
        {"sparse column of 1.25e9 rows",
         [] {
             // Copying it stays cheap because the work follows the three stored entries, not the
             // number of rows.
             return make_sparse(1'250'000'000, 1, {0, 3}, {0, 624'999'999, 1'249'999'999}, {1, 2, 3});
         }},
    };
    for (const auto& [label, build] : cases) {
        SCOPED_TRACE(label);
        Array in = build();
        CallResult r = run(copier(), 1, {in.get()});
        ASSERT_TRUE(r.ok()) << r.error;
        const mxArray* out = r.outputs[0].get();
        EXPECT_EQ(rows(out), rows(in.get()));
        EXPECT_EQ(cols(out), cols(in.get()));
        EXPECT_EQ(is_sparse(out), is_sparse(in.get()));
        EXPECT_EQ(values(out), values(in.get()));
        EXPECT_EQ(row_indices(out), row_indices(in.get()));
        EXPECT_EQ(column_starts(out), column_starts(in.get()));
        if (is_sparse(out)) {
            // The module asks for as much room as there are entries, so a spare capacity of 11
            // shrinks to 6. With no entries the capacity is still 1.
            EXPECT_EQ(capacity(out), std::max<std::size_t>(1, values(in.get()).size()));
        }
    }
    EXPECT_EQ(buffer[2], 3.25);  // a view's memory is left alone
}

// With nlhs = 0 the module still gets one slot to write to. The host hands back what it finds
// there, and would accept an empty slot as well.
TEST_F(Host, HandsBackSlotZeroEvenWithNoOutputRequested)
{
    Array in = make_dense(1, 1, {4});
    CallResult r = run(copier(), 0, {in.get()});
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(values(r.outputs[0].get()), std::vector<double>{4});
}

TEST_F(Host, PassesTheModulesErrorVerbatim)
{
    // A single array fails the module's test for double. The text must arrive without the "host: "
    // prefix of the host's own errors.
    Array in = make_numeric(ClassId::Single, 2, 2);
    CallResult r = run(copier(), 1, {in.get()});
    EXPECT_EQ(r.error, "fx_copy: one real double input expected.");
}

// The version function is optional: fx_copy exports it and fx_faulty does not, and both must load.
TEST(Loading, ReadsTheApiVersionWhenThereIsOne)
{
    EXPECT_TRUE(copier().has_api_version());
    EXPECT_EQ(copier().api_release(), 0x2018au);
    EXPECT_EQ(copier().api_version(), 0x08000000u);
    EXPECT_FALSE(faulty().has_api_version());
}

// Covers both ways loading can fail: the file cannot be opened as a library, because it is missing
// or is something else, or it opens but has no mexFunction. The message has to tell which.
TEST(Loading, RefusesWhatIsNotAModule)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/nonexistent/fx_copy.mexa64", "No such file"},
        {FX_NOGATE, "mexFunction"},
        {DATA_DIR "/sym.mtx", "sym.mtx"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path);
        try {
            Module m(path);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
}

TEST_F(Host, MakesArraysOfEachClass)
{
    const std::vector<ClassId> ids = {ClassId::Double, ClassId::Single,  ClassId::Int8,
                                      ClassId::Int32,  ClassId::Logical, ClassId::Char};
    for (ClassId id : ids) {
        Array a = make_numeric(id, 2, 3);
        EXPECT_EQ(class_of(a.get()), id);
        EXPECT_FALSE(is_sparse(a.get()));
        EXPECT_EQ(values(a.get()), std::vector<double>(6, 0.0));
        EXPECT_EQ(capacity(a.get()), 6u);
    }
    Array l = make_sparse_logical(3, 2, {0, 2, 3}, {0, 2, 1});
    EXPECT_EQ(class_of(l.get()), ClassId::Logical);
    // No values are passed for a sparse logical array: its stored entries all read as 1.
    EXPECT_EQ(values(l.get()), std::vector<double>(3, 1.0));
    // An empty real part stands for zeros.
    Array c = make_complex(1, 2, {}, {1, -1});
    EXPECT_EQ(values(c.get()), std::vector<double>(2, 0.0));
    EXPECT_EQ(imag_values(c.get()), (std::vector<double>{1, -1}));
    EXPECT_THROW(make_dense(2, 2, {1, 2, 3}), std::invalid_argument);
    // 2^33 · 2^33 is 2^66 elements, which wraps to 0 in a 64-bit size_t. No call is running, so
    // the failure is std::bad_alloc and not a call's error.
    EXPECT_THROW(make_numeric(ClassId::Double, std::size_t{1} << 33, std::size_t{1} << 33), std::bad_alloc);
}

}  // namespace
