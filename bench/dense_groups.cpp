// Dense packing and unpacking, double and single, real and complex: one
// group driven by a table of what differs between them.
#include <cstring>
#include <type_traits>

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
    // For a complex group, the same of the imaginary part, which follows the
    // real part in every buffer; null for a real one.
    void (*imag_kernel)(i64, const T*, T*);
    void (*imag_literal)(i64, const T*, T*, T);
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
     nullptr,
     nullptr,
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
     nullptr,
     nullptr,
     "unpacktri1",
     &Modules::unpack,
     "unpacktri",
     lapack_unpack,
     "dtpttr",
     "dtpttr + scale + mirror",
     {3, 4}},
};

const DenseGroup<double> complex_groups[] = {
    {"complex pack",
     "",
     true,
     layout::pack_scale,
     kernels::pack_dense,
     literal_pack<double>,
     kernels::pack_dense_imag,
     literal_pack_imag<double>,
     "complex packtri1",
     &Modules::pack,
     "complex packtri",
     nullptr,
     "",
     "",
     {5, 6}},
    {"complex unpack",
     "",
     false,
     layout::unpack_scale,
     kernels::unpack_dense,
     literal_unpack<double>,
     kernels::unpack_dense_imag,
     literal_unpack_imag<double>,
     "complex unpacktri1",
     &Modules::unpack,
     "complex unpacktri",
     nullptr,
     "",
     "",
     {7, 8}},
};

const DenseGroup<float> single_groups[] = {
    {"single pack",
     "single pages pack",
     true,
     layout::pack_scale_single,
     kernels::pack_dense,
     literal_pack<float>,
     nullptr,
     nullptr,
     "single packtri1",
     &Modules::pack,
     "single packtri",
     nullptr,
     "",
     "",
     {1, 2}},
    {"single unpack",
     "single pages unpack",
     false,
     layout::unpack_scale_single,
     kernels::unpack_dense,
     literal_unpack<float>,
     nullptr,
     nullptr,
     "single unpacktri1",
     &Modules::unpack,
     "single unpacktri",
     nullptr,
     "",
     "",
     {3, 4}},
    {"complex single pack",
     "",
     true,
     layout::pack_scale_single,
     kernels::pack_dense,
     literal_pack<float>,
     kernels::pack_dense_imag,
     literal_pack_imag<float>,
     "complex single packtri1",
     &Modules::pack,
     "complex single packtri",
     nullptr,
     "",
     "",
     {5, 6}},
    {"complex single unpack",
     "",
     false,
     layout::unpack_scale_single,
     kernels::unpack_dense,
     literal_unpack<float>,
     kernels::unpack_dense_imag,
     literal_unpack_imag<float>,
     "complex single unpacktri1",
     &Modules::unpack,
     "complex single unpacktri",
     nullptr,
     "",
     "",
     {7, 8}},
};

// The group g at order n on `pages` pages of the same order, one after the
// other in memory as in an array of more dimensions: the whole call takes
// the whole array, and on many pages (double) a loop of one 2-D call a page
// stands beside it and the kernels' loop over the pages.
template <class T>
void run(Setup& setup, const DenseGroup<T>& g, const std::string& group, i64 n, i64 pages)
{
    const std::size_t length = static_cast<std::size_t>(layout::packed_length(n));
    const std::size_t cells = static_cast<std::size_t>(n * n);
    const std::size_t in = g.packs ? cells : length, out = g.packs ? length : cells;
    const std::size_t count = static_cast<std::size_t>(pages);
    // A complex group's buffers hold the real part, then the imaginary one.
    const bool complex = g.imag_kernel != nullptr;
    const std::size_t parts = complex ? 2 : 1;
    const std::size_t in_part = in * count, out_part = out * count;
    const std::size_t out_bytes = out_part * parts * sizeof(T);
    const T scale = static_cast<T>(g.scale);
    Buffer x(in_part * parts * sizeof(T)), y(out_bytes), src(out_bytes);
    fill_values(x.as<T>(), in_part * parts, g.seeds[0]);
    fill_values(src.as<T>(), out_part * parts, g.seeds[1]);
    const auto each_page = [&](auto work) {
        for (std::size_t p = 0; p < count; ++p)
            work(p * in, p * out);
    };
    const auto kernel = [&](T* result) {
        each_page([&](std::size_t from, std::size_t to) { g.kernel(n, x.as<T>() + from, result + to); });
        if (complex)
            each_page([&](std::size_t from, std::size_t to) {
                g.imag_kernel(n, x.as<T>() + in_part + from, result + out_part + to);
            });
    };
    const auto literal = [&](T* result) {
        each_page(
            [&](std::size_t from, std::size_t to) { g.literal(n, x.as<T>() + from, result + to, scale); });
        if (complex)
            each_page([&](std::size_t from, std::size_t to) {
                g.imag_literal(n, x.as<T>() + in_part + from, result + out_part + to, scale);
            });
    };
    const bool one_page = pages == 1;
    constexpr bool is_double = std::is_same_v<T, double>;
    const standin::Module* module = g.module ? &(setup.m.*g.module) : nullptr;
    // The whole call's input: the whole array, a view of x for one page in
    // double, else a copy of it in the host's element type; and, for the loop
    // of 2-D calls, a view of each page (double).
    standin::Array input;
    std::vector<standin::Array> page_views;
    const std::vector<std::size_t> page_dims =
        g.packs ? std::vector<std::size_t>{static_cast<std::size_t>(n), static_cast<std::size_t>(n)}
                : std::vector<std::size_t>{length, 1};
    std::vector<std::size_t> dims = page_dims;
    if (!one_page)
        dims.push_back(count);
    if (module && complex) {
        const T* first = x.as<T>();
        const std::vector<T> re(first, first + in_part), im(first + in_part, first + 2 * in_part);
        if constexpr (is_double)
            input = standin::make_complex_nd(dims, re, im);
        else
            input = standin::make_complex_single(dims, re, im);
    } else if (module) {
        const T* first = x.as<T>();
        const std::vector<T> copy(first, first + in * count);
        if constexpr (is_double) {
            input =
                one_page ? standin::make_dense_view(dims[0], dims[1], x.d()) : standin::make_nd(dims, copy);
            if (!one_page)
                each_page([&](std::size_t from, std::size_t) {
                    page_views.push_back(standin::make_dense_view(page_dims[0], page_dims[1], x.d() + from));
                });
        } else
            input = standin::make_single(dims, copy);
    }

    {  // Every variant that makes a result makes the literal loop's bits.
        Buffer ref(out_bytes);
        literal(ref.as<T>());
        kernel(y.as<T>());
        expect_same(y.p, ref.p, out_bytes, g.kernel_name);
        if (module) {
            standin::Array r = call(*module, input.get());
            const std::size_t part_bytes = out_part * sizeof(T);
            expect_same(mxGetData(r.get()), ref.p, part_bytes, g.module_name);
            if (complex)
                expect_same(mxGetImagData(r.get()), ref.as<T>() + out_part, part_bytes, g.module_name);
        }
        if (one_page && g.lapack && have_lapack) {
            g.lapack(n, x.d(), y.d());
            expect_same(y.p, ref.p, out_bytes, g.lapack_name);
        }
    }

    const standin::Module* versus =
        versus_taking(module && setup.versus ? &(setup.versus.get()->*g.module) : nullptr, input.get());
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
        {}, module, versus, input.get());
    if (!page_views.empty())
        vs.push_back({"loop of 2-D calls",
                      Memory::calloc,
                      [&] {
                          for (const standin::Array& page : page_views)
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
    if (!run_from(setup, double_groups, group, n, pages) &&
        !run_from(setup, complex_groups, group, n, pages) && !run_from(setup, single_groups, group, n, pages))
        fail("no dense group " + group);
}

}  // namespace bench
