// Where the dense kernels' stores go: the rule on the caches of the
// processors it was measured on, and how a call tells newly mapped memory
// from memory already written.
#include <gtest/gtest.h>

#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "hostapi/store_choice.hpp"
#include "layout/store_kinds.hpp"

namespace {

using layout::i64;
constexpr i64 kib = 1024;
constexpr double megabyte = 1e6;

// Each processor's caches as it reports them, and, from whole calls in
// memory the host has cleared and in newly mapped pages, the result sizes
// (MB) between which each kernel's better store kind changes from stores
// through the cache to stores that bypass it: the last size measured where
// stores through the cache were within 5 % of the better kind, the first
// where bypassing was (none: where bypassing stays within 5 % of the
// better kind at every size beyond the first).
struct Measured {
    const char* processor;
    simd::caches caches;
    double pack_from, pack_to;
    double unpack_from, unpack_to;
    double fresh_unpack_from, fresh_unpack_to;
};

constexpr double none = 1e12;

const Measured processors[] = {
    {"Intel Xeon, L2 1 MiB, L3 35.75 MiB",
     {1024 * kib, 36608 * kib, false},
     7.85,
     9.0,
     3.14,
     3.92,
     2.0,
     2.88},
    {"AMD EPYC, L2 512 KiB, L3 8 MiB", {512 * kib, 8192 * kib, true}, 1.0, 1.44, 5.12, 6.48, 2.88, none},
    {"AMD EPYC, L2 512 KiB, L3 32 MiB", {512 * kib, 32768 * kib, true}, 5.76, 8.41, 8.0, 11.52, 2.88, none},
};

TEST(StoreKinds, TheRuleFallsWhereEachProcessorsKindsCrossed)
{
#ifdef MEX_BYPASS_BYTES
    GTEST_SKIP() << "this build fixes the sizes";
#endif
    for (const Measured& m : processors) {
        const simd::store_limits l = simd::limits_for(m.caches);
        EXPECT_GE(l.pack, m.pack_from * megabyte) << m.processor;
        EXPECT_LT(l.pack, m.pack_to * megabyte) << m.processor;
        EXPECT_GE(l.unpack, m.unpack_from * megabyte) << m.processor;
        EXPECT_LT(l.unpack, m.unpack_to * megabyte) << m.processor;
        EXPECT_GE(l.unpack_fresh, m.fresh_unpack_from * megabyte) << m.processor;
        EXPECT_LT(l.unpack_fresh, m.fresh_unpack_to * megabyte) << m.processor;
    }
}

TEST(StoreKinds, NewlyMappedPagesTakeTheirOwnSizes)
{
    const simd::store_limits l{1000, 1000, 800};
    EXPECT_EQ(simd::pack_stores(l, 1000, simd::residency::mapped), simd::stores::cached);
    EXPECT_EQ(simd::pack_stores(l, 1001, simd::residency::mapped), simd::stores::bypassing);
    EXPECT_EQ(simd::pack_stores(l, 1001, simd::residency::unknown), simd::stores::bypassing);
    EXPECT_EQ(simd::pack_stores(l, 1 << 30, simd::residency::fresh), simd::stores::cached);
    using simd::residency;
    const struct {
        residency r;
        i64 double_last_cached, float_last_cached;
    } unpacking[] = {
        {residency::mapped, 1000, 2000}, {residency::unknown, 1000, 2000}, {residency::fresh, 800, 1600}};
    for (const auto& u : unpacking) {
        EXPECT_EQ(simd::unpack_stores<double>(l, u.double_last_cached, u.r), simd::stores::cached);
        EXPECT_EQ(simd::unpack_stores<double>(l, u.double_last_cached + 1, u.r), simd::stores::bypassing);
        EXPECT_EQ(simd::unpack_stores<float>(l, u.float_last_cached, u.r), simd::stores::cached);
        EXPECT_EQ(simd::unpack_stores<float>(l, u.float_last_cached + 1, u.r), simd::stores::bypassing);
    }
}

#if MEX_SIMD_SSE2 && defined(__linux__)
TEST(StoreChoice, NewlyMappedPagesAreToldFromWrittenOnes)
{
    const i64 bytes = 64 << 20;
    void* p = mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    EXPECT_EQ(hostapi::residency_of(p, bytes), simd::residency::fresh);
    const double* y = static_cast<const double*>(p);
    const i64 elements = bytes / 8;
    EXPECT_EQ(hostapi::packing_stores(elements, y), simd::stores::cached);
    std::memset(p, 0, static_cast<std::size_t>(bytes));
    EXPECT_EQ(hostapi::residency_of(p, bytes), simd::residency::mapped);
    const bool beyond = bytes > hostapi::store_limits().pack;
    EXPECT_EQ(hostapi::packing_stores(elements, y), beyond ? simd::stores::bypassing : simd::stores::cached);
    munmap(p, static_cast<std::size_t>(bytes));
}

// Unpacking a page sized between the two limits asks the system which one
// holds.
TEST(StoreChoice, UnpackingTakesTheFreshSizeOnlyInNewlyMappedPages)
{
    const simd::store_limits l{1 << 20, 64 << 20, 1 << 20};
    const i64 elements = (4 << 20) / 8;
    const std::size_t bytes = static_cast<std::size_t>(elements * 8);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    const double* y = static_cast<const double*>(p);
    EXPECT_EQ(hostapi::unpacking_stores(l, elements, y), simd::stores::bypassing);
    std::memset(p, 0, bytes);
    EXPECT_EQ(hostapi::unpacking_stores(l, elements, y), simd::stores::cached);
    munmap(p, bytes);
}
#endif

TEST(StoreChoice, TheCachesAreReadOncePerProcessAlike)
{
#if MEX_SIMD_SSE2
    const simd::store_limits first = hostapi::store_limits(), again = hostapi::store_limits();
    EXPECT_EQ(first.pack, again.pack);
    EXPECT_EQ(first.unpack, again.unpack);
    EXPECT_EQ(first.unpack_fresh, again.unpack_fresh);
    EXPECT_GT(first.pack, 0);
    EXPECT_GT(first.unpack, 0);
    EXPECT_GT(first.unpack_fresh, 0);
#endif
    const double one = 0;
    EXPECT_EQ(hostapi::unpacking_stores(1, &one), simd::stores::cached);
}

}  // namespace
