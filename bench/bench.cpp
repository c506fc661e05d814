// packtri_bench: the modules' speed against the machine's copy limit.
//
// For every size it times, side by side in the same run, the whole calls
// through the stand-in host, the kernels' work alone, and baselines on the
// same bytes: memcpy, a copy that bypasses the cache, LAPACK's dtrttp /
// dtpttr with the scaling and mirror they lack, and the literal
// element-by-element loops. The copy, the kernel and the whole call each run
// with their result in four kinds of memory (see memory.hpp): reused,
// cleared by calloc, freshly mapped, and cleared by the host just before.
// Each round runs every variant once, in an order that rotates from round to
// round; a variant's figure is the median of its rounds. Every figure is
// printed as a ratio to memcpy of the same bytes into the same kind of
// memory in the same run (small calls: to a call of a module that only
// creates a 1×1 result) and written to a CSV file.
//
//   packtri_bench [--quick] [--rounds N] [--csv FILE] [--only GROUP,...]
//                 [--orders N,...] [--versus DIR]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bench/groups.hpp"
#include "bench/inputs.hpp"
#include "bench/report.hpp"
#include "bench/timing.hpp"

namespace {

using bench::i64;
using bench::Options;

std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from)
            out.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

bool wanted(const Options& o, const std::string& group)
{
    return o.only.empty() || std::find(o.only.begin(), o.only.end(), group) != o.only.end();
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            o.quick = true;
        else if (a == "--rounds" && i + 1 < argc)
            o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--csv" && i + 1 < argc)
            o.csv = argv[++i];
        else if (a == "--only" && i + 1 < argc)
            o.only = split(argv[++i]);
        else if (a == "--orders" && i + 1 < argc)
            for (const std::string& n : split(argv[++i]))
                o.orders.push_back(std::atoll(n.c_str()));
        else if (a == "--versus" && i + 1 < argc)
            o.versus = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: packtri_bench [--quick] [--rounds N] [--csv FILE] [--only GROUP,...]\n"
                         "                     [--orders N,...] [--versus DIR]\n"
                         "groups: dense pack, dense unpack, single pack, single unpack, complex pack,\n"
                         "        complex unpack, complex single pack, complex single unpack, sparse pack,\n"
                         "        sparse unpack, pages pack, pages unpack, single pages pack,\n"
                         "        single pages unpack, small calls\n");
            return 2;
        }
    }
    if (o.quick) {
        o.rounds = std::min(o.rounds, 3);
        o.sample_seconds = 0.002;
    }
    const std::string cpu = bench::processor();
    std::printf("processor: %s\n", cpu.c_str());
    bench::Setup setup(o);
    const std::vector<i64> dense_orders = !o.orders.empty() ? o.orders
                                          : o.quick         ? std::vector<i64>{100, 600}
                                                            : std::vector<i64>{100, 1000, 3000, 6000, 12000};
    const std::vector<i64> sparse_orders = o.quick ? std::vector<i64>{1000} : std::vector<i64>{10000, 100000};
    for (const char* group : {"dense pack", "dense unpack", "single pack", "single unpack", "complex pack",
                              "complex unpack", "complex single pack", "complex single unpack"})
        if (wanted(o, group))
            for (i64 n : dense_orders)
                bench::dense_group(setup, group, n);
    for (i64 n : sparse_orders) {
        if (!wanted(o, "sparse pack") && !wanted(o, "sparse unpack"))
            break;
        const bench::SparseCase c = bench::sparse_case(n);
        if (wanted(o, "sparse pack"))
            bench::sparse_pack(setup, c);
        if (wanted(o, "sparse unpack"))
            bench::sparse_unpack(setup, c);
    }
    // Many small pages, as in an array of more dimensions: pages of order 10
    // and of order 100, each stack a result well past the cache.
    struct Stack {
        i64 order, pages;
    };
    const Stack quick_stacks[] = {{10, 1000}};
    const Stack stacks[] = {{10, 100000}, {100, 1000}};
    for (const char* group : {"pages pack", "pages unpack", "single pages pack", "single pages unpack"})
        if (wanted(o, group))
            for (const Stack& s :
                 o.quick ? std::span<const Stack>(quick_stacks) : std::span<const Stack>(stacks))
                bench::dense_group(setup, group, s.order, s.pages);
    if (wanted(o, "small calls"))
        for (i64 n : {i64{3}, i64{10}})
            bench::small_calls(setup, n);
    bench::write_csv(o.csv, cpu);
    bench::report_targets();
    std::printf("\nwrote %s\n", o.csv.c_str());
    return 0;
}
