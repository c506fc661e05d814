// Arrays of more than two dimensions are stacks of pages, each handled as
// the 2-D call handles it: in double and in single, in three and four
// dimensions, one-column pages, empty stacks, and the trailing singletons
// that leave an array 2-D.
#include <cstddef>
#include <vector>

#include "element_types.hpp"
#include "module_support.hpp"
#include "oracle.hpp"
#include "packtri/packtri_messages.hpp"
#include "unpacktri/unpacktri_messages.hpp"

using namespace testing_support;
using standin::Array;

namespace {

std::size_t product(const Dims& dims, std::size_t from)
{
    std::size_t p = 1;
    for (std::size_t d = from; d < dims.size(); ++d)
        p *= dims[d];
    return p;
}

// dims with its first two replaced.
Dims with_page(const Dims& dims, std::size_t rows, std::size_t cols)
{
    Dims out = dims;
    out[0] = rows;
    out[1] = cols;
    return out;
}

// Distinct values, so that an element taken from the wrong page or place
// shows, with a NaN whose payload a scaling or a widening would change.
template <class T>
std::vector<T> distinct(std::size_t count)
{
    std::vector<T> v(count);
    for (std::size_t k = 0; k < count; ++k)
        v[k] = static_cast<T>(static_cast<double>(k + 1) * 0.7071 - 3.0);
    if (count > 1) {
        if constexpr (sizeof(T) == 4)
            v[1] = std::bit_cast<float>(std::uint32_t{0x7FC01234});
        else
            v[1] = std::bit_cast<double>(std::uint64_t{0x7FF8000000001234});
    }
    return v;
}

// rows×cols×1×…×1×last, of count dimensions: by default 65, more than a
// result can have.
Dims many_dimensions(std::size_t rows, std::size_t cols, std::size_t count = 65, std::size_t last = 2)
{
    Dims dims(count, 1);
    dims[0] = rows;
    dims[1] = cols;
    dims[count - 1] = last;
    return dims;
}

template <class T>
struct Pages : ::testing::Test {};
using ElementTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Pages, ElementTypes);

TYPED_TEST(Pages, PackingPacksEveryPageAsAMatrix)
{
    using T = TypeParam;
    // Three and four dimensions, pages of one element, sixteen pages of odd
    // order (whose starts fall at every placement in a cache line), and
    // trailing singletons, which leave a matrix.
    const std::vector<Dims> cases = {{3, 3, 4},  {4, 4, 2, 3}, {1, 1, 5},
                                     {5, 5, 16}, {2, 2, 1, 3}, {3, 3, 1, 1}};
    for (const Dims& dims : cases) {
        SCOPED_TRACE(::testing::PrintToString(dims));
        const std::size_t n = dims[0];
        const std::size_t pages = product(dims, 2);
        const std::vector<T> x = distinct<T>(n * n * pages);
        Array in = make_array<T>(dims, x);
        Array out = call1(packtri(), in.get());
        ASSERT_TRUE(out);
        EXPECT_EQ(standin::class_of(out.get()), class_of_type<T>());
        std::vector<T> want;
        for (std::size_t p = 0; p < pages; ++p) {
            const std::vector<T> page = oracle::pack<T>(n, x.data() + p * n * n);
            want.insert(want.end(), page.begin(), page.end());
        }
        Dims want_dims = with_page(dims, static_cast<std::size_t>(oracle::triangle(n)), 1);
        while (want_dims.size() > 2 && want_dims.back() == 1)
            want_dims.pop_back();
        EXPECT_EQ(standin::dimension_sizes(out.get()), want_dims);
        EXPECT_EQ(element_bits(contents<T>(out.get())), element_bits(want));
    }
}

TYPED_TEST(Pages, UnpackingUnpacksEveryPageAsAVector)
{
    using T = TypeParam;
    // Column and row pages; pages of 7 elements, whose last is past the
    // triangle of order 3 and ignored; pages of one element; sixteen pages
    // of odd length.
    const std::vector<Dims> cases = {{6, 1, 4}, {1, 6, 4}, {7, 1, 2, 3}, {1, 7, 3}, {1, 1, 3}, {15, 1, 16}};
    for (const Dims& dims : cases) {
        SCOPED_TRACE(::testing::PrintToString(dims));
        const std::size_t length = dims[0] * dims[1];
        const std::size_t n = static_cast<std::size_t>(oracle::order_of(length));
        const std::size_t pages = product(dims, 2);
        const std::vector<T> x = distinct<T>(length * pages);
        Array in = make_array<T>(dims, x);
        Array out = call1(unpacktri(), in.get());
        ASSERT_TRUE(out);
        EXPECT_EQ(standin::class_of(out.get()), class_of_type<T>());
        std::vector<T> want;
        for (std::size_t p = 0; p < pages; ++p) {
            const std::vector<T> page = oracle::unpack<T>(n, x.data() + p * length);
            want.insert(want.end(), page.begin(), page.end());
        }
        EXPECT_EQ(standin::dimension_sizes(out.get()), with_page(dims, n, n));
        EXPECT_EQ(element_bits(contents<T>(out.get())), element_bits(want));
    }
}

TYPED_TEST(Pages, OneColumnPagesPassThroughUnchanged)
{
    using T = TypeParam;
    for (const Dims& dims : std::vector<Dims>{{2, 1, 2}, {5, 1, 3, 2}, many_dimensions(3, 1)}) {
        SCOPED_TRACE(::testing::PrintToString(dims));
        const std::vector<T> x = distinct<T>(product(dims, 0));
        Array in = make_array<T>(dims, x);
        Array out = call1(packtri(), in.get());
        ASSERT_TRUE(out);
        EXPECT_EQ(standin::class_of(out.get()), class_of_type<T>());
        EXPECT_EQ(standin::dimension_sizes(out.get()), dims);
        EXPECT_EQ(element_bits(contents<T>(out.get())), element_bits(x));
    }
}

TYPED_TEST(Pages, EmptyStacksGiveEmptyResultsOfTheRightDimensions)
{
    using T = TypeParam;
    struct Case {
        bool pack;
        Dims in, out;
    };
    const Case cases[] = {
        {true, {3, 3, 0}, {6, 1, 0}},
        {true, {0, 0, 3}, {0, 1, 3}},
        {true, {4, 1, 0, 2}, {4, 1, 0, 2}},
        {false, {6, 1, 0}, {3, 3, 0}},
        {false, {1, 6, 0}, {3, 3, 0}},
        {false, {1, 0, 3}, {0, 0, 3}},
        {false, {0, 1, 2, 2}, {0, 0, 2, 2}},
        {true, many_dimensions(3, 3, 64, 0), many_dimensions(6, 1, 64, 0)},
        {false, many_dimensions(6, 1, 64, 0), many_dimensions(3, 3, 64, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        Array in = make_array<T>(c.in);
        Array out = call1(c.pack ? packtri() : unpacktri(), in.get());
        ASSERT_TRUE(out);
        EXPECT_EQ(standin::class_of(out.get()), class_of_type<T>());
        EXPECT_EQ(standin::dimension_sizes(out.get()), c.out);
    }
}

// Non-square and matrix pages are turned down as their 2-D calls are, the
// class check first, and so are results of more dimensions than the module
// keeps, before anything is made.
TYPED_TEST(Pages, NonSquareMatrixPagesAndTooManyDimensionsAreTurnedDown)
{
    using T = TypeParam;
    struct Case {
        bool pack;
        Dims dims;
        hostapi::message message;
    };
    const Case cases[] = {
        {true, {2, 3, 2}, packtri_messages::not_square},
        {true, {3, 2, 2, 2}, packtri_messages::not_square},
        {true, {1, 3, 2}, packtri_messages::not_square},
        {false, {2, 2, 3}, unpacktri_messages::not_vector},
        {false, {3, 2, 1, 2}, unpacktri_messages::not_vector},
        {false, {0, 0, 2}, unpacktri_messages::not_vector},
        {true, many_dimensions(2, 2), packtri_messages::too_many_dimensions},
        {false, many_dimensions(3, 1), unpacktri_messages::too_many_dimensions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dims));
        const std::size_t before = standin::live_arrays();
        Array in = make_array<T>(c.dims);
        standin::CallResult r = (c.pack ? packtri() : unpacktri()).call(1, {in.get()});
        expect_error(r, c.message);
        EXPECT_EQ(r.freed_by_host, 0u);
        in.reset();
        EXPECT_EQ(standin::live_arrays(), before);
    }
}

// A page count times a page's length past what the host can hold ends with
// the host's own error when the result is made, before any element of the
// input is read: 2×2×2^62 elements, and the bytes of 3×1×2^61 doubles or
// singles, overflow a size.
TYPED_TEST(Pages, AResultPastTheHostsLimitsIsTheHostsOutOfMemory)
{
    using T = TypeParam;
    const std::size_t before = standin::live_arrays();
    {
        Array stack = standin::make_unreadable({3, 1, std::size_t{1} << 62}, class_of_type<T>());
        expect_out_of_memory(unpacktri().call(1, {stack.get()}), "unpacktri");
        Array pages = standin::make_unreadable({2, 2, std::size_t{1} << 61}, class_of_type<T>());
        expect_out_of_memory(packtri().call(1, {pages.get()}), "packtri");
    }
    EXPECT_EQ(standin::live_arrays(), before);
}

}  // namespace
