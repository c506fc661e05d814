/*
 * Times variants and turns their samples into rows. measure takes one sample of each variant to
 * set its reps, gathers samples over the rounds, then prints the medians and appends them to
 * results. Waiting notes are printed once and dropped, so note must be called before the measure
 * it belongs to.
 */
#include "bench/timing.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {

std::vector<Row> results;

namespace {

std::vector<std::string> notes;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double one_sample_here(Variant& v)
{
    // Without hooks the clock is read once around the whole loop, which spreads its cost over all
    // reps. With a hook each run is timed alone, to leave the hook out.
    if (!v.before && !v.after) {
        const auto t0 = Clock::now();
        for (int r = 0; r < v.reps; ++r)
            v.run();
        return seconds_since(t0) / v.reps;
    }
    double total = 0;
    for (int r = 0; r < v.reps; ++r) {
        if (v.before)
            v.before();
        const auto t0 = Clock::now();
        v.run();
        total += seconds_since(t0);
        if (v.after)
            v.after();
    }
    return total / v.reps;
}

double one_sample(Variant& v)
{
    static Mapper mapper;
    if (!v.mapped)
        return one_sample_here(v);
    double seconds = 0;
    mapper.run([&] { seconds = one_sample_here(v); });
    return seconds;
}

double median(std::vector<double> v)
{
    // Needs at least one sample. Seven give the fourth in order; an even count gives the mean of
    // the middle two.
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

void note(const std::string& line) { notes.push_back(line); }

void measure(const Options& o, const std::string& group, i64 n, double bytes, std::vector<Variant>& vs,
             const std::string& reference)
{
    for (Variant& v : vs) {
        // Calibrate: enough runs for a sample of sample_seconds.
        const double t = one_sample(v);
        // A run of 0.001 s gets 20 reps for 0.02 s; one of 1 s still gets 1. The floor of 1e-9
        // avoids dividing by zero.
        v.reps = static_cast<int>(std::clamp(o.sample_seconds / std::max(t, 1e-9), 1.0, 100000.0));
    }
    const int rounds = o.rounds;
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < vs.size(); ++k) {
            // With three variants, round 1 runs 1, 2, 0.
            Variant& v = vs[(k + static_cast<std::size_t>(r)) % vs.size()];
            v.samples.push_back(one_sample(v));
        }
    std::printf("\n%s, n = %lld", group.c_str(), static_cast<long long>(n));
    if (bytes > 0)
        std::printf(", %.3g MB", bytes / 1e6);
    std::printf("  (ratio to %s into the same memory; median of %d rounds)\n", reference.c_str(), rounds);
    for (const std::string& line : notes)
        std::printf("  %s\n", line.c_str());
    notes.clear();
    for (Memory m : memories) {
        double ref = 0;
        for (Variant& v : vs)
            if (v.memory == m && v.name == reference)
                ref = median(v.samples);
        for (Variant& v : vs) {
            if (v.memory != m)
                continue;
            const double s = median(v.samples);
            results.push_back({group, n, m, v.name, bytes, s, ref > 0 ? s / ref : 0.0});
            const std::string label = v.name + ", " + name_of(m);
            if (bytes > 0)
                std::printf("  %-30s %10.4g s  %7.2f GB/s  %6.2f\n", label.c_str(), s, bytes / s / 1e9,
                            s / ref);
            else
                std::printf("  %-30s %10.4g us  %6.2f\n", label.c_str(), s * 1e6, s / ref);
        }
    }
    std::fflush(stdout);
}

}  // namespace bench
