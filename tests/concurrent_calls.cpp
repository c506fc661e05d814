// Both modules called from eight threads at once, each on inputs of its own:
// dense and sparse, small and above the sizes from which dense packing and
// unpacking bypass the cache. The modules keep no state and the host locks
// what its calls share, so every result must be the one a lone call gives,
// bit for bit. Run under ThreadSanitizer by scripts/check-sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "layout/simd.hpp"
#include "module_support.hpp"
#include "oracle.hpp"

using namespace testing_support;
using standin::Array;

namespace {

[[maybe_unused]] const bool mapped = testing_support::results_in_mapped_memory();

constexpr int thread_count = 8;
constexpr int rounds = 3;

// Symmetric n×n values unique to the thread, and a sparse symmetric matrix
// of order n with a band and a last row of its own.
std::vector<double> dense_symmetric(std::size_t n, int thread)
{
    std::vector<double> a(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = j; i < n; ++i)
            a[i + j * n] = a[j + i * n] =
                static_cast<double>(thread + 1) + static_cast<double>(i * n + j) / 7.0;
    return a;
}

// The lower triangle of a sparse matrix of order n: a band of three
// diagonals and the last row, valued by the thread and never zero.
std::vector<Entry> sparse_lower(std::size_t n, int thread)
{
    std::vector<Entry> e;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = j; i < std::min(j + 3, n); ++i)
            e.push_back({i, j, static_cast<double>(thread + 1) + static_cast<double>(i + 3 * j) / 3.0});
        if (j + 3 < n)
            e.push_back({n - 1, j, static_cast<double>(thread + 1) + static_cast<double>(j) / 3.0});
    }
    return e;
}

// One job: a module, its input and what the result must hold, from the
// oracle: a dense result's values, or a sparse one's stored entries.
struct Job {
    const standin::Module* module;
    Array input;
    std::vector<std::uint64_t> values;
    std::vector<Entry> entries;
};

bool gives(const Job& job, const mxArray* y)
{
    if (standin::is_sparse(y))
        return entries_of(y) == job.entries;
    return bits(standin::values(y)) == job.values;
}

std::vector<Job> jobs_of(int thread)
{
    // The first order whose packed vector and whole matrix both pass the
    // sizes from which packing and unpacking bypass the cache.
    const simd::store_limits limits = hostapi::store_limits();
    const std::size_t large =
        std::max(testing_support::first_order_beyond(limits.pack, 8,
                                                     [](layout::i64 n) { return layout::packed_length(n); }),
                 testing_support::first_order_beyond(limits.unpack, 8, [](layout::i64 n) { return n * n; }));
    const auto t = static_cast<std::size_t>(thread);
    std::vector<Job> jobs;
    for (std::size_t n : {5 + t, large + t}) {
        const std::vector<double> a = dense_symmetric(n, thread);
        const std::vector<double> packed = oracle::pack(n, a.data());
        jobs.push_back({&packtri(), standin::make_dense(n, n, a), bits(packed), {}});
        jobs.push_back({&unpacktri(),
                        standin::make_dense(packed.size(), 1, packed),
                        bits(oracle::unpack(n, packed.data())),
                        {}});
    }
    for (std::size_t n : {7 + t, 3000 + t}) {
        const std::vector<Entry> lower = sparse_lower(n, thread);
        Array x = sparse_from(n, n, lower);
        const std::vector<std::size_t> jc = standin::column_starts(x.get()),
                                       ir = standin::row_indices(x.get());
        const std::vector<double> pr = standin::values(x.get());
        std::vector<Entry> packed;
        std::vector<std::pair<oracle::u64, double>> positions;
        for (const oracle::Entry& e : oracle::pack(n, jc.data(), ir.data(), pr.data())) {
            packed.push_back({e.row, 0, e.value});
            positions.push_back({e.row, e.value});
        }
        std::vector<Entry> unpacked;
        for (const oracle::Entry& e : oracle::unpack(n, positions))
            unpacked.push_back({e.row, e.col, e.value});
        jobs.push_back({&packtri(), std::move(x), {}, packed});
        jobs.push_back({&unpacktri(),
                        sparse_from(static_cast<std::size_t>(oracle::triangle(n)), 1, packed),
                        {},
                        unpacked});
    }
    return jobs;
}

TEST(ConcurrentCalls, EightThreadsOnDistinctInputsGiveEachLoneResult)
{
    std::vector<std::vector<Job>> jobs;
    for (int t = 0; t < thread_count; ++t)
        jobs.push_back(jobs_of(t));
    ASSERT_FALSE(HasFailure());

    std::vector<std::vector<std::string>> faults(thread_count);
    std::barrier start(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round)
                for (std::size_t k = 0; k < jobs[t].size(); ++k) {
                    const Job& job = jobs[t][k];
                    standin::CallResult r = job.module->call(1, {job.input.get()});
                    const std::string what =
                        "thread " + std::to_string(t) + ", job " + std::to_string(k) + ": ";
                    if (!r.ok() || r.outputs.size() != 1)
                        faults[t].push_back(what + "failed: " + r.error);
                    else if (!gives(job, r.outputs[0].get()))
                        faults[t].push_back(what + "a result that differs");
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<std::string>& f : faults)
        for (const std::string& fault : f)
            ADD_FAILURE() << fault;
}

}  // namespace
