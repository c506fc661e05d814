// The steps the kinds of memory of memory.hpp are made of, and glibc's
// allocator steered to give them.
#include "bench/memory.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace bench {

// The heap is never trimmed on its own, so that a block given back stays
// mapped for the next request; a mode that recycles runs the same work once,
// untimed, before each timed run, so that the timed one finds the block of
// the run before (see per_memory). glibc serves a request from a free block
// of the heap whatever its size, so mapped results are asked for on a thread
// of their own (see Mapper), whose heap is trimmed bare first, or a small
// result would fit in its free top. A perturbing byte makes calloc clear
// every block, a newly mapped one too, as the host-cleared mode wants. What
// each mode asks of the allocator is its entry in `modes`.
//
// That trim gives back the free pages of every heap, the main one too. A
// host that keeps its results alive has the pages of the blocks it freed
// still mapped, so after a trim the main heap is grown and written again,
// untimed, by warm_bytes before the next result of such a mode: otherwise
// whichever variant came first after the trim would take the page faults.
void set_allocator(Memory m, bool mapped_result, std::size_t warm_bytes)
{
    static unsigned trims = 0, warmed = 0;
    const Mode& mode = mode_of(m);
    const Allocator& a = mode.allocator;
    mallopt(M_PERTURB, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_MMAP_MAX, a.mmap_max);
    mallopt(M_MMAP_THRESHOLD, a.mmap_threshold);
    mallopt(M_TOP_PAD, mapped_result ? 0 : 128 << 10);
    if (mapped_result) {
        malloc_trim(0);
        ++trims;
    } else if (mode.keeps_previous && warm_bytes > 0 && warmed != trims) {
        // In blocks below the mapping threshold, so that they come from the heap.
        const std::size_t block = std::min(warm_bytes, recycled_below / 2);
        std::vector<void*> blocks;
        for (std::size_t got = 0; got < warm_bytes; got += block) {
            void* p = std::malloc(block);
            if (!p)
                break;
            std::memset(p, 0, block);
            blocks.push_back(p);
        }
        for (void* p : blocks)
            std::free(p);
        warmed = trims;
    }
    mallopt(M_PERTURB, a.perturb);
}

Mapper::Mapper() : thread_([this] { serve(); }) {}

Mapper::~Mapper()
{
    run({});
    thread_.join();
}

void Mapper::run(std::function<void()> job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = std::move(job);
    pending_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !pending_; });
}

void Mapper::serve()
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

namespace {
constexpr std::size_t mapped_offset = 16;

// Every request for memory asks for one byte at least.
std::size_t at_least_one(std::size_t bytes) { return bytes == 0 ? 1 : bytes; }
}  // namespace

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

Buffer::Buffer(std::size_t b) : p(map_fresh(at_least_one(b))), bytes(b) { std::memset(p, 0x5a, b); }

Buffer::~Buffer()
{
    if (p)
        unmap(p, at_least_one(bytes));
}

namespace steps {

void make_own(Slot& s) { s.own = std::make_unique<Buffer>(s.bytes); }

void prepare_cleared(Slot& s)
{
    const std::size_t b = at_least_one(s.bytes);
    void* p = b >= recycled_below ? map_fresh(b) : std::malloc(b);
    if (!p)
        throw std::bad_alloc();
    // Cleared here, not turned into a calloc by the compiler.
    asm volatile("" : : "r"(p) : "memory");
    std::memset(p, 0, b);
    s.prepared = p;
}

void* take_own(Slot& s) { return s.own->p; }
void* take_calloc(Slot& s) { return std::calloc(at_least_one(s.bytes), 1); }
void* take_mapping(Slot& s) { return map_fresh(at_least_one(s.bytes)); }
void* take_prepared(Slot& s) { return std::exchange(s.prepared, nullptr); }

void release_none(void*, std::size_t) {}
void release_calloc(void* p, std::size_t) { std::free(p); }
void release_mapping(void* p, std::size_t bytes) { unmap(p, at_least_one(bytes)); }

void release_prepared(void* p, std::size_t bytes)
{
    const std::size_t b = at_least_one(bytes);
    if (b >= recycled_below)
        unmap(p, b);
    else
        std::free(p);
}

}  // namespace steps

Room::Room(Memory m, const std::vector<std::size_t>& bytes) : mode_(mode_of(m))
{
    for (std::size_t b : bytes) {
        Slot& s = slots_.emplace_back();
        s.bytes = b;
        if (mode_.make)
            mode_.make(s);
    }
}

Room::~Room()
{
    for (Slot& s : slots_)
        for (void* p : {s.prepared, s.previous})
            if (p)
                mode_.release(p, s.bytes);
}

void Room::prepare()
{
    if (mode_.prepare)
        for (Slot& s : slots_)
            mode_.prepare(s);
}

void Room::take()
{
    for (Slot& s : slots_) {
        s.taken = mode_.take(s);
        if (!s.taken)
            throw std::bad_alloc();
    }
}

void Room::give_back()
{
    for (Slot& s : slots_) {
        void* done = mode_.keeps_previous ? std::exchange(s.previous, s.taken) : s.taken;
        if (done)
            mode_.release(done, s.bytes);
        s.taken = nullptr;
    }
}

void Room::clear(std::size_t k)
{
    if (const Buffer* own = slots_[k].own.get())
        std::memset(own->p, 0, own->bytes);
}

}  // namespace bench
