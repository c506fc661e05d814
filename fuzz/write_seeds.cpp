// write_seeds DIR: writes the seed corpus, one file per interesting shape,
// shared by both fuzz targets (each shape is a call of either function).
// The files in fuzz/corpus/ are this program's output; rerun it after a
// change of the input format.
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/input_format.hpp"

using fuzz::Kind;
using fuzz::Shape;
using fuzz::Writer;
using Entries = std::vector<Writer::Entry>;
using standin::ClassId;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const double tiny = std::numeric_limits<double>::denorm_min();
const double big = std::numeric_limits<double>::max();

struct Seed {
    std::string name;
    Writer w;
};

// In the order they are written out. The names become file names, so a repeated name would
// overwrite the earlier seed's file.
std::vector<Seed> seeds;

// The reference points into the vector, whose next push_back may move its elements: finish one
// seed before starting another.
Writer& seed(const std::string& name, int outputs = 1, int inputs = 1)
{
    seeds.push_back({name, Writer{}});
    seeds.back().w.call(outputs, inputs);
    return seeds.back().w;
}

// v may be shorter than m·n: read_values cycles what it is given, and an empty list yields 1, 2, 3
// and so on.
void dense(const std::string& name, std::uint64_t m, std::uint64_t n, const std::vector<double>& v,
           unsigned flags = 0)
{
    Writer& w = seed(name);
    w.array(Kind::Dense, Shape::Free, m, n, flags);
    w.values(v);
}

void sparse(const std::string& name, std::uint64_t m, std::uint64_t n, const Entries& e, unsigned flags = 0)
{
    Writer& w = seed(name);
    w.array(Kind::Sparse, Shape::Free, m, n, flags);
    w.entries(e);
    // make_sparse reads this byte after the entries whenever the flag is set. Five entries and a 7
    // give a capacity of 5 + 1 + 7 = 13.
    if (flags & fuzz::spare_capacity)
        w.byte(7);
}

// Writes no values, since make_view returns before reading any when the shape is too large to
// back.
void view(const std::string& name, std::uint64_t m, std::uint64_t n)
{
    Writer& w = seed(name);
    w.array(Kind::View, Shape::Free, m, n);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds DIR\n");
        return 2;
    }
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

    // Squares, dense.
    dense("dense-0x0", 0, 0, {});
    dense("dense-1x1", 1, 1, {-3.25});
    // The mirrored NaNs and negative zeros have equal bits, which is what symmetric() compares;
    // comparing as doubles would call the NaNs different.
    dense("dense-3x3-symmetric-specials", 3, 3, {big, nan, -0.0, nan, inf, tiny, -0.0, tiny, -inf});
    // Column by column the lower triangle reads 1 to 6 and the upper holds 9, 8 and 7, so a value
    // taken from the wrong side shows.
    dense("dense-3x3-upper-differs", 3, 3, {1, 2, 3, 9, 4, 5, 8, 7, 6});
    dense("dense-17x17-symmetrised", 17, 17, {}, fuzz::symmetrise);
    dense("dense-90x90-symmetrised", 90, 90, {0.5, -1, 3 * tiny, 1e308}, fuzz::symmetrise);

    // Squares, sparse.
    sparse("sparse-0x0", 0, 0, {});
    sparse("sparse-5x5-stored-zeros-spare-room", 5, 5,
           {{0, 0, 0.0}, {3, 0, -0.0}, {0, 3, -0.0}, {2, 2, tiny}, {4, 4, nan}}, fuzz::spare_capacity);
    sparse("sparse-4x4-upper-only", 4, 4, {{0, 2, 7}, {1, 3, -2}});
    // 46341 is the first order whose square, 2147488281, passes 2^31. Mirroring the two entries
    // off the diagonal turns four entries into six.
    sparse("sparse-order-46341-last-rows", 46341, 46341,
           {{46340, 0, 1}, {46339, 46339, 2}, {46340, 46339, 3}, {46340, 46340, 4}}, fuzz::symmetrise);
    sparse("sparse-order-100000-corners", 100000, 100000,
           {{0, 0, 1}, {99999, 0, -2}, {0, 99999, -2}, {99999, 99999, 5}});
    // The first order whose packed length passes 2^32: 92682·92683/2 = 4295022903, while order
    // 92681 needs only 4294930221.
    sparse("sparse-order-92682-diagonal-ends", 92682, 92682, {{0, 0, 1}, {92681, 92681, 2}});

    // Vectors.
    dense("dense-column-5-specials", 5, 1, {-0.0, 3.5, nan, 1e308, 7});
    dense("dense-column-7-trailing", 7, 1, {1, 2, 3, 4, 5, 6, 7});
    dense("dense-row-6", 1, 6, {1, 2, 3, 4, 5, 6});
    // Exactly dense_cells, so packing gets it whole. Unpacking would need order 127, or 16129
    // cells, so shrink() takes 8192 modulo 4097 and leaves 4095, which is order 90.
    dense("dense-column-8192", 8192, 1, {1, -1});
    // Packed vectors of the orders on either side of the first unpacking
    // that bypasses the cache in the fuzzing build, and of the largest
    // order the fuzzer unpacks.
    dense("dense-column-120-order-15", 120, 1, {});
    dense("dense-column-136-order-16", 136, 1, {});
    dense("dense-column-4095-order-90", 4095, 1, {0.25, inf, -tiny});
    // Rows do not count towards the cost of a sparse array here, so this length survives
    // shrinking. Unpacking must refuse it as too long, while packing accepts any single column.
    sparse("sparse-column-top-rows", top, 1, {{0, 0, 1}, {top - 1, 0, 2}});
    // Order 3 fills positions 0 to 5: the first entry is the triangle's last place and the other
    // two lie past it.
    sparse("sparse-row-8-trailing", 1, 8, {{0, 5, 1}, {0, 6, 2}, {0, 7, 3}});
    sparse("sparse-column-15-subnormal-diagonal", 15, 1,
           {{0, 0, tiny}, {5, 0, 3 * tiny}, {9, 0, -tiny}, {12, 0, -0.0}, {14, 0, inf}});
    // Order 46340 packs into 1073720970 places. The entries sit at the two ends of the first
    // column, at the last place of the triangle and just past it.
    sparse("sparse-column-order-46340-plus-one", 1073720971, 1,
           {{0, 0, 1}, {46339, 0, 2}, {1073720969, 0, 3}, {1073720970, 0, 4}});
    // The order is 65535, whose triangle ends at position 2147450879; the last entry, at 2^31,
    // lies beyond it.
    sparse("sparse-column-past-2^31", 2147483649ull, 1,
           {{1, 0, 1}, {2147450879ull, 0, 2}, {2147483648ull, 0, 3}});
    sparse("sparse-column-past-2^32", 4294967297ull, 1, {{4294967296ull, 0, 1}});
    sparse("sparse-column-2^63", 9223372036854775808ull, 1, {{9223372036854775807ull, 0, 1}});

    // Shapes only a borrowed array can have.
    view("view-column-2^63", 9223372036854775808ull, 1);
    view("view-row-2^63", 1, 9223372036854775808ull);
    // The longest vector the unpacking rules allow, and a single column to packing, so neither
    // function refuses it and shrink() reduces it to 4088x1.
    view("view-column-2^63-minus-1", 9223372036854775807ull, 1);
    view("view-2^32-by-2^31", 4294967296ull, 2147483648ull);
    {
        Writer& w = seed("view-3x3-symmetrised");
        w.array(Kind::View, Shape::Square, 3, 3, fuzz::symmetrise);
        w.values({1, 2, 3, 4, 5, 6, 7, 8, 9});
    }

    // Neither square nor a vector, or empty along one side.
    dense("dense-2x3", 2, 3, {});
    // Unpacking accepts 1x0 and 0x1 as empty vectors. Packing accepts only 0x1, as a single
    // column, and both functions must refuse 2x0.
    dense("dense-1x0", 1, 0, {});
    dense("dense-0x1", 0, 1, {});
    dense("dense-2x0", 2, 0, {});
    sparse("sparse-3x4", 3, 4, {{0, 1, 1}, {2, 3, 2}});
    sparse("sparse-1x0", 1, 0, {});

    // Every other class, and complex.
    const std::pair<ClassId, const char*> classes[] = {{ClassId::Single, "single"},
                                                       {ClassId::Int8, "int8"},
                                                       {ClassId::Int32, "int32"},
                                                       {ClassId::Logical, "logical"},
                                                       {ClassId::Char, "char"}};
    for (auto [c, class_name] : classes) {
        const std::string name = std::string("class-") + class_name;
        // No values follow: make_numeric reads them for Single alone, and there the missing count
        // gives 1, 2, 3 and so on.
        seed(name + "-3x3").array(Kind::Numeric, Shape::Square, 3, 3, 0, c);
        seed(name + "-6x1").array(Kind::Numeric, Shape::Column, 6, 1, 0, c);
    }
    {
        Writer& w = seed("sparse-logical-2x2");
        w.array(Kind::SparseLogical, Shape::Square, 2, 2);
        // The second argument must match what read_entries takes for each entry: no value for a
        // logical array, two for a complex one.
        w.entries({{0, 0}, {1, 1}}, 0);
    }
    {
        Writer& w = seed("complex-2x2");
        w.array(Kind::Complex, Shape::Square, 2, 2);
        w.values({1, 2, 2, 3});
        // The real part is symmetric but the imaginary part is not, so the matrix equals its
        // conjugate transpose and not its plain transpose.
        w.values({0, 1, -1, 0});
    }
    {
        Writer& w = seed("complex-6x1-zero-imaginary");
        w.array(Kind::Complex, Shape::Column, 6, 1);
        w.values({1, 2, 3, 4, 5, 6});
        w.values({0});
    }
    {
        Writer& w = seed("complex-sparse-3x1");
        w.array(Kind::ComplexSparse, Shape::Column, 3, 1);
        w.entries({{0, 0, 1, 2}}, 2);
    }

    // More than two dimensions, and trailing singleton ones.
    const std::uint64_t nd[][3] = {{2, 1, 2}, {0, 0, 3}, {3, 3, 2}, {1, 1, 6},
                                   {6, 1, 2}, {3, 3, 1}, {6, 1, 1}};
    // The rules look at one page, not at the host's column count: 2x1x2 is reported as 2x2, yet
    // its page is a column and passes. The trailing 1 of 3x3x1 and 6x1x1 is dropped, leaving two
    // dimensions.
    for (const auto& d : nd)
        seed("nd-" + std::to_string(d[0]) + "x" + std::to_string(d[1]) + "x" + std::to_string(d[2]))
            .array(Kind::ManyDims, Shape::Free, d[0], d[1], 0, ClassId::Double, d[2]);

    // Stored zeros and subnormals on the diagonal and off it, which the
    // unpacked matrix drops and keeps, in a column, in a row with entries
    // past the triangle, and in a square to pack and unpack again.
    sparse("sparse-column-15-zeros-and-subnormals", 15, 1,
           {{0, 0, tiny},
            {1, 0, -0.0},
            {5, 0, 0.0},
            {9, 0, -tiny},
            {12, 0, 3 * tiny},
            {13, 0, 2.0},
            {14, 0, -0.0}});
    // Order 4 takes positions 0 to 9, with the diagonal at 0, 4, 7 and 9, so the last two entries
    // lie past the triangle.
    sparse("sparse-row-12-zeros-past-the-triangle", 1, 12,
           {{0, 0, -0.0}, {0, 2, nan}, {0, 4, 0.0}, {0, 5, -inf}, {0, 9, 1}, {0, 10, 0.0}, {0, 11, 2}});
    sparse("sparse-6x6-symmetric-zeros", 6, 6,
           {{0, 0, 0.0}, {2, 0, -0.0}, {3, 1, tiny}, {5, 2, 0.0}, {4, 4, -0.0}, {5, 5, 3}}, fuzz::symmetrise);

    // Argument counts.
    seed("no-input", 1, 0);
    {
        Writer& w = seed("no-output", 0, 1);
        w.array(Kind::Dense, Shape::Column, 6, 1);
        w.values({1, 2, 3});
    }
    {
        Writer& w = seed("two-outputs", 2, 1);
        w.array(Kind::Dense, Shape::Square, 2, 2);
        w.values({});
    }
    {
        Writer& w = seed("same-input-twice", 1, 2);
        w.array(Kind::Dense, Shape::Square, 3, 3);
        w.values({});
        w.next_input(true);
    }
    {
        // Breaks both count rules while the first input, a 6x1 column, breaks none, so exactly two
        // messages are acceptable.
        Writer& w = seed("three-inputs-many-outputs", 200, 3);
        w.array(Kind::Sparse, Shape::Column, 6, 1);
        w.entries({{2, 0, 1}});
        w.next_input(false);
        w.array(Kind::Dense, Shape::Row, 1, 3);
        w.values({});
        w.next_input(true);
    }

    int written = 0;
    for (const Seed& s : seeds) {
        // DIR must already exist, as opening a file does not create it. Binary mode keeps bytes
        // equal to a newline from being translated.
        std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(s.w.bytes.data()),
                  static_cast<std::streamsize>(s.w.bytes.size()));
        // After a failed open the write does nothing and the stream stays failed, so this test
        // catches that too. Files written earlier remain.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", s.name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}
