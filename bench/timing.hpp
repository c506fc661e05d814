// Timing variants side by side: each round runs every variant once, in an
// order that rotates from round to round; a variant's figure is the median
// of its rounds, printed as a ratio to the reference variant of its memory.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/memory.hpp"
#include "layout/packed_layout.hpp"

namespace bench {

using layout::i64;

struct Variant {
    Variant(std::string name_, Memory memory_, std::function<void()> run_, std::function<void()> after_ = {},
            std::function<void()> before_ = {})
        : name(std::move(name_)),
          memory(memory_),
          run(std::move(run_)),
          after(std::move(after_)),
          before(std::move(before_))
    {}
    std::string name;
    Memory memory;                 // where the result lands
    bool mapped = false;           // the result newly mapped: timed on the Mapper
    std::function<void()> run;     // the timed work
    std::function<void()> after;   // untimed, after each run (may be empty)
    std::function<void()> before;  // untimed, before each run (may be empty)
    int reps = 1;                  // runs a sample
    std::vector<double> samples;   // seconds a run
};

struct Options {
    bool quick = false;
    int rounds = 7;
    std::string csv = "results.csv";
    double sample_seconds = 0.02;
    std::vector<std::string> only;  // group names; empty: all
    std::vector<i64> orders;        // dense orders; empty: the default ones
    std::string versus;             // a build directory whose modules are timed too
};

// One figure: a variant's median in one memory.
struct Row {
    std::string group;
    i64 n;
    Memory memory;
    std::string variant;
    double bytes;
    double seconds;
    double ratio;  // to the reference in the same memory in the same run
};

// Every figure of the run so far.
extern std::vector<Row> results;

// A line printed under the heading of the next figures measure prints, for
// what a group left out and why.
void note(const std::string& line);

// Times the variants of one group at one size, prints their figures as
// ratios to the variant named `reference` in each memory (bytes 0: times
// only) and adds them to results.
void measure(const Options& o, const std::string& group, i64 n, double bytes, std::vector<Variant>& vs,
             const std::string& reference);

}  // namespace bench
