// Sparse packing and unpacking, and small calls of every module.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "bench/groups.hpp"
#include "bench/kernels.hpp"
#include "bench/reference.hpp"
#include "hostapi/host_api.hpp"

namespace bench {

namespace {

// The copy of a sparse group: `count` values and as many row indices into
// the first two arrays of a room.
std::function<void(Room&)> sparse_copy(const Buffer& values, const Buffer& indices, std::size_t count)
{
    // The lambda holds both buffers by reference, so they must outlive every variant that runs it;
    // the two sparse groups declare them ahead of their list of variants. A value and a row index
    // take 8 bytes each, so 100 entries copy 800 bytes and then another 800.
    return [&values, &indices, count](Room& r) {
        std::memcpy(r.d(0), values.p, count * 8);
        std::memcpy(r.z(1), indices.p, count * 8);
        keep(r.d(0));
        keep(r.z(1));
    };
}

// Fails unless (pr, ir, jc) is the symmetric matrix of c: the pattern of
// c.s, each entry its packed element, scaled off the diagonal.
void expect_symmetric(const SparseCase& c, const double* pr, const std::size_t* ir, const std::size_t* jc,
                      const std::string& what)
{
    const i64 n = c.n;
    const std::size_t nnz = c.s.ir.size();
    // The count is compared before the row indices, so that ir is read over nnz entries only once
    // jc[n] has said that it holds that many. With the pattern settled, the loop below can walk pr
    // by the columns and rows of c.s.
    if (jc[n] != nnz || std::memcmp(ir, c.s.ir.data(), nnz * 8) != 0 ||
        std::memcmp(jc, c.s.jc.data(), static_cast<std::size_t>(n + 1) * 8) != 0)
        fail(what + " does not give back the pattern");
    for (i64 j = 0; j < n; ++j)
        for (std::size_t k = c.s.jc[static_cast<std::size_t>(j)]; k < c.s.jc[static_cast<std::size_t>(j) + 1];
             ++k) {
            const i64 i = static_cast<i64>(c.s.ir[k]);
            // The packed vector holds the lower triangle alone, so an entry above the diagonal is
            // looked up at its mirror: (0, 2) takes the position of (2, 0).
            const std::size_t p =
                static_cast<std::size_t>(layout::packed_position(n, std::max(i, j), std::min(i, j)));
            // The binary search needs c.packed.ir in ascending order. It gives the first index not
            // below p and is used without a further comparison, so c.packed must store an entry
            // for each lower element of the pattern.
            const std::size_t at = static_cast<std::size_t>(
                std::lower_bound(c.packed.ir.begin(), c.packed.ir.end(), p) - c.packed.ir.begin());
            const double v = c.packed.pr[at];
            // Bits are compared, not values: 0 and -0 count as different, and a NaN must come back
            // with the same bits.
            if (std::bit_cast<std::uint64_t>(pr[k]) !=
                std::bit_cast<std::uint64_t>(i == j ? v : v * layout::unpack_scale))
                fail(what + " differs from the literal loop");
        }
}

}  // namespace

// Holds the kernels and then the module to c.packed, byte for byte, before anything is timed.
// Inputs are copied into Buffers for the kernels and into a sparse array for the module, so both
// work on the same entries.
void sparse_pack(Setup& setup, const SparseCase& c)
{
    const i64 n = c.n;
    const std::size_t nnz = c.s.ir.size();
    const std::size_t kept = c.packed.ir.size();
    const std::size_t firsts = static_cast<std::size_t>(n) * 8;
    Buffer values(nnz * 8), indices(nnz * 8);
    std::memcpy(values.p, c.s.pr.data(), nnz * 8);
    std::memcpy(indices.p, c.s.ir.data(), nnz * 8);
    standin::Array input = make_sparse(c.s, static_cast<std::size_t>(n), static_cast<std::size_t>(n));

    {
        // The outputs have room for exactly the kept entries here, while the timed room further
        // down has nnz. A full 3x3 matrix stores 9 entries and keeps 6, so y is 48 bytes. The
        // result is a single column, hence the two column starts of yjc, the second of which is
        // the number of entries.
        Buffer y(kept * 8), yir(kept * 8), yjc(16), first(firsts);
        kernels::pack_sparse(n, values.d(), indices.z(), c.s.jc.data(), y.d(), yir.z(), yjc.z(), first.z());
        if (yjc.z()[1] != kept || std::memcmp(y.p, c.packed.pr.data(), kept * 8) != 0 ||
            std::memcmp(yir.p, c.packed.ir.data(), kept * 8) != 0)
            fail("the sparse packing kernels differ from the literal loop");
        standin::Array r = call(setup.m.pack, input.get());
        if (mxGetJc_730(r.get())[1] != kept ||
            std::memcmp(mxGetPr(r.get()), c.packed.pr.data(), kept * 8) != 0 ||
            std::memcmp(mxGetIr_730(r.get()), c.packed.ir.data(), kept * 8) != 0)
            fail("sparse packtri differs from the literal loop");
    }

    // The packed result, copied into a result of exactly its room.
    standin::Array result = make_sparse(c.packed, static_cast<std::size_t>(layout::packed_length(n)), 1);
    // The bytes are those of the whole result: 8 for a value and 8 for a row index per kept entry,
    // and 16 for two column starts. With 6 kept entries that is 6 * 16 + 16 = 112. The baseline
    // borrows the pointer to result, which stays in scope until measure has returned.
    const CallBaseline copied{&setup.sparse_copy, result.get(), kept * 16 + 16};
    std::vector<Variant> vs;
    // The room: values and row indices as the copy's (the kernel uses the
    // kept part), the two column starts and each column's first kept entry.
    per_memory(
        vs, {nnz * 8, nnz * 8, 16, firsts}, sparse_copy(values, indices, nnz),
        [&](Room& r) {
            kernels::pack_sparse(n, values.d(), indices.z(), c.s.jc.data(), r.d(0), r.z(1), r.z(2), r.z(3));
            keep(r.d(0));
        },
        {}, &setup.m.pack, versus_taking(setup.versus ? &setup.versus->pack : nullptr, input.get()),
        input.get(), &copied);
    // The literal loop writes to these same two buffers in every run, which is why it is listed
    // under reused memory.
    Buffer y(kept * 8), yir(kept * 8);
    vs.push_back({"literal loop", Memory::reused, [&] {
                      literal_pack_sparse(n, values.d(), indices.z(), c.s.jc.data(), y.d(), yir.z());
                      keep(y.p);
                  }});
    measure(setup.o, "sparse pack", n, static_cast<double>(c.bytes()), vs, "memcpy");
}

// The checks form a chain: the literal loop is held to the matrix of c, the kernels to the literal
// loop's bytes, and the module's result to the matrix again. Only then are the variants built and
// timed.
void sparse_unpack(Setup& setup, const SparseCase& c)
{
    const i64 n = c.n;
    const std::size_t nnz = c.s.ir.size();
    const std::size_t kept = c.packed.ir.size();
    const std::size_t length = static_cast<std::size_t>(layout::packed_length(n));
    const std::size_t starts = static_cast<std::size_t>(n + 1) * 8;
    const std::size_t columns = static_cast<std::size_t>(n) * 8;
    const std::size_t counted = static_cast<std::size_t>(kernels::unpack_sparse_counts(n)) * 8;
    Buffer x(kept * 8), xir(kept * 8);
    std::memcpy(x.p, c.packed.pr.data(), kept * 8);
    std::memcpy(xir.p, c.packed.ir.data(), kept * 8);
    Buffer values(nnz * 8), indices(nnz * 8);
    std::memcpy(values.p, c.s.pr.data(), nnz * 8);
    std::memcpy(indices.p, c.s.ir.data(), nnz * 8);
    standin::Array input = make_sparse(c.packed, length, 1);
    const std::size_t* xjc = c.packed.jc.data();

    {
        Buffer ref(nnz * 8), refir(nnz * 8), refjc(starts), next(columns);
        // The literal loop is handed column starts that are all zero, here and before each timed
        // run; next is handed over as it is.
        std::memset(refjc.p, 0, refjc.bytes);
        literal_unpack_sparse(n, x.d(), xir.z(), kept, ref.d(), refir.z(), refjc.z(), next.z());
        expect_symmetric(c, ref.d(), refir.z(), refjc.z(), "the literal sparse unpacking");
        Buffer y(nnz * 8), yir(nnz * 8), yjc(starts), counts(counted), spread(nnz * 8), spread_ir(nnz * 8);
        // The kernels' counts must start at zero too. In the timed runs r.clear(3) does this for
        // the same array.
        std::memset(counts.p, 0, counts.bytes);
        kernels::unpack_sparse(n, x.d(), xir.z(), xjc, y.d(), yir.z(), yjc.z(), counts.z(), spread.d(),
                               spread_ir.z());
        expect_same(y.p, ref.p, nnz * 8, "the sparse unpacking kernels");
        expect_same(yir.p, refir.p, nnz * 8, "the sparse unpacking kernels");
        expect_same(yjc.p, refjc.p, starts, "the sparse unpacking kernels");
        standin::Array r = call(setup.m.unpack, input.get());
        expect_symmetric(c, mxGetPr(r.get()), mxGetIr_730(r.get()), mxGetJc_730(r.get()), "sparse unpacktri");
    }

    // The symmetric result, copied into a result of exactly its room.
    standin::Array result = make_sparse(c.s, static_cast<std::size_t>(n), static_cast<std::size_t>(n));
    // As for packing, but with n + 1 column starts: a full 3x3 matrix gives 9 * 16 + 4 * 8 = 176
    // bytes.
    const CallBaseline copied{&setup.sparse_copy, result.get(), nnz * 16 + starts};
    std::vector<Variant> vs;
    // The room: the matrix's values and row indices, as the copy's; its
    // column starts; the columns' and bands' counts, which start out as
    // zero; and the room a band is spread from.
    per_memory(
        vs, {nnz * 8, nnz * 8, starts, counted, nnz * 8, nnz * 8}, sparse_copy(values, indices, nnz),
        [&](Room& r) {
            // The slot numbers follow the list of sizes above. Slot 3 is the counts, which the
            // clearing hook names by number as well, so a slot put in ahead of it means changing
            // both places.
            kernels::unpack_sparse(n, x.d(), xir.z(), xjc, r.d(0), r.z(1), r.z(2), r.z(3), r.d(4), r.z(5));
            keep(r.d(0));
        },
        [](Room& r) { r.clear(3); }, &setup.m.unpack,
        versus_taking(setup.versus ? &setup.versus->unpack : nullptr, input.get()), input.get(), &copied);
    Buffer y(nnz * 8), yir(nnz * 8), yjc(starts), next(columns);
    // The empty braces take the place of the after hook, so the memset becomes the before hook and
    // stays out of the timed span. Without it a second run would start from the column starts the
    // first one left.
    vs.push_back({"literal loop",
                  Memory::reused,
                  [&] {
                      literal_unpack_sparse(n, x.d(), xir.z(), kept, y.d(), yir.z(), yjc.z(), next.z());
                      keep(y.p);
                  },
                  {},
                  [&] { std::memset(yjc.p, 0, yjc.bytes); }});
    measure(setup.o, "sparse unpack", n, static_cast<double>(c.bytes()), vs, "memcpy");
}

void small_calls(Setup& setup, i64 n)
{
    std::vector<double> dense(static_cast<std::size_t>(n * n));
    fill_values(dense.data(), dense.size(), 6);
    // Mirrors the lower triangle into the upper one to make the matrix symmetric. For n = 3,
    // element 3, which is (0, 1), takes the value of element 1, which is (1, 0).
    for (i64 j = 0; j < n; ++j)
        for (i64 i = 0; i < j; ++i)
            dense[static_cast<std::size_t>(i + j * n)] = dense[static_cast<std::size_t>(j + i * n)];
    std::vector<double> packed(static_cast<std::size_t>(layout::packed_length(n)));
    literal_pack(n, dense.data(), packed.data(), layout::pack_scale);
    const SparseCase c = sparse_case(n);
    // The variants keep only raw pointers to these arrays, so the arrays must live until measure
    // returns.
    standin::Array dx = standin::make_dense(static_cast<std::size_t>(n), static_cast<std::size_t>(n), dense);
    standin::Array px = standin::make_dense(packed.size(), 1, packed);
    standin::Array sx = make_sparse(c.s, static_cast<std::size_t>(n), static_cast<std::size_t>(n));
    standin::Array spx = make_sparse(c.packed, packed.size(), 1);
    standin::Array scalar = standin::make_dense(1, 1, {1.0});

    // Each run is a call and the destruction of its result, for every module
    // alike.
    std::vector<Variant> vs;
    // mod is captured by reference and in by value, so the modules must stay loaded in setup while
    // the variants run. Since a before hook is set, one_sample_here reads the clock around each
    // call, and setting the allocator is not timed.
    const auto add = [&](const std::string& name, const standin::Module& mod, const mxArray* in) {
        vs.push_back({name,
                      Memory::calloc,
                      [&mod, in] { call(mod, in).reset(); },
                      {},
                      [] { set_allocator(Memory::calloc, false); }});
    };
    add("1x1 module", setup.null, scalar.get());
    // The pointer to member picks the same module from this build and from the other one. The
    // second variant is added only if versus_taking returns a module for this input.
    const auto add_both = [&](const std::string& name, standin::Module Modules::*module, const mxArray* in) {
        add(name, setup.m.*module, in);
        if (const standin::Module* versus =
                versus_taking(setup.versus ? &(setup.versus.get()->*module) : nullptr, in))
            add("versus " + name, *versus, in);
    };
    add_both("packtri dense", &Modules::pack, dx.get());
    add_both("unpacktri dense", &Modules::unpack, px.get());
    add_both("packtri sparse", &Modules::pack, sx.get());
    add_both("unpacktri sparse", &Modules::unpack, spx.get());
    // Passing 0 bytes makes measure print microseconds and no throughput. The ratios are taken to
    // the call of the 1x1 module.
    measure(setup.o, "small calls", n, 0, vs, "1x1 module");
}

}  // namespace bench
