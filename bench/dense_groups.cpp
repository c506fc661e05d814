// Dense packing and unpacking, double and single: one group driven by a
// table of what differs between them.
#include <cstring>

#include "bench/groups.hpp"
#include "bench/kernels.hpp"
#include "bench/reference.hpp"
#include "hostapi/host_api.hpp"

namespace bench {

namespace {

template <class T>
struct DenseGroup {
    const char* group;
    const char* pages_group;  // the same on many pages; empty if not timed
    bool packs;               // the input is the n×n matrix, the result its packed vector
    double scale;
    void (*kernel)(i64, const T*, T*);
    void (*literal)(i64, const T*, T*, T);
    const char* kernel_name;
    // The whole call, where the modules take this element type; null if not.
    standin::Module Modules::*module;
    const char* module_name;
    // LAPACK's conversion, where there is one; null if not.
    void (*lapack)(i64, const double*, double*);
    const char* lapack_name;     // in the check
    const char* lapack_variant;  // in the figures
    std::uint64_t seeds[2];      // of the input and of the copy's source
};

const DenseGroup<double> double_groups[] = {
    {"dense pack",
     "pages pack",
     true,
     layout::pack_scale,
     kernels::pack_dense,
     literal_pack<double>,
     "packtri1",
     &Modules::pack,
     "packtri",
     lapack_pack,
     "dtrttp",
     "dtrttp + scale",
     {1, 2}},
    {"dense unpack",
     "pages unpack",
     false,
     layout::unpack_scale,
     kernels::unpack_dense,
     literal_unpack<double>,
     "unpacktri1",
     &Modules::unpack,
     "unpacktri",
     lapack_unpack,
     "dtpttr",
     "dtpttr + scale + mirror",
     {3, 4}},
};

const DenseGroup<float> single_groups[] = {
    {"single pack",
     "",
     true,
     layout::pack_scale,
     kernels::pack_dense,
     literal_pack<float>,
     "single packtri1",
     nullptr,
     "",
     nullptr,
     "",
     "",
     {1, 2}},
    {"single unpack",
     "",
     false,
     layout::unpack_scale,
     kernels::unpack_dense,
     literal_unpack<float>,
     "single unpacktri1",
     nullptr,
     "",
     nullptr,
     "",
     "",
     {3, 4}},
};

// The group g at order n on `pages` pages of the same order, one after the
// other in memory as in an array of more dimensions. The whole call is timed
// on one page only; on many, a loop of one call a page stands beside the
// kernels' loop over the pages.
template <class T>
void run(Setup& setup, const DenseGroup<T>& g, const std::string& group, i64 n, i64 pages)
{
    const std::size_t length = static_cast<std::size_t>(layout::packed_length(n));
    const std::size_t cells = static_cast<std::size_t>(n * n);
    const std::size_t in = g.packs ? cells : length, out = g.packs ? length : cells;
    const std::size_t count = static_cast<std::size_t>(pages);
    const std::size_t out_bytes = out * count * sizeof(T);
    const T scale = static_cast<T>(g.scale);
    Buffer x(in * count * sizeof(T)), y(out_bytes), src(out_bytes);
    fill_values(x.as<T>(), in * count, g.seeds[0]);
    fill_values(src.as<T>(), out * count, g.seeds[1]);
    const auto each_page = [&](auto work) {
        for (std::size_t p = 0; p < count; ++p)
            work(p * in, p * out);
    };
    const auto kernel = [&](T* result) {
        each_page([&](std::size_t from, std::size_t to) { g.kernel(n, x.as<T>() + from, result + to); });
    };
    const auto literal = [&](T* result) {
        each_page(
            [&](std::size_t from, std::size_t to) { g.literal(n, x.as<T>() + from, result + to, scale); });
    };
    const bool one_page = pages == 1;
    const standin::Module* module = g.module ? &(setup.m.*g.module) : nullptr;
    const standin::Module* versus =
        one_page && g.module && setup.versus ? &(setup.versus.get()->*g.module) : nullptr;
    // The host's view of each page.
    std::vector<standin::Array> inputs;
    if (module)
        each_page([&](std::size_t from, std::size_t) {
            inputs.push_back(g.packs ? standin::make_dense_view(static_cast<std::size_t>(n),
                                                                static_cast<std::size_t>(n), x.d() + from)
                                     : standin::make_dense_view(length, 1, x.d() + from));
        });

    {  // Every variant that makes a result makes the literal loop's bits.
        Buffer ref(out_bytes);
        literal(ref.as<T>());
        kernel(y.as<T>());
        expect_same(y.p, ref.p, out_bytes, g.kernel_name);
        if (module) {
            standin::Array r = call(*module, inputs[0].get());
            expect_same(mxGetPr(r.get()), ref.p, out * sizeof(T), g.module_name);
        }
        if (one_page && g.lapack && have_lapack) {
            g.lapack(n, x.d(), y.d());
            expect_same(y.p, ref.p, out_bytes, g.lapack_name);
        }
    }

    std::vector<Variant> vs;
    per_memory(
        vs, {out_bytes},
        [&](Room& r) {
            std::memcpy(r.d(0), src.p, out_bytes);
            keep(r.d(0));
        },
        [&](Room& r) {
            kernel(r.as<T>(0));
            keep(r.d(0));
        },
        {}, one_page ? module : nullptr, versus, one_page && module ? inputs[0].get() : nullptr);
    if (!one_page && module)
        vs.push_back({"2-D calls",
                      Memory::calloc,
                      [&] {
                          for (const standin::Array& page : inputs)
                              call(*module, page.get()).reset();
                      },
                      {},
                      [] { set_allocator(Memory::calloc, false); }});
    stream_copy_baseline(vs, out_bytes, src, y);
    vs.push_back({"literal loop", Memory::reused, [&] {
                      literal(y.as<T>());
                      keep(y.p);
                  }});
    if (one_page && g.lapack && have_lapack)
        vs.push_back({g.lapack_variant, Memory::reused, [&] {
                          g.lapack(n, x.d(), y.d());
                          keep(y.p);
                      }});
    measure(setup.o, group, n, static_cast<double>(out_bytes), vs, "memcpy");
}

template <class T, std::size_t count>
bool run_from(Setup& setup, const DenseGroup<T> (&groups)[count], const std::string& group, i64 n, i64 pages)
{
    for (const DenseGroup<T>& g : groups)
        if (group == g.group || group == g.pages_group) {
            run(setup, g, group, n, group == g.group ? 1 : pages);
            return true;
        }
    return false;
}

}  // namespace

void dense_group(Setup& setup, const std::string& group, i64 n, i64 pages)
{
    if (!run_from(setup, double_groups, group, n, pages) && !run_from(setup, single_groups, group, n, pages))
        fail("no dense group " + group);
}

}  // namespace bench
