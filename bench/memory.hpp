// Where a result lands, which decides what its first stores cost. Each kind
// of memory is one entry of `modes` below, which says what it does at every
// step: how glibc's allocator is set for it (the stand-in host's calloc gives
// a whole call its result, cleared), and how the copy's and the kernel's
// arrays are taken, readied and given back (see Room).
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// The modes by name, one entry of `modes` each, in its order.
enum class Memory { reused, calloc, fresh, cleared };

// Below this size glibc's calloc, as a long-running process has it, takes a
// block from its heap; from it on, a new mapping (the limit its mmap
// threshold settles at).
inline constexpr std::size_t recycled_below = 32 << 20;

inline constexpr std::size_t never_mapped = std::numeric_limits<std::size_t>::max();

// Memory the benchmark owns, every page touched before any timing. It is
// mapped by itself, outside the heap that the modes steer.
struct Buffer {
    void* p = nullptr;
    std::size_t bytes = 0;
    Buffer() = default;
    explicit Buffer(std::size_t b);
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();
    template <class T>
    T* as() const
    {
        return static_cast<T*>(p);
    }
    double* d() const { return as<double>(); }
    std::size_t* z() const { return as<std::size_t>(); }
};

// One array of a Room as its mode hands it out.
struct Slot {
    std::size_t bytes = 0;
    std::unique_ptr<Buffer> own;  // the array itself, where the mode reuses one
    void* taken = nullptr;        // the array of the run
    void* prepared = nullptr;     // the next run's, where the mode readies it ahead
    void* previous = nullptr;     // the last run's, where the mode keeps it alive
};

// The steps the modes are made of (memory.cpp).
namespace steps {
void make_own(Slot& s);         // a buffer of the room's own
void prepare_cleared(Slot& s);  // a block as the host has it, filled with zeros now
void* take_own(Slot& s);        // the room's own buffer
void* take_calloc(Slot& s);     // calloc's block
void* take_mapping(Slot& s);    // newly mapped pages
void* take_prepared(Slot& s);   // the block readied ahead
void release_none(void*, std::size_t);
void release_calloc(void* p, std::size_t bytes);
void release_mapping(void* p, std::size_t bytes);
void release_prepared(void* p, std::size_t bytes);
}  // namespace steps

// glibc's allocator, which the host's calloc uses, as a mode sets it.
struct Allocator {
    int perturb;         // M_PERTURB: a byte that makes calloc clear every block, mapped ones too
    int mmap_max;        // M_MMAP_MAX: 0 maps no block
    int mmap_threshold;  // M_MMAP_THRESHOLD: the size from which a block is mapped
};

struct Mode {
    Memory memory;
    const char* name;  // in the figures
    // A result of this many bytes or more is newly mapped, and so timed on
    // the Mapper.
    std::size_t mapped_from;
    Allocator allocator;
    // A result that is not newly mapped is the heap's block of the run
    // before: each run is preceded, untimed, by the same one given back.
    bool recycles;
    // A result stays alive until the next one is given back, as a host's
    // variable keeps it.
    bool keeps_previous;
    // The copy's and the kernel's arrays, a Slot each: made with the room,
    // readied before each run (both untimed; null: nothing), taken in the
    // run, released after it (untimed).
    void (*make)(Slot&) = nullptr;
    void (*prepare)(Slot&) = nullptr;
    void* (*take)(Slot&) = nullptr;
    void (*release)(void*, std::size_t bytes) = nullptr;

    bool mapped(std::size_t bytes) const { return bytes >= mapped_from; }
};

inline constexpr Mode modes[] = {
    // Memory written before and still mapped, not cleared: the kernels' own
    // figure, with no allocation in it. The whole call's result is the block
    // of the call before, which the host's calloc hands back and clears.
    {.memory = Memory::reused,
     .name = "reused",
     .mapped_from = never_mapped,
     .allocator = {.perturb = 0, .mmap_max = 0, .mmap_threshold = recycled_below},
     .recycles = true,
     .keeps_previous = false,
     .make = steps::make_own,
     .take = steps::take_own,
     .release = steps::release_none},
    // glibc's calloc as a long-running process has it: blocks below 32 MiB
    // from the heap, a block used before and cleared just now (so partly in
    // the cache), larger ones newly mapped.
    {.memory = Memory::calloc,
     .name = "calloc",
     .mapped_from = recycled_below,
     .allocator = {.perturb = 0, .mmap_max = 65536, .mmap_threshold = recycled_below},
     .recycles = true,
     .keeps_previous = false,
     .take = steps::take_calloc,
     .release = steps::release_calloc},
    // Newly mapped pages, zeroed by the operating system on first touch, as
    // a host that maps every result anew gives them (glibc's from one page).
    {.memory = Memory::fresh,
     .name = "fresh",
     .mapped_from = 0,
     .allocator = {.perturb = 0, .mmap_max = 65536, .mmap_threshold = 4096},
     .recycles = false,
     .keeps_previous = false,
     .take = steps::take_mapping,
     .release = steps::release_mapping},
    // What GNU Octave gives: a block of its own (from the heap below 32 MiB,
    // newly mapped from it on) that the host has filled with zeros itself,
    // taking the page faults, while the result of the call before is still
    // alive; from a few MB up, most of it has left the cache again when the
    // kernel writes. For a whole call, calloc clears every block in full,
    // mapped ones too, before the module sees it.
    {.memory = Memory::cleared,
     .name = "host-cleared",
     .mapped_from = recycled_below,
     .allocator = {.perturb = 0x5a, .mmap_max = 65536, .mmap_threshold = recycled_below},
     .recycles = false,
     .keeps_previous = true,
     .prepare = steps::prepare_cleared,
     .take = steps::take_prepared,
     .release = steps::release_prepared},
};

constexpr bool modes_in_order()
{
    for (std::size_t k = 0; k < std::size(modes); ++k)
        if (static_cast<std::size_t>(modes[k].memory) != k)
            return false;
    return true;
}
static_assert(modes_in_order(), "modes holds the Memory names in their order");

constexpr const Mode& mode_of(Memory m) { return modes[static_cast<std::size_t>(m)]; }

inline constexpr auto memories = [] {
    std::array<Memory, std::size(modes)> all{};
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = modes[k].memory;
    return all;
}();

inline const char* name_of(Memory m) { return mode_of(m).name; }

// Sets glibc's allocator, which the stand-in host's calloc uses, for the
// next result in mode m, of whose working set warm_bytes are kept mapped in
// a mode that keeps its results alive (see memory.cpp).
void set_allocator(Memory m, bool mapped_result, std::size_t warm_bytes = 0);

// The thread that times the variants whose results are newly mapped; the
// main thread waits while it works.
class Mapper {
public:
    Mapper();
    ~Mapper();

    // Runs job on the thread and returns when it is done; an empty job ends
    // the thread.
    void run(std::function<void()> job);

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool pending_ = false;
    std::thread thread_;
};

// Newly mapped pages, the result placed 16 bytes past the page boundary as
// glibc places a mapped block (so within its cache lines as the host's large
// results are).
void* map_fresh(std::size_t bytes);
void unmap(void* p, std::size_t bytes);

// The arrays of a result in one mode, taken, readied and given back as the
// mode says: prepare() (untimed) readies the next arrays, take() (timed)
// gives them, give_back() (untimed) releases them again.
class Room {
public:
    Room(Memory m, const std::vector<std::size_t>& bytes);
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    ~Room();

    void prepare();
    void take();
    void give_back();

    // Array k, when it is the room's own buffer, back to zero, as a counting
    // kernel needs it (new memory is zero already).
    void clear(std::size_t k);

    template <class T>
    T* as(std::size_t k) const
    {
        return static_cast<T*>(slots_[k].taken);
    }
    double* d(std::size_t k) const { return as<double>(k); }
    std::size_t* z(std::size_t k) const { return as<std::size_t>(k); }

private:
    const Mode& mode_;
    std::vector<Slot> slots_;
};

// Keeps the compiler from dropping work whose result nobody reads.
inline void keep(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

}  // namespace bench
