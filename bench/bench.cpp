// packtri_bench: the modules' speed against the machine's copy limit.
//
// For every size it times, side by side in the same run, the whole calls
// through the stand-in host, the kernels' work alone, and baselines on the
// same bytes: memcpy, a copy that bypasses the cache, LAPACK's dtrttp /
// dtpttr with the scaling and mirror they lack, and the literal
// element-by-element loops. The copy, the kernel and the whole call each run
// with their result in four kinds of memory (see Memory below): reused,
// cleared by calloc, freshly mapped, and cleared by the host just before. Each round runs every variant once,
// in an order that rotates from round to round; a variant's figure is the
// median of its rounds. Every figure is printed as a ratio to memcpy of the
// same bytes into the same kind of memory in the same run (small calls: to a
// call of a module that only creates a 1×1 result) and written to a CSV
// file.
//
//   packtri_bench [--quick] [--rounds N] [--csv FILE] [--only GROUP,...]
//                 [--orders N,...] [--versus DIR]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <malloc.h>
#include <map>
#include <mutex>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "bench/kernels.hpp"
#include "hostapi/host_api.hpp"
#include "layout/packed_layout.hpp"
#include "standin/standin.hpp"

#if defined(BENCH_LAPACK)
extern "C" {
void dtrttp_(const char* uplo, const int* n, const double* a, const int* lda, double* ap, int* info,
             std::size_t uplo_length);
void dtpttr_(const char* uplo, const int* n, const double* ap, double* a, const int* lda, int* info,
             std::size_t uplo_length);
}
#endif

namespace {

using layout::i64;
using Clock = std::chrono::steady_clock;

const double pack_scale = layout::pack_scale;
const double unpack_scale = layout::unpack_scale;

// --- Memory ------------------------------------------------------------------

// Where a result lands, which decides what its first stores cost:
//   reused  memory written before and still mapped, not cleared: the kernels'
//           own figure, with no allocation in it;
//   calloc  a result from glibc's calloc as a long-running process has it:
//           blocks below 32 MiB from the heap, a block used before and cleared
//           just now (so partly in the cache), larger ones newly mapped;
//   fresh   newly mapped pages, zeroed by the operating system on first
//           touch, as a host that maps every large result anew gives them;
//   host-cleared
//           what GNU Octave gives: a block of its own (from the heap below
//           32 MiB, newly mapped from it on) that the host has filled with
//           zeros itself, taking the page faults, while the result of the
//           call before is still alive; from a few MB up, most of it has
//           left the cache again when the kernel writes.
// A whole call always gets its result from the host, which clears it: in the
// reused mode the host's allocator hands back the block of the call before,
// cleared by calloc; in the host-cleared mode the allocator clears every
// block in full, mapped ones too, before the module sees it.
enum class Memory { reused, calloc, fresh, cleared };
const Memory memories[] = {Memory::reused, Memory::calloc, Memory::fresh, Memory::cleared};

const char* name_of(Memory m)
{
    switch (m) {
        case Memory::reused: return "reused";
        case Memory::calloc: return "calloc";
        case Memory::fresh: return "fresh";
        case Memory::cleared: return "host-cleared";
    }
    return "";
}

// Below this size glibc's calloc, as a long-running process has it, takes a
// block from its heap; from it on, a new mapping (the limit its mmap
// threshold settles at).
constexpr std::size_t recycled_below = 32 << 20;

// Whether a result of `bytes` in mode m is newly mapped.
bool mapped(Memory m, std::size_t bytes)
{
    return m == Memory::fresh || (m != Memory::reused && bytes >= recycled_below);
}

// Sets glibc's allocator, which the stand-in host's calloc uses, for the
// next result in mode m. The heap is never trimmed on its own, so that a
// block given back stays mapped for the next request; a mode that recycles
// runs the same work once, untimed, before each timed run, so that the
// timed one finds the block of the run before (see per_memory). glibc
// serves a request from a free block of the heap whatever its size, so
// mapped results are asked for on a thread of their own (see Mapper), whose
// heap is trimmed bare first, or a small result would fit in its free top.
// A perturbing byte makes calloc clear every block, a newly mapped one too,
// as the host-cleared mode wants.
void set_allocator(Memory m, bool mapped_result)
{
    mallopt(M_PERTURB, m == Memory::cleared ? 0x5a : 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_MMAP_MAX, m == Memory::reused ? 0 : 65536);
    mallopt(M_MMAP_THRESHOLD, m == Memory::fresh ? 4096 : static_cast<int>(recycled_below));
    mallopt(M_TOP_PAD, mapped_result ? 0 : 128 << 10);
    if (mapped_result)
        malloc_trim(0);
}

// The thread that times the variants whose results are newly mapped; the
// main thread waits while it works.
class Mapper {
public:
    Mapper() : thread_([this] { serve(); }) {}
    ~Mapper()
    {
        run({});
        thread_.join();
    }

    // Runs job on the thread and returns when it is done; an empty job ends
    // the thread.
    void run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = std::move(job);
        pending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !pending_; });
    }

private:
    void serve()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return pending_; });
            const std::function<void()> job = std::move(job_);
            if (job)
                job();
            pending_ = false;
            changed_.notify_all();
            if (!job)
                return;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool pending_ = false;
    std::thread thread_;
};

// Newly mapped pages, the result placed 16 bytes past the page boundary as
// glibc places a mapped block (so within its cache lines as the host's large
// results are).
constexpr std::size_t mapped_offset = 16;

void* map_fresh(std::size_t bytes)
{
    void* base =
        mmap(nullptr, bytes + mapped_offset, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<char*>(base) + mapped_offset;
}

void unmap(void* p, std::size_t bytes)
{
    munmap(static_cast<char*>(p) - mapped_offset, bytes + mapped_offset);
}

// Memory the benchmark owns, every page touched before any timing. It is
// mapped by itself, outside the heap that the modes steer.
struct Buffer {
    void* p = nullptr;
    std::size_t bytes = 0;
    Buffer() = default;
    explicit Buffer(std::size_t b) : p(map_fresh(b == 0 ? 1 : b)), bytes(b) { std::memset(p, 0x5a, b); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { unmap(p, bytes == 0 ? 1 : bytes); }
    double* d() const { return static_cast<double*>(p); }
    std::size_t* z() const { return static_cast<std::size_t*>(p); }
};

// The arrays of a result in one mode. take() (timed) gives them, reused
// buffers or new memory; give_back() (untimed) frees new memory again. In
// the host-cleared mode prepare() (untimed) clears the next arrays, and each
// result stays alive until the next one is given back.
class Room {
public:
    Room(Memory m, std::vector<std::size_t> bytes) : memory_(m), bytes_(std::move(bytes))
    {
        for (std::size_t b : bytes_) {
            reused_.push_back(m == Memory::reused ? std::make_unique<Buffer>(b) : nullptr);
            taken_.push_back(nullptr);
            prepared_.push_back(nullptr);
            previous_.push_back(nullptr);
        }
    }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    ~Room()
    {
        for (std::size_t k = 0; k < bytes_.size(); ++k) {
            release(prepared_[k], k);
            release(previous_[k], k);
        }
    }

    void prepare()
    {
        for (std::size_t k = 0; k < bytes_.size(); ++k) {
            const std::size_t b = bytes_[k] == 0 ? 1 : bytes_[k];
            void* p = b >= recycled_below ? map_fresh(b) : std::malloc(b);
            if (!p)
                throw std::bad_alloc();
            // Cleared here, not turned into a calloc by the compiler.
            asm volatile("" : : "r"(p) : "memory");
            std::memset(p, 0, b);
            prepared_[k] = p;
        }
    }

    void take()
    {
        for (std::size_t k = 0; k < bytes_.size(); ++k) {
            if (memory_ == Memory::reused)
                taken_[k] = reused_[k]->p;
            else if (memory_ == Memory::cleared)
                taken_[k] = std::exchange(prepared_[k], nullptr);
            else if (memory_ == Memory::calloc)
                taken_[k] = std::calloc(bytes_[k] == 0 ? 1 : bytes_[k], 1);
            else
                taken_[k] = map_fresh(bytes_[k] == 0 ? 1 : bytes_[k]);
            if (!taken_[k])
                throw std::bad_alloc();
        }
    }

    void give_back()
    {
        for (std::size_t k = 0; k < bytes_.size(); ++k) {
            if (memory_ == Memory::cleared)
                release(std::exchange(previous_[k], taken_[k]), k);
            else if (memory_ == Memory::calloc)
                std::free(taken_[k]);
            else if (memory_ == Memory::fresh)
                unmap(taken_[k], bytes_[k] == 0 ? 1 : bytes_[k]);
            taken_[k] = nullptr;
        }
    }

    // Array k, when reused, back to zero, as a counting kernel needs it
    // (new memory is zero already).
    void clear(std::size_t k)
    {
        if (memory_ == Memory::reused)
            std::memset(reused_[k]->p, 0, reused_[k]->bytes);
    }

    double* d(std::size_t k) const { return static_cast<double*>(taken_[k]); }
    float* f(std::size_t k) const { return static_cast<float*>(taken_[k]); }
    std::size_t* z(std::size_t k) const { return static_cast<std::size_t*>(taken_[k]); }

private:
    void release(void* p, std::size_t k)
    {
        const std::size_t b = bytes_[k] == 0 ? 1 : bytes_[k];
        if (!p)
            return;
        if (b >= recycled_below)
            unmap(p, b);
        else
            std::free(p);
    }

    Memory memory_;
    std::vector<std::size_t> bytes_;
    std::vector<std::unique_ptr<Buffer>> reused_;
    std::vector<void*> taken_;
    std::vector<void*> prepared_;  // host-cleared: the next result's arrays
    std::vector<void*> previous_;  // host-cleared: the last result's, alive
};

// Keeps the compiler from dropping work whose result nobody reads.
inline void keep(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

// --- The literal element-by-element loops ---------------------------------

void literal_pack(i64 n, const double* x, double* y)
{
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i)
            *y++ = i == j ? x[i + j * n] : x[i + j * n] * pack_scale;
}

void literal_unpack(i64 n, const double* x, double* y)
{
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i, ++x)
            y[i + j * n] = i == j ? *x : *x * unpack_scale;
    for (i64 k = 1; k < n; ++k)
        for (i64 r = 0; r < k; ++r)
            y[r + k * n] = y[k + r * n];
}

std::size_t literal_pack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc,
                                double* y, std::size_t* yir)
{
    std::size_t count = 0;
    for (i64 j = 0; j < n; ++j)
        for (std::size_t k = xjc[j]; k < xjc[j + 1]; ++k) {
            const i64 i = static_cast<i64>(xir[k]);
            if (i < j)
                continue;
            yir[count] = static_cast<std::size_t>(layout::packed_position(n, i, j));
            y[count] = i == j ? x[k] : x[k] * pack_scale;
            ++count;
        }
    return count;
}

// L, the lower triangle with its diagonal halved, from a packed column.
void literal_unpack_sparse(i64 n, const double* x, const std::size_t* xir, std::size_t nnz, double* y,
                           std::size_t* yir, std::size_t* yjc)
{
    i64 j = 0;
    i64 s = 0;
    for (std::size_t e = 0; e < nnz; ++e) {
        const i64 p = static_cast<i64>(xir[e]);
        while (p >= s + (n - j)) {
            s += n - j;
            ++j;
        }
        const i64 r = p - s;
        yir[e] = static_cast<std::size_t>(j + r);
        y[e] = r == 0 ? x[e] * 0.5 : x[e] * unpack_scale;
        ++yjc[j + 1];
    }
    for (i64 i = 1; i <= n; ++i)
        yjc[i] += yjc[i - 1];
}

#if defined(BENCH_LAPACK)
// dtrttp, then the scaling it lacks: off-diagonal elements times sqrt(2).
void lapack_pack(i64 n, const double* x, double* y)
{
    const int order = static_cast<int>(n);
    int info = 0;
    dtrttp_("L", &order, x, &order, y, &info, 1);
    for (i64 j = 0; j < n; ++j) {
        double* segment = y + layout::segment_start(n, j);
        for (i64 r = 1; r < n - j; ++r)
            segment[r] *= pack_scale;
    }
}

// dtpttr, then the scaling and the mirror it lacks (the modules' tiled one).
void lapack_unpack(i64 n, const double* x, double* y)
{
    const int order = static_cast<int>(n);
    int info = 0;
    dtpttr_("L", &order, x, y, &order, &info, 1);
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j + 1; i < n; ++i)
            y[i + j * n] *= unpack_scale;
    kernels::mirror(y, n);
}
#endif

// --- Inputs ------------------------------------------------------------------

// Distinct values, none of them special, so that a skipped, misplaced or
// wrongly scaled element shows in the check of the results.
void fill_values(double* v, std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::size_t k = 0; k < count; ++k)
        v[k] = u(rng) + static_cast<double>(k % 1024);
}

// A random symmetric n×n pattern with about `per_column` entries a column,
// both triangles stored, in compressed columns.
struct Sparse {
    i64 n = 0;
    std::vector<std::size_t> jc, ir;
    std::vector<double> pr;
};

Sparse random_symmetric(i64 n, int per_column, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<i64> row(0, n - 1);
    std::vector<std::vector<std::pair<i64, double>>> columns(static_cast<std::size_t>(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (i64 j = 0; j < n; ++j)
        columns[static_cast<std::size_t>(j)].push_back({j, u(rng) + 4.0});
    const i64 pairs = n * (per_column - 1) / 2;
    for (i64 t = 0; t < pairs; ++t) {
        i64 i = row(rng), j = row(rng);
        if (i == j)
            continue;
        const double v = u(rng);
        columns[static_cast<std::size_t>(j)].push_back({i, v});
        columns[static_cast<std::size_t>(i)].push_back({j, v});
    }
    Sparse s;
    s.n = n;
    s.jc.push_back(0);
    for (auto& c : columns) {
        std::sort(c.begin(), c.end(), [](auto& a, auto& b) { return a.first < b.first; });
        c.erase(std::unique(c.begin(), c.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                c.end());
        for (auto& [i, v] : c) {
            s.ir.push_back(static_cast<std::size_t>(i));
            s.pr.push_back(v);
        }
        s.jc.push_back(s.ir.size());
    }
    return s;
}

// --- Timing ------------------------------------------------------------------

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

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double one_sample_here(Variant& v)
{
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
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

struct Options {
    bool quick = false;
    int rounds = 7;
    std::string csv = "results.csv";
    double sample_seconds = 0.02;
    std::vector<std::string> only;  // group names; empty: all
    std::vector<i64> orders;        // dense orders; empty: the default ones
    std::string versus;             // a build directory whose modules are timed too
};

struct Row {
    std::string group;
    i64 n;
    Memory memory;
    std::string variant;
    double bytes;
    double seconds;
    double ratio;  // to the reference in the same memory in the same run
};

std::vector<Row> results;

// Times the variants of one group at one size: each round runs every
// variant once, starting one further along than the round before. Each
// figure is a ratio to the reference variant of its own memory.
void measure(const Options& o, const std::string& group, i64 n, double bytes, std::vector<Variant>& vs,
             const std::string& reference)
{
    for (Variant& v : vs) {
        // Calibrate: enough runs for a sample of sample_seconds.
        const double t = one_sample(v);
        v.reps = static_cast<int>(std::clamp(o.sample_seconds / std::max(t, 1e-9), 1.0, 100000.0));
    }
    const int rounds = o.rounds;
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < vs.size(); ++k) {
            Variant& v = vs[(k + static_cast<std::size_t>(r)) % vs.size()];
            v.samples.push_back(one_sample(v));
        }
    std::printf("\n%s, n = %lld", group.c_str(), static_cast<long long>(n));
    if (bytes > 0)
        std::printf(", %.3g MB", bytes / 1e6);
    std::printf("  (ratio to %s into the same memory; median of %d rounds)\n", reference.c_str(), rounds);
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

// --- Checks --------------------------------------------------------------------

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "packtri_bench: %s\n", what.c_str());
    std::exit(1);
}

void expect_same(const double* a, const double* b, std::size_t count, const std::string& what)
{
    if (std::memcmp(a, b, count * sizeof(double)) != 0)
        fail(what + " differs from the literal loop");
}

standin::Array call(const standin::Module& m, const mxArray* input)
{
    standin::CallResult r = m.call(1, {input});
    if (!r.ok() || r.outputs.empty())
        fail(m.path() + ": " + r.error);
    return std::move(r.outputs[0]);
}

// --- The groups ------------------------------------------------------------------

struct Modules {
    explicit Modules(const std::string& dir) : pack(dir + "/" PACKTRI_FILE), unpack(dir + "/" UNPACKTRI_FILE)
    {}
    standin::Module pack;
    standin::Module unpack;
};

struct Setup {
    const Options& o;
    Modules m{MODULE_DIR};
    standin::Module null{NULL_MODULE};
    std::unique_ptr<Modules> versus;  // another build's, when asked for

    explicit Setup(const Options& o_) : o(o_)
    {
        if (!o.versus.empty())
            versus = std::make_unique<Modules>(o.versus);
    }
};

// Adds, in every kind of memory, the copy of the result's bytes, the kernel
// and the whole call (and the other build's call). copy(room) and
// kernel(room) write into a room of the given arrays; clear(room), untimed,
// readies it for the kernel. Where the result is recycled, each run is
// preceded, untimed, by the same allocation (or call) given back again.
void per_memory(std::vector<Variant>& vs, const std::vector<std::size_t>& arrays,
                const std::function<void(Room&)>& copy, const std::function<void(Room&)>& kernel,
                const std::function<void(Room&)>& clear, const standin::Module& module,
                const standin::Module* versus, const mxArray* input)
{
    std::size_t total = 0;
    for (std::size_t b : arrays)
        total += b;
    for (Memory mem : memories) {
        const bool mapped_result = mapped(mem, total);
        const bool recycled = mem == Memory::calloc && !mapped_result;
        const auto add = [&](const char* name, const std::function<void(Room&)>& work, bool clears) {
            auto room = std::make_shared<Room>(mem, arrays);
            vs.push_back({name, mem,
                          [room, work] {
                              room->take();
                              work(*room);
                          },
                          [room] { room->give_back(); },
                          [room, clear, clears, mem, mapped_result, recycled] {
                              set_allocator(mem, mapped_result);
                              if (mem == Memory::cleared)
                                  room->prepare();
                              else if (recycled) {
                                  room->take();
                                  room->give_back();
                              }
                              if (clears && clear)
                                  clear(*room);
                          }});
            vs.back().mapped = mapped_result;
        };
        add("memcpy", copy, false);
        add("kernel", kernel, true);
        const auto add_call = [&](const char* name, const standin::Module& mod) {
            // The result of the run, and in the host-cleared mode the one
            // before, alive during the run as a host's variable keeps it.
            auto result = std::make_shared<standin::Array>();
            auto previous = std::make_shared<standin::Array>();
            vs.push_back({name, mem, [&mod, input, result] { *result = call(mod, input); },
                          [result, previous, mem] {
                              if (mem == Memory::cleared)
                                  *previous = std::move(*result);
                              else
                                  result->reset();
                          },
                          [&mod, input, mem, mapped_result] {
                              set_allocator(mem, mapped_result);
                              if (!mapped_result && mem != Memory::cleared)
                                  call(mod, input).reset();
                          }});
            vs.back().mapped = mapped_result;
        };
        add_call("whole call", module);
        if (versus)
            add_call("versus call", *versus);
    }
}

// The baselines on reused memory that only the dense groups have.
void stream_copy_baseline(std::vector<Variant>& vs, std::size_t count, const Buffer& src, const Buffer& dst)
{
    if (kernels::bypasses_cache)
        vs.push_back({"stream copy", Memory::reused, [&src, &dst, count] {
                          kernels::stream_copy(static_cast<i64>(count), src.d(), dst.d());
                          keep(dst.p);
                      }});
}

void dense_pack(Setup& setup, i64 n)
{
    const std::size_t length = static_cast<std::size_t>(layout::packed_length(n));
    const std::size_t cells = static_cast<std::size_t>(n * n);
    Buffer x(cells * 8), y(length * 8), src(length * 8);
    fill_values(x.d(), cells, 1);
    fill_values(src.d(), length, 2);
    standin::Array input =
        standin::make_dense_view(static_cast<std::size_t>(n), static_cast<std::size_t>(n), x.d());

    {  // Every variant that makes a result makes the literal loop's bits.
        Buffer ref(length * 8);
        literal_pack(n, x.d(), ref.d());
        kernels::pack_dense(n, x.d(), y.d());
        expect_same(y.d(), ref.d(), length, "packtri1");
        standin::Array r = call(setup.m.pack, input.get());
        expect_same(mxGetPr(r.get()), ref.d(), length, "packtri");
#if defined(BENCH_LAPACK)
        lapack_pack(n, x.d(), y.d());
        expect_same(y.d(), ref.d(), length, "dtrttp");
#endif
    }

    std::vector<Variant> vs;
    per_memory(
        vs, {length * 8},
        [&](Room& r) {
            std::memcpy(r.d(0), src.p, length * 8);
            keep(r.d(0));
        },
        [&](Room& r) {
            kernels::pack_dense(n, x.d(), r.d(0));
            keep(r.d(0));
        },
        {}, setup.m.pack, setup.versus ? &setup.versus->pack : nullptr, input.get());
    stream_copy_baseline(vs, length, src, y);
    vs.push_back({"literal loop", Memory::reused, [&] {
                      literal_pack(n, x.d(), y.d());
                      keep(y.p);
                  }});
#if defined(BENCH_LAPACK)
    vs.push_back({"dtrttp + scale", Memory::reused, [&] {
                      lapack_pack(n, x.d(), y.d());
                      keep(y.p);
                  }});
#endif
    measure(setup.o, "dense pack", n, static_cast<double>(length * 8), vs, "memcpy");
}

void dense_unpack(Setup& setup, i64 n)
{
    const std::size_t length = static_cast<std::size_t>(layout::packed_length(n));
    const std::size_t cells = static_cast<std::size_t>(n * n);
    Buffer x(length * 8), y(cells * 8), src(cells * 8);
    fill_values(x.d(), length, 3);
    fill_values(src.d(), cells, 4);
    standin::Array input = standin::make_dense_view(length, 1, x.d());

    {
        Buffer ref(cells * 8);
        literal_unpack(n, x.d(), ref.d());
        kernels::unpack_dense(n, x.d(), y.d());
        expect_same(y.d(), ref.d(), cells, "unpacktri1");
        standin::Array r = call(setup.m.unpack, input.get());
        expect_same(mxGetPr(r.get()), ref.d(), cells, "unpacktri");
#if defined(BENCH_LAPACK)
        lapack_unpack(n, x.d(), y.d());
        expect_same(y.d(), ref.d(), cells, "dtpttr");
#endif
    }

    std::vector<Variant> vs;
    per_memory(
        vs, {cells * 8},
        [&](Room& r) {
            std::memcpy(r.d(0), src.p, cells * 8);
            keep(r.d(0));
        },
        [&](Room& r) {
            kernels::unpack_dense(n, x.d(), r.d(0));
            keep(r.d(0));
        },
        {}, setup.m.unpack, setup.versus ? &setup.versus->unpack : nullptr, input.get());
    stream_copy_baseline(vs, cells, src, y);
    vs.push_back({"literal loop", Memory::reused, [&] {
                      literal_unpack(n, x.d(), y.d());
                      keep(y.p);
                  }});
#if defined(BENCH_LAPACK)
    vs.push_back({"dtpttr + scale + mirror", Memory::reused, [&] {
                      lapack_unpack(n, x.d(), y.d());
                      keep(y.p);
                  }});
#endif
    measure(setup.o, "dense unpack", n, static_cast<double>(cells * 8), vs, "memcpy");
}

// The dense groups in single: the same work on half the bytes, against
// memcpy of those bytes. The other build may take no single, so it is not
// timed here.
std::vector<float> single_values(std::size_t count, std::uint64_t seed)
{
    std::vector<double> d(count);
    fill_values(d.data(), count, seed);
    return std::vector<float>(d.begin(), d.end());
}

void expect_same_bytes(const void* a, const void* b, std::size_t bytes, const std::string& what)
{
    if (std::memcmp(a, b, bytes) != 0)
        fail(what + " differs from the literal loop");
}

void single_pack(Setup& setup, i64 n)
{
    const std::size_t length = static_cast<std::size_t>(layout::packed_length(n));
    const std::size_t cells = static_cast<std::size_t>(n * n);
    const std::vector<float> xv = single_values(cells, 11);
    standin::Array input =
        standin::make_single({static_cast<std::size_t>(n), static_cast<std::size_t>(n)}, xv);
    const float* x = static_cast<const float*>(mxGetData(input.get()));
    Buffer src(length * 4);
    {
        std::vector<float> ref;
        ref.reserve(length);
        for (i64 j = 0; j < n; ++j)
            for (i64 i = j; i < n; ++i) {
                const float v = x[i + j * n];
                ref.push_back(i == j ? v : v * layout::pack_scale_single);
            }
        std::vector<float> y(length);
        kernels::pack_dense(n, x, y.data());
        expect_same_bytes(y.data(), ref.data(), length * 4, "single packtri1");
        standin::Array r = call(setup.m.pack, input.get());
        expect_same_bytes(mxGetData(r.get()), ref.data(), length * 4, "single packtri");
    }
    std::vector<Variant> vs;
    per_memory(
        vs, {length * 4},
        [&](Room& r) {
            std::memcpy(r.f(0), src.p, length * 4);
            keep(r.f(0));
        },
        [&](Room& r) {
            kernels::pack_dense(n, x, r.f(0));
            keep(r.f(0));
        },
        {}, setup.m.pack, nullptr, input.get());
    measure(setup.o, "single pack", n, static_cast<double>(length * 4), vs, "memcpy");
}

void single_unpack(Setup& setup, i64 n)
{
    const std::size_t length = static_cast<std::size_t>(layout::packed_length(n));
    const std::size_t cells = static_cast<std::size_t>(n * n);
    standin::Array input = standin::make_single({length, 1}, single_values(length, 12));
    const float* x = static_cast<const float*>(mxGetData(input.get()));
    Buffer src(cells * 4);
    {
        std::vector<float> ref(cells);
        const float* v = x;
        for (i64 j = 0; j < n; ++j)
            for (i64 i = j; i < n; ++i, ++v)
                ref[static_cast<std::size_t>(i + j * n)] = ref[static_cast<std::size_t>(j + i * n)] =
                    i == j ? *v : *v * layout::unpack_scale_single;
        std::vector<float> y(cells);
        kernels::unpack_dense(n, x, y.data());
        expect_same_bytes(y.data(), ref.data(), cells * 4, "single unpacktri1");
        standin::Array r = call(setup.m.unpack, input.get());
        expect_same_bytes(mxGetData(r.get()), ref.data(), cells * 4, "single unpacktri");
    }
    std::vector<Variant> vs;
    per_memory(
        vs, {cells * 4},
        [&](Room& r) {
            std::memcpy(r.f(0), src.p, cells * 4);
            keep(r.f(0));
        },
        [&](Room& r) {
            kernels::unpack_dense(n, x, r.f(0));
            keep(r.f(0));
        },
        {}, setup.m.unpack, nullptr, input.get());
    measure(setup.o, "single unpack", n, static_cast<double>(cells * 4), vs, "memcpy");
}

// A stack of `count` pages of order n, double and single, in one call
// against a loop of 2-D calls on the same pages (views of the stack's
// pages, so that the loop copies no input), each loop result copied into
// its place in one result as a host's page assignment would. The figure
// is the one call's time as a ratio to the loop's.
void pages(Setup& setup, i64 n, i64 count)
{
    const std::size_t order = static_cast<std::size_t>(n);
    const std::size_t pages = static_cast<std::size_t>(count);
    const std::size_t cells = order * order;
    const std::size_t length = static_cast<std::size_t>(layout::packed_length(n));
    std::vector<double> values(cells * pages);
    fill_values(values.data(), values.size(), 13);
    standin::Array stack = standin::make_nd({order, order, pages}, values);
    standin::Array packed = call(setup.m.pack, stack.get());
    const double* x = mxGetPr(stack.get());
    const double* y = mxGetPr(packed.get());
    std::vector<standin::Array> matrix_pages, vector_pages;
    for (std::size_t p = 0; p < pages; ++p) {
        matrix_pages.push_back(standin::make_dense_view(order, order, x + p * cells));
        vector_pages.push_back(standin::make_dense_view(length, 1, y + p * length));
    }
    const std::vector<float> single_matrices(values.begin(), values.end());
    standin::Array single_stack = standin::make_single({order, order, pages}, single_matrices);
    standin::Array single_packed = call(setup.m.pack, single_stack.get());

    // The loop's pages, each in its place, are the one call's result.
    const auto loop = [](const standin::Module& mod, const std::vector<standin::Array>& in, double* out) {
        for (const standin::Array& page : in) {
            standin::Array r = call(mod, page.get());
            const std::size_t elements = standin::rows(r.get()) * standin::cols(r.get());
            std::memcpy(out, mxGetPr(r.get()), elements * sizeof(double));
            out += elements;
        }
    };
    {
        std::vector<double> out(length * pages);
        loop(setup.m.pack, matrix_pages, out.data());
        expect_same(out.data(), y, out.size(), "packtri of pages");
        std::vector<double> back(cells * pages);
        loop(setup.m.unpack, vector_pages, back.data());
        standin::Array whole = call(setup.m.unpack, packed.get());
        expect_same(back.data(), mxGetPr(whole.get()), back.size(), "unpacktri of pages");
    }

    for (const bool pack : {true, false}) {
        auto out = std::make_shared<std::vector<double>>(pack ? length * pages : cells * pages);
        const standin::Module& mod = pack ? setup.m.pack : setup.m.unpack;
        const std::vector<standin::Array>& in = pack ? matrix_pages : vector_pages;
        const mxArray* whole = pack ? stack.get() : packed.get();
        const mxArray* single_whole = pack ? single_stack.get() : single_packed.get();
        const auto ready = [] { set_allocator(Memory::calloc, false); };
        std::vector<Variant> vs;
        vs.push_back({"loop of 2-D calls",
                      Memory::calloc,
                      [&mod, &in, out, loop] { loop(mod, in, out->data()); },
                      {},
                      ready});
        vs.push_back({"one call", Memory::calloc, [&mod, whole] { call(mod, whole).reset(); }, {}, ready});
        vs.push_back({"one call, single",
                      Memory::calloc,
                      [&mod, single_whole] { call(mod, single_whole).reset(); },
                      {},
                      ready});
        measure(setup.o, pack ? "pages pack" : "pages unpack", n, 0, vs, "loop of 2-D calls");
    }
}

// The sparse groups: a symmetric matrix with about ten entries a column,
// and its packed column. Their copy moves the matrix's stored values and row
// indices, the larger side of either direction.
struct SparseCase {
    Sparse s;       // both triangles
    Sparse packed;  // one column of length n(n+1)/2
    std::size_t bytes() const { return s.ir.size() * 16; }
};

SparseCase sparse_case(i64 n)
{
    SparseCase c;
    c.s = random_symmetric(n, 10, 5 + static_cast<std::uint64_t>(n));
    c.packed.n = 1;
    c.packed.pr.resize(c.s.ir.size());
    c.packed.ir.resize(c.s.ir.size());
    const std::size_t kept = literal_pack_sparse(n, c.s.pr.data(), c.s.ir.data(), c.s.jc.data(),
                                                 c.packed.pr.data(), c.packed.ir.data());
    c.packed.pr.resize(kept);
    c.packed.ir.resize(kept);
    c.packed.jc = {0, kept};
    return c;
}

standin::Array make_sparse(const Sparse& s, std::size_t m, std::size_t cols)
{
    return standin::make_sparse(m, cols, s.jc, s.ir, s.pr);
}

// The copy of a sparse group: `count` values and as many row indices into
// the first two arrays of a room.
std::function<void(Room&)> sparse_copy(const Buffer& values, const Buffer& indices, std::size_t count)
{
    return [&values, &indices, count](Room& r) {
        std::memcpy(r.d(0), values.p, count * 8);
        std::memcpy(r.z(1), indices.p, count * 8);
        keep(r.d(0));
        keep(r.z(1));
    };
}

void sparse_pack(Setup& setup, i64 n, const SparseCase& c)
{
    const std::size_t nnz = c.s.ir.size();
    const std::size_t kept = c.packed.ir.size();
    Buffer values(nnz * 8), indices(nnz * 8);
    std::memcpy(values.p, c.s.pr.data(), nnz * 8);
    std::memcpy(indices.p, c.s.ir.data(), nnz * 8);
    standin::Array input = make_sparse(c.s, static_cast<std::size_t>(n), static_cast<std::size_t>(n));

    {
        Buffer y(kept * 8), yir(kept * 8), yjc(16);
        yjc.z()[0] = 0;
        kernels::pack_sparse(n, values.d(), indices.z(), c.s.jc.data(), y.d(), yir.z(), yjc.z());
        if (yjc.z()[1] != kept || std::memcmp(y.p, c.packed.pr.data(), kept * 8) != 0 ||
            std::memcmp(yir.p, c.packed.ir.data(), kept * 8) != 0)
            fail("sparse packtri1 differs from the literal loop");
        standin::Array r = call(setup.m.pack, input.get());
        if (mxGetJc_730(r.get())[1] != kept ||
            std::memcmp(mxGetPr(r.get()), c.packed.pr.data(), kept * 8) != 0 ||
            std::memcmp(mxGetIr_730(r.get()), c.packed.ir.data(), kept * 8) != 0)
            fail("sparse packtri differs from the literal loop");
    }

    std::vector<Variant> vs;
    // The room: values and row indices as the copy's (the kernel uses the
    // kept part), and the two column starts.
    per_memory(
        vs, {nnz * 8, nnz * 8, 16}, sparse_copy(values, indices, nnz),
        [&](Room& r) {
            kernels::pack_sparse(n, values.d(), indices.z(), c.s.jc.data(), r.d(0), r.z(1), r.z(2));
            keep(r.d(0));
        },
        [](Room& r) { r.clear(2); }, setup.m.pack, setup.versus ? &setup.versus->pack : nullptr, input.get());
    Buffer y(kept * 8), yir(kept * 8);
    vs.push_back({"literal loop", Memory::reused, [&] {
                      literal_pack_sparse(n, values.d(), indices.z(), c.s.jc.data(), y.d(), yir.z());
                      keep(y.p);
                  }});
    measure(setup.o, "sparse pack", n, static_cast<double>(c.bytes()), vs, "memcpy");
}

void sparse_unpack(Setup& setup, i64 n, const SparseCase& c)
{
    const std::size_t nnz = c.s.ir.size();
    const std::size_t kept = c.packed.ir.size();
    const std::size_t length = static_cast<std::size_t>(layout::packed_length(n));
    const std::size_t starts = static_cast<std::size_t>(n + 1) * 8;
    Buffer values(nnz * 8), indices(nnz * 8);
    std::memcpy(values.p, c.s.pr.data(), nnz * 8);
    std::memcpy(indices.p, c.s.ir.data(), nnz * 8);
    Buffer x(kept * 8), xir(kept * 8);
    std::memcpy(x.p, c.packed.pr.data(), kept * 8);
    std::memcpy(xir.p, c.packed.ir.data(), kept * 8);
    standin::Array input = make_sparse(c.packed, length, 1);
    const std::size_t* xjc = c.packed.jc.data();

    {
        Buffer ref(kept * 8), refir(kept * 8), refjc(starts);
        Buffer y(kept * 8), yir(kept * 8), yjc(starts);
        std::memset(refjc.p, 0, refjc.bytes);
        literal_unpack_sparse(n, x.d(), xir.z(), kept, ref.d(), refir.z(), refjc.z());
        std::memset(yjc.p, 0, yjc.bytes);
        kernels::unpack_sparse(n, x.d(), xir.z(), xjc, y.d(), yir.z(), yjc.z());
        if (std::memcmp(y.p, ref.p, kept * 8) != 0 || std::memcmp(yir.p, refir.p, kept * 8) != 0 ||
            std::memcmp(yjc.p, refjc.p, yjc.bytes) != 0)
            fail("sparse unpacktri1 differs from the literal loop");
        // The call gives back the pattern of the matrix, each entry its
        // packed element, scaled off the diagonal.
        standin::Array r = call(setup.m.unpack, input.get());
        if (mxGetJc_730(r.get())[n] != nnz ||
            std::memcmp(mxGetIr_730(r.get()), c.s.ir.data(), nnz * 8) != 0 ||
            std::memcmp(mxGetJc_730(r.get()), c.s.jc.data(), starts) != 0)
            fail("sparse unpacktri does not give back the pattern");
        const double* got = mxGetPr(r.get());
        for (i64 j = 0; j < n; ++j)
            for (std::size_t k = c.s.jc[static_cast<std::size_t>(j)];
                 k < c.s.jc[static_cast<std::size_t>(j) + 1]; ++k) {
                const i64 i = static_cast<i64>(c.s.ir[k]);
                const std::size_t p =
                    static_cast<std::size_t>(layout::packed_position(n, std::max(i, j), std::min(i, j)));
                const std::size_t at = static_cast<std::size_t>(
                    std::lower_bound(c.packed.ir.begin(), c.packed.ir.end(), p) - c.packed.ir.begin());
                const double v = c.packed.pr[at];
                if (std::bit_cast<std::uint64_t>(got[k]) !=
                    std::bit_cast<std::uint64_t>(i == j ? v : v * unpack_scale))
                    fail("sparse unpacktri differs from the literal loop");
            }
    }

    std::vector<Variant> vs;
    // The room: the copy's values and row indices (the kernel's L uses the
    // kept part), and L's column starts, which must start out as zero.
    per_memory(
        vs, {nnz * 8, nnz * 8, starts}, sparse_copy(values, indices, nnz),
        [&](Room& r) {
            kernels::unpack_sparse(n, x.d(), xir.z(), xjc, r.d(0), r.z(1), r.z(2));
            keep(r.d(0));
        },
        [](Room& r) { r.clear(2); }, setup.m.unpack, setup.versus ? &setup.versus->unpack : nullptr,
        input.get());
    Buffer y(kept * 8), yir(kept * 8), yjc(starts);
    vs.push_back({"literal loop",
                  Memory::reused,
                  [&] {
                      literal_unpack_sparse(n, x.d(), xir.z(), kept, y.d(), yir.z(), yjc.z());
                      keep(y.p);
                  },
                  {},
                  [&] { std::memset(yjc.p, 0, yjc.bytes); }});
    measure(setup.o, "sparse unpack", n, static_cast<double>(c.bytes()), vs, "memcpy");
}

// Small calls: each run is a call and the destruction of its result, for
// every module alike.
void small_calls(Setup& setup, i64 n)
{
    std::vector<double> dense(static_cast<std::size_t>(n * n));
    fill_values(dense.data(), dense.size(), 6);
    for (i64 j = 0; j < n; ++j)
        for (i64 i = 0; i < j; ++i)
            dense[static_cast<std::size_t>(i + j * n)] = dense[static_cast<std::size_t>(j + i * n)];
    std::vector<double> packed(static_cast<std::size_t>(layout::packed_length(n)));
    literal_pack(n, dense.data(), packed.data());
    const SparseCase c = sparse_case(n);
    standin::Array dx = standin::make_dense(static_cast<std::size_t>(n), static_cast<std::size_t>(n), dense);
    standin::Array px = standin::make_dense(packed.size(), 1, packed);
    standin::Array sx = make_sparse(c.s, static_cast<std::size_t>(n), static_cast<std::size_t>(n));
    standin::Array spx = make_sparse(c.packed, packed.size(), 1);
    standin::Array scalar = standin::make_dense(1, 1, {1.0});

    std::vector<Variant> vs;
    const auto add = [&](const char* name, const standin::Module& mod, const mxArray* in) {
        vs.push_back({name,
                      Memory::calloc,
                      [&mod, in] { call(mod, in).reset(); },
                      {},
                      [] { set_allocator(Memory::calloc, false); }});
    };
    add("1x1 module", setup.null, scalar.get());
    add("packtri dense", setup.m.pack, dx.get());
    add("unpacktri dense", setup.m.unpack, px.get());
    add("packtri sparse", setup.m.pack, sx.get());
    add("unpacktri sparse", setup.m.unpack, spx.get());
    measure(setup.o, "small calls", n, 0, vs, "1x1 module");
}

// The first line of `path` that starts with `key`, from the character after
// the first colon on, trimmed; empty if there is none.
std::string field_of(const std::string& path, const std::string& key)
{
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
        value = colon == std::string::npos ? l : l.substr(colon + 1);
        break;
    }
    std::fclose(f);
    const std::size_t first = value.find_first_not_of(" \t");
    const std::size_t last = value.find_last_not_of(" \t\n");
    return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

// The processor as the operating system names it: model, vendor, and the
// sizes of the caches of the first core. No commas, so that it fits a CSV
// field.
std::string processor()
{
    std::string p = field_of("/proc/cpuinfo", "model name");
    const std::string vendor = field_of("/proc/cpuinfo", "vendor_id");
    if (p.empty())
        p = "unknown processor";
    std::string caches;
    for (int k = 0; k < 8; ++k) {
        const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(k) + "/";
        const std::string level = field_of(dir + "level", ""), type = field_of(dir + "type", ""),
                          size = field_of(dir + "size", "");
        if (level.empty() || type == "Instruction")
            continue;
        caches += " L" + level + (type == "Data" ? "d" : "") + " " + size;
    }
    if (!vendor.empty())
        p += " (" + vendor + ")";
    if (!caches.empty())
        p += ";" + caches;
    std::replace(p.begin(), p.end(), ',', ' ');
    return p;
}

void write_csv(const std::string& path, const std::string& cpu)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        fail("cannot write " + path);
    std::fprintf(f, "group,n,memory,variant,bytes,seconds,gbps,ratio,processor\n");
    for (const Row& r : results)
        std::fprintf(f, "%s,%lld,%s,%s,%.0f,%.6g,%.4g,%.4f,%s\n", r.group.c_str(),
                     static_cast<long long>(r.n), name_of(r.memory), r.variant.c_str(), r.bytes, r.seconds,
                     r.bytes > 0 ? r.bytes / r.seconds / 1e9 : 0.0, r.ratio, cpu.c_str());
    std::fclose(f);
}

const Row* find(const std::string& group, i64 n, Memory m, const std::string& variant)
{
    for (const Row& r : results)
        if (r.group == group && r.n == n && r.memory == m && r.variant == variant)
            return &r;
    return nullptr;
}

// The targets, each against its own baseline from the same run.
void report_targets()
{
    struct Target {
        const char* what;
        const char* group;
        Memory memory;
        const char* variant;
        const char* baseline;
        double limit;
        i64 min_n;
    };
    const Memory reused = Memory::reused, calloc = Memory::calloc, fresh = Memory::fresh;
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
        {"small packtri dense / 1x1 module", "small calls", calloc, "packtri dense", "1x1 module", 1.2, 0},
        {"small unpacktri dense / 1x1 module", "small calls", calloc, "unpacktri dense", "1x1 module", 1.2,
         0},
        {"small packtri sparse / 1x1 module", "small calls", calloc, "packtri sparse", "1x1 module", 1.2, 0},
        {"small unpacktri sparse / 1x1 module", "small calls", calloc, "unpacktri sparse", "1x1 module", 1.2,
         0},
        {"pages pack, one call / loop", "pages pack", calloc, "one call", "loop of 2-D calls", 0.2, 0},
        {"pages unpack, one call / loop", "pages unpack", calloc, "one call", "loop of 2-D calls", 0.2, 0},
    };
    std::printf("\nTargets (ratio, limit)\n");
    for (const Target& t : targets) {
        std::printf("  %-40s", t.what);
        for (const Row& r : results) {
            if (r.group != t.group || r.memory != t.memory || r.variant != t.variant || r.n < t.min_n)
                continue;
            const Row* b = find(t.group, r.n, t.memory, t.baseline);
            if (!b)
                continue;
            const double ratio = r.seconds / b->seconds;
            std::printf("  n=%lld %.2f%s", static_cast<long long>(r.n), ratio, ratio <= t.limit ? "" : "!");
        }
        std::printf("   (<= %.2f)\n", t.limit);
    }
    // Single against double: each call's ratio to memcpy of its own bytes,
    // in single over the same in double, at each order and in each memory.
    for (const char* kind : {"pack", "unpack"})
        for (Memory m : memories) {
            const std::string single = std::string("single ") + kind;
            const std::string dense = std::string("dense ") + kind;
            bool any = false;
            for (const Row& r : results) {
                if (r.group != single || r.memory != m || r.variant != "whole call")
                    continue;
                const Row* d = find(dense, r.n, m, "whole call");
                if (!d || r.ratio <= 0 || d->ratio <= 0)
                    continue;
                if (!any)
                    std::printf("  %-40s", (single + ", call ratio / double's, " + name_of(m)).c_str());
                any = true;
                std::printf("  n=%lld %.2f", static_cast<long long>(r.n), r.ratio / d->ratio);
            }
            if (any)
                std::printf("\n");
        }
    // This build's whole call against the other build's, in each memory.
    for (const char* group : {"dense pack", "dense unpack", "sparse pack", "sparse unpack"})
        for (Memory m : memories) {
            bool any = false;
            for (const Row& r : results) {
                if (r.group != group || r.memory != m || r.variant != "whole call")
                    continue;
                const Row* v = find(group, r.n, m, "versus call");
                if (!v)
                    continue;
                if (!any)
                    std::printf("  %-40s", (std::string(group) + ", call / versus, " + name_of(m)).c_str());
                any = true;
                std::printf("  n=%lld %.2f", static_cast<long long>(r.n), r.seconds / v->seconds);
            }
            if (any)
                std::printf("\n");
        }
    // Linear in the entries: the time per stored entry at both orders.
    for (const char* group : {"sparse pack", "sparse unpack"}) {
        std::printf("  %-40s", (std::string(group) + ", call ns per entry").c_str());
        for (const Row& r : results)
            if (r.group == group && r.memory == Memory::calloc && r.variant == "whole call")
                std::printf("  n=%lld %.2f", static_cast<long long>(r.n), r.seconds / (r.bytes / 16) * 1e9);
        std::printf("\n");
    }
}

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
                         "groups: dense pack, dense unpack, single pack, single unpack, sparse pack,\n"
                         "        sparse unpack, small calls, pages pack, pages unpack\n");
            return 2;
        }
    }
    if (o.quick) {
        o.rounds = std::min(o.rounds, 3);
        o.sample_seconds = 0.002;
    }
    const std::string cpu = processor();
    std::printf("processor: %s\n", cpu.c_str());
    Setup setup(o);
    const std::vector<i64> dense_orders = !o.orders.empty() ? o.orders
                                          : o.quick         ? std::vector<i64>{100, 600}
                                                            : std::vector<i64>{100, 1000, 3000, 6000, 12000};
    const std::vector<i64> sparse_orders = o.quick ? std::vector<i64>{1000} : std::vector<i64>{10000, 100000};
    if (wanted(o, "dense pack"))
        for (i64 n : dense_orders)
            dense_pack(setup, n);
    if (wanted(o, "dense unpack"))
        for (i64 n : dense_orders)
            dense_unpack(setup, n);
    if (wanted(o, "single pack"))
        for (i64 n : dense_orders)
            single_pack(setup, n);
    if (wanted(o, "single unpack"))
        for (i64 n : dense_orders)
            single_unpack(setup, n);
    for (i64 n : sparse_orders) {
        if (!wanted(o, "sparse pack") && !wanted(o, "sparse unpack"))
            break;
        const SparseCase c = sparse_case(n);
        if (wanted(o, "sparse pack"))
            sparse_pack(setup, n, c);
        if (wanted(o, "sparse unpack"))
            sparse_unpack(setup, n, c);
    }
    if (wanted(o, "small calls"))
        for (i64 n : {i64{3}, i64{10}})
            small_calls(setup, n);
    if (wanted(o, "pages pack") || wanted(o, "pages unpack"))
        pages(setup, 10, o.quick ? 1000 : 10000);
    write_csv(o.csv, cpu);
    report_targets();
    std::printf("\nwrote %s\n", o.csv.c_str());
    return 0;
}
