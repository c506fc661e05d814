/*
 * Names the processor and turns the timed rows in `results` into a CSV file and a printed list of
 * ratios. The rows are only read here, so every timing has to be in `results` before write_csv or
 * report_targets runs. A ratio pairs two rows that agree in order and memory and, except for
 * single against double, in group. Where the partner row was not measured, that figure is left out
 * and the rest are still printed.
 */
#include "bench/report.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/groups.hpp"
#include "bench/timing.hpp"

namespace bench {

namespace {

// The first line of `path` that starts with `key`, from the character after
// the first colon on, trimmed; empty if there is none.
std::string field_of(const std::string& path, const std::string& key)
{
    // A file that cannot be opened gives the same empty string as a missing key, so callers have
    // one case to test.
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return "";
    char line[512];
    std::string value;
    while (std::fgets(line, sizeof line, f)) {
        const std::string l = line;
        if (l.compare(0, key.size(), key) != 0)
            continue;
        const std::size_t colon = l.find(':');
        // A line without a colon is taken whole, as the one-value files under /sys need.
        value = colon == std::string::npos ? l : l.substr(colon + 1);
        break;
    }
    std::fclose(f);
    const std::size_t first = value.find_first_not_of(" \t");
    const std::size_t last = value.find_last_not_of(" \t\n");
    return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

// Returns the first row that matches in all four keys, or null, which callers take as not
// measured. The pointer goes into `results` itself, so it holds only as long as that is left
// unchanged.
const Row* find(const std::string& group, i64 n, Memory m, const std::string& variant)
{
    for (const Row& r : results)
        if (r.group == group && r.n == n && r.memory == m && r.variant == variant)
            return &r;
    return nullptr;
}

// The other build's variant of the same call: "versus call" beside the
// whole call, "versus packtri dense" beside "packtri dense".
std::string versus_of(const std::string& variant)
{
    return variant == "whole call" ? "versus call" : "versus " + variant;
}

}  // namespace

std::string processor()
{
    std::string p = field_of("/proc/cpuinfo", "model name");
    const std::string vendor = field_of("/proc/cpuinfo", "vendor_id");
    if (p.empty())
        p = "unknown processor";
    std::string caches;
    for (int k = 0; k < 8; ++k) {
        // Up to eight cache entries are tried. One that does not exist has an empty level and is
        // skipped, so the number of caches need not be known.
        const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(k) + "/";
        const std::string level = field_of(dir + "level", ""), type = field_of(dir + "type", ""),
                          size = field_of(dir + "size", "");
        if (level.empty() || type == "Instruction")
            continue;
        // Only a data cache gets the letter d: level 1, type Data and size 32K add " L1d 32K",
        // while a unified level 2 adds " L2" and its size.
        caches += " L" + level + (type == "Data" ? "d" : "") + " " + size;
    }
    if (!vendor.empty())
        p += " (" + vendor + ")";
    if (!caches.empty())
        p += ";" + caches;
    // The text becomes the last, unquoted field of each CSV row, where a comma would start another
    // column. This is also why the caches are set off by a semicolon.
    std::replace(p.begin(), p.end(), ',', ' ');
    return p;
}

void write_csv(const std::string& path, const std::string& cpu)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        fail("cannot write " + path);
    std::fprintf(f, "group,n,memory,variant,bytes,seconds,gbps,ratio,processor\n");
    // The values must keep the order of the header above. Throughput is in units of 1e9 bytes a
    // second, so 8e9 bytes in 2 s give 4; a row without a byte count gets 0.
    for (const Row& r : results)
        std::fprintf(f, "%s,%lld,%s,%s,%.0f,%.6g,%.4g,%.4f,%s\n", r.group.c_str(),
                     static_cast<long long>(r.n), name_of(r.memory), r.variant.c_str(), r.bytes, r.seconds,
                     r.bytes > 0 ? r.bytes / r.seconds / 1e9 : 0.0, r.ratio, cpu.c_str());
    std::fclose(f);
}

// A missed target is only marked in the output; nothing is returned, so a caller cannot act on it.
void report_targets()
{
    // One line of the target list: group, memory and variant choose the rows, and each is divided
    // by the baseline variant of the same group, order and memory.
    struct Target {
        const char* what;
        const char* group;
        Memory memory;
        const char* variant;
        const char* baseline;
        // The highest ratio that still meets the target, itself included.
        double limit;
        // Rows of a smaller order are neither judged nor printed; 0 admits every order.
        i64 min_n;
    };
    // Short names for the table; inside this function calloc means the memory mode, not the
    // allocator's function.
    const Memory reused = Memory::reused, calloc = Memory::calloc, fresh = Memory::fresh,
                 cleared = Memory::cleared;
    // Group, variant and baseline are compared as text with the names in the rows. A name that
    // matches none raises no error: its line just shows the limit without figures.
    const Target targets[] = {
        {"dense pack, kernel / memcpy", "dense pack", reused, "kernel", "memcpy", 1.0, 1000},
        {"dense unpack, kernel / memcpy", "dense unpack", reused, "kernel", "memcpy", 0.95, 3000},
        {"sparse pack, kernel / copy", "sparse pack", reused, "kernel", "memcpy", 3.0, 0},
        {"sparse pack, call / copy", "sparse pack", reused, "whole call", "memcpy", 3.0, 0},
        {"sparse unpack, kernel / copy", "sparse unpack", reused, "kernel", "memcpy", 3.0, 0},
        {"sparse unpack, call / copy", "sparse unpack", reused, "whole call", "memcpy", 3.0, 0},
        {"dense pack, call / calloc + memcpy", "dense pack", calloc, "whole call", "memcpy", 1.15, 0},
        {"dense pack, call / fresh + memcpy", "dense pack", fresh, "whole call", "memcpy", 1.15, 0},
        {"dense unpack, call / calloc + memcpy", "dense unpack", calloc, "whole call", "memcpy", 1.15, 0},
        {"dense unpack, call / fresh + memcpy", "dense unpack", fresh, "whole call", "memcpy", 1.15, 0},
        {"sparse pack, call / calloc + memcpy", "sparse pack", calloc, "whole call", "memcpy", 1.15, 0},
        {"sparse unpack, call / calloc + memcpy", "sparse unpack", calloc, "whole call", "memcpy", 1.15, 0},
        {"sparse pack, call / exact-room copy, reused", "sparse pack", reused, "whole call",
         "exact-room copy", 2.0, 0},
        {"sparse pack, call / exact-room copy, calloc", "sparse pack", calloc, "whole call",
         "exact-room copy", 2.0, 0},
        {"sparse pack, call / exact-room copy, fresh", "sparse pack", fresh, "whole call", "exact-room copy",
         2.0, 0},
        {"sparse pack, call / exact-room copy, host-cleared", "sparse pack", cleared, "whole call",
         "exact-room copy", 2.0, 0},
        {"sparse unpack, call / exact-room copy, reused", "sparse unpack", reused, "whole call",
         "exact-room copy", 2.0, 0},
        {"sparse unpack, call / exact-room copy, calloc", "sparse unpack", calloc, "whole call",
         "exact-room copy", 2.0, 0},
        {"sparse unpack, call / exact-room copy, fresh", "sparse unpack", fresh, "whole call",
         "exact-room copy", 2.0, 0},
        {"sparse unpack, call / exact-room copy, host-cleared", "sparse unpack", cleared, "whole call",
         "exact-room copy", 2.0, 0},
        {"small packtri dense / 1x1 module", "small calls", calloc, "packtri dense", "1x1 module", 1.2, 0},
        {"small unpacktri dense / 1x1 module", "small calls", calloc, "unpacktri dense", "1x1 module", 1.2,
         0},
        {"small packtri sparse / 1x1 module", "small calls", calloc, "packtri sparse", "1x1 module", 1.2, 0},
        {"small unpacktri sparse / 1x1 module", "small calls", calloc, "unpacktri sparse", "1x1 module", 1.2,
         0},
        {"pages pack, one call / loop", "pages pack", calloc, "whole call", "loop of 2-D calls", 0.2, 0},
        {"pages unpack, one call / loop", "pages unpack", calloc, "whole call", "loop of 2-D calls", 0.2, 0},
    };
    std::printf("\nTargets (ratio, limit)\n");
    for (const Target& t : targets) {
        std::printf("  %-50s", t.what);
        for (const Row& r : results) {
            if (r.group != t.group || r.memory != t.memory || r.variant != t.variant || r.n < t.min_n)
                continue;
            const Row* b = find(t.group, r.n, t.memory, t.baseline);
            if (!b)
                continue;
            const double ratio = r.seconds / b->seconds;
            // The unrounded ratio is compared, so 1.1504 against a limit of 1.15 prints as
            // "1.15!".
            std::printf("  n=%lld %.2f%s", static_cast<long long>(r.n), ratio, ratio <= t.limit ? "" : "!");
        }
        std::printf("   (<= %.2f)\n", t.limit);
    }
    // This build's calls against the other build's, each group, memory and
    // call on one line, where the other build took the input.
    struct Line {
        std::string group;
        Memory memory;
        std::string variant;
    };
    std::vector<Line> lines;
    // Collects each combination once, in the order of first appearance. The other build's own rows
    // drop out, because "versus call" would need a partner named "versus versus call".
    for (const Row& r : results) {
        const bool listed = std::any_of(lines.begin(), lines.end(), [&](const Line& l) {
            return l.group == r.group && l.memory == r.memory && l.variant == r.variant;
        });
        // The partner is looked up at this row's order, so a combination is listed as soon as one
        // order has both builds.
        if (!listed && find(r.group, r.n, r.memory, versus_of(r.variant)))
            lines.push_back({r.group, r.memory, r.variant});
    }
    for (const Line& l : lines) {
        const std::string call = l.variant == "whole call" ? "call" : l.variant;
        std::printf("  %-40s", (l.group + ", " + call + " / versus, " + name_of(l.memory)).c_str());
        // Below 1 this build is the faster one: 0.8 s against 1.0 s prints 0.80. Orders that the
        // other build lacks are passed over.
        for (const Row& r : results)
            if (r.group == l.group && r.memory == l.memory && r.variant == l.variant)
                if (const Row* v = find(r.group, r.n, r.memory, versus_of(r.variant)))
                    std::printf("  n=%lld %.2f", static_cast<long long>(r.n), r.seconds / v->seconds);
        std::printf("\n");
    }
    // Single against double: each kernel's and call's ratio to the copy of
    // its own bytes, over double's, in each memory.
    for (const std::string variant : {"kernel", "whole call"})
        for (const char* direction : {"pack", "unpack"})
            for (Memory m : memories) {
                const std::string single = std::string("single ") + direction,
                                  dense = std::string("dense ") + direction;
                // The label waits for the first pair found, so that a combination without any
                // prints no line at all.
                bool any = false;
                for (const Row& r : results) {
                    if (r.group != single || r.memory != m || r.variant != variant)
                        continue;
                    const Row* d = find(dense, r.n, m, r.variant);
                    // A double row whose ratio is not positive cannot serve as a divisor.
                    if (!d || d->ratio <= 0)
                        continue;
                    if (!any)
                        std::printf("  %-40s",
                                    (single + " / double, " + variant + ", " + name_of(m)).c_str());
                    any = true;
                    // This is a ratio of ratios: 1.2 times the copy for single and 1.0 times for
                    // double print 1.20, so the different byte counts of the two types do not
                    // distort it.
                    std::printf("  n=%lld %.2f", static_cast<long long>(r.n), r.ratio / d->ratio);
                }
                if (any)
                    std::printf("\n");
            }
    // Pages: the kernels' loop and the one call on all of them against one
    // call a page.
    for (const char* group : {"pages pack", "pages unpack"})
        for (const Row& r : results) {
            // The loop's row leads because it is the divisor of both figures; without it, nothing
            // is printed for that order.
            if (r.group != group || r.memory != Memory::calloc || r.variant != "loop of 2-D calls")
                continue;
            for (const char* variant : {"kernel", "whole call"})
                if (const Row* k = find(group, r.n, Memory::calloc, variant))
                    std::printf("  %-40s  n=%lld %.2f\n",
                                (std::string(group) + ", " + variant + " / loop of 2-D calls").c_str(),
                                static_cast<long long>(r.n), k->seconds / r.seconds);
        }
    // Linear in the entries: the time per stored entry at both orders.
    for (const char* group : {"sparse pack", "sparse unpack"}) {
        std::printf("  %-40s", (std::string(group) + ", call ns per entry").c_str());
        // An entry takes 16 bytes, a double and its row index. So 1.6e6 bytes are 100000 entries,
        // and 0.0002 s for them is 2.00 ns each. Figures that stay level as n grows show linear
        // time.
        for (const Row& r : results)
            if (r.group == group && r.memory == Memory::calloc && r.variant == "whole call")
                std::printf("  n=%lld %.2f", static_cast<long long>(r.n), r.seconds / (r.bytes / 16) * 1e9);
        std::printf("\n");
    }
}

}  // namespace bench
