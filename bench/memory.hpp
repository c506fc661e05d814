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
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

enum class Memory { reused, calloc, fresh, cleared };
inline constexpr Memory memories[] = {Memory::reused, Memory::calloc, Memory::fresh, Memory::cleared};

const char* name_of(Memory m);

// Below this size glibc's calloc, as a long-running process has it, takes a
// block from its heap; from it on, a new mapping (the limit its mmap
// threshold settles at).
inline constexpr std::size_t recycled_below = 32 << 20;

// Whether a result of `bytes` in mode m is newly mapped.
bool mapped(Memory m, std::size_t bytes);

// Sets glibc's allocator, which the stand-in host's calloc uses, for the
// next result in mode m (see memory.cpp).
void set_allocator(Memory m, bool mapped_result);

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

// The arrays of a result in one mode. take() (timed) gives them, reused
// buffers or new memory; give_back() (untimed) frees new memory again. In
// the host-cleared mode prepare() (untimed) clears the next arrays, and each
// result stays alive until the next one is given back.
class Room {
public:
    Room(Memory m, std::vector<std::size_t> bytes);
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    ~Room();

    void prepare();
    void take();
    void give_back();

    // Array k, when reused, back to zero, as a counting kernel needs it
    // (new memory is zero already).
    void clear(std::size_t k);

    template <class T>
    T* as(std::size_t k) const
    {
        return static_cast<T*>(taken_[k]);
    }
    double* d(std::size_t k) const { return as<double>(k); }
    std::size_t* z(std::size_t k) const { return as<std::size_t>(k); }

private:
    void release(void* p, std::size_t k);

    Memory memory_;
    std::vector<std::size_t> bytes_;
    std::vector<std::unique_ptr<Buffer>> reused_;
    std::vector<void*> taken_;
    std::vector<void*> prepared_;  // host-cleared: the next result's arrays
    std::vector<void*> previous_;  // host-cleared: the last result's, alive
};

// Keeps the compiler from dropping work whose result nobody reads.
inline void keep(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

}  // namespace bench
