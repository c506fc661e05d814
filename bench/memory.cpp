// The kinds of memory a result lands in, and glibc's allocator steered to
// give them (see memory.hpp).
#include "bench/memory.hpp"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace bench {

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

bool mapped(Memory m, std::size_t bytes)
{
    return m == Memory::fresh || (m != Memory::reused && bytes >= recycled_below);
}

// The heap is never trimmed on its own, so that a block given back stays
// mapped for the next request; a mode that recycles runs the same work once,
// untimed, before each timed run, so that the timed one finds the block of
// the run before (see per_memory). glibc serves a request from a free block
// of the heap whatever its size, so mapped results are asked for on a thread
// of their own (see Mapper), whose heap is trimmed bare first, or a small
// result would fit in its free top. A perturbing byte makes calloc clear
// every block, a newly mapped one too, as the host-cleared mode wants.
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

Room::Room(Memory m, std::vector<std::size_t> bytes) : memory_(m), bytes_(std::move(bytes))
{
    for (std::size_t b : bytes_) {
        reused_.push_back(m == Memory::reused ? std::make_unique<Buffer>(b) : nullptr);
        taken_.push_back(nullptr);
        prepared_.push_back(nullptr);
        previous_.push_back(nullptr);
    }
}

Room::~Room()
{
    for (std::size_t k = 0; k < bytes_.size(); ++k) {
        release(prepared_[k], k);
        release(previous_[k], k);
    }
}

void Room::prepare()
{
    for (std::size_t k = 0; k < bytes_.size(); ++k) {
        const std::size_t b = at_least_one(bytes_[k]);
        void* p = b >= recycled_below ? map_fresh(b) : std::malloc(b);
        if (!p)
            throw std::bad_alloc();
        // Cleared here, not turned into a calloc by the compiler.
        asm volatile("" : : "r"(p) : "memory");
        std::memset(p, 0, b);
        prepared_[k] = p;
    }
}

void Room::take()
{
    for (std::size_t k = 0; k < bytes_.size(); ++k) {
        if (memory_ == Memory::reused)
            taken_[k] = reused_[k]->p;
        else if (memory_ == Memory::cleared)
            taken_[k] = std::exchange(prepared_[k], nullptr);
        else if (memory_ == Memory::calloc)
            taken_[k] = std::calloc(at_least_one(bytes_[k]), 1);
        else
            taken_[k] = map_fresh(at_least_one(bytes_[k]));
        if (!taken_[k])
            throw std::bad_alloc();
    }
}

void Room::give_back()
{
    for (std::size_t k = 0; k < bytes_.size(); ++k) {
        if (memory_ == Memory::cleared)
            release(std::exchange(previous_[k], taken_[k]), k);
        else if (memory_ == Memory::calloc)
            std::free(taken_[k]);
        else if (memory_ == Memory::fresh)
            unmap(taken_[k], at_least_one(bytes_[k]));
        taken_[k] = nullptr;
    }
}

void Room::clear(std::size_t k)
{
    if (memory_ == Memory::reused)
        std::memset(reused_[k]->p, 0, reused_[k]->bytes);
}

void Room::release(void* p, std::size_t k)
{
    const std::size_t b = at_least_one(bytes_[k]);
    if (!p)
        return;
    if (b >= recycled_below)
        unmap(p, b);
    else
        std::free(p);
}

}  // namespace bench
