// The reader of matrix_market.hpp: the banner and the size line, then the
// entries of a coordinate file or the values of an array file, every fault
// told with the line at fault. The words it reads are
// matrix_market_words.hpp's.
#include "matrix_market.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "matrix_market_words.hpp"
#include "standin/triplets.hpp"

namespace matrix_market {
namespace {

const char banner_word[] = "%%MatrixMarket";
const char banner_shape[] = "'%%MatrixMarket matrix FORMAT FIELD SYMMETRY'";

enum class Format { Coordinate, Array };
enum class Field { Real, Integer, Pattern };

struct Header {
    Format format = Format::Coordinate;
    Field field = Field::Real;
    bool symmetric = false;
    std::size_t rows = 0, cols = 0, entries = 0;
    std::size_t size_line = 0;
};

// The input line by line, each fault told with the name and the line.
class Reader {
public:
    Reader(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

    // The next line without its newline; false at the end of the input.
    bool next(std::string_view& line)
    {
        line_.clear();
        errno = 0;
        bool any = false;
        int c;
        while ((c = getc_unlocked(file_)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            if (line_.size() == max_line_bytes)
                too_long();
            line_ += static_cast<char>(c);
        }
        if (std::ferror(file_))
            throw Fault(name_ + ": read failed: " + std::strerror(errno ? errno : EIO));
        if (!any)
            return false;
        ++number_;
        line = line_;
        return true;
    }

    // The next line that holds anything; false at the end of the input.
    bool next_nonblank(std::string_view& line, std::vector<std::string_view>& words)
    {
        while (next(line)) {
            words = split(line);
            if (!words.empty())
                return true;
        }
        return false;
    }

    std::size_t number() const { return number_; }

    [[noreturn]] void fail(std::size_t line, const std::string& what) const
    {
        throw Fault(name_ + ":" + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void fail(const std::string& what) const { fail(number_, what); }

private:
    // The first line is judged by what it begins with: anything but the
    // banner is no Matrix Market file, however long.
    [[noreturn]] void too_long() const
    {
        if (number_ == 0 && line_.compare(0, sizeof banner_word - 1, banner_word) != 0)
            fail(1, std::string("not a Matrix Market file: the first line must be ") + banner_shape);
        fail(number_ + 1, "the line is longer than " + std::to_string(max_line_bytes) + " bytes");
    }

    std::FILE* file_;
    std::string name_;
    std::string line_;
    std::size_t number_ = 0;
};

Header read_header(Reader& in)
{
    Header h;
    std::string_view line;
    if (!in.next(line))
        in.fail(1, "empty input, not a Matrix Market file");
    const std::vector<std::string_view> banner = split(line);
    if (banner.empty() || banner[0] != banner_word)
        in.fail(std::string("not a Matrix Market file: the first line must be ") + banner_shape);
    if (banner.size() != 5)
        in.fail(std::string("the first line must be ") + banner_shape);
    const std::string object = lower(banner[1]), format = lower(banner[2]), field = lower(banner[3]),
                      symmetry = lower(banner[4]);
    if (object != "matrix")
        in.fail("only a matrix is supported, not " + quote(banner[1]));
    if (format == "coordinate")
        h.format = Format::Coordinate;
    else if (format == "array")
        h.format = Format::Array;
    else
        in.fail("unknown format " + quote(banner[2]) + " (coordinate or array)");
    if (field == "real")
        h.field = Field::Real;
    else if (field == "integer")
        h.field = Field::Integer;
    else if (field == "pattern")
        h.field = Field::Pattern;
    else if (field == "complex")
        in.fail("complex matrices are not supported");
    else
        in.fail("unknown field " + quote(banner[3]) + " (real, integer or pattern)");
    if (h.field == Field::Pattern && h.format == Format::Array)
        in.fail("an array file holds values: pattern is for coordinate files only");
    if (symmetry == "general")
        h.symmetric = false;
    else if (symmetry == "symmetric")
        h.symmetric = true;
    else if (symmetry == "skew-symmetric" || symmetry == "hermitian")
        in.fail(symmetry + " matrices are not supported");
    else
        in.fail("unknown symmetry " + quote(banner[4]) + " (general or symmetric)");

    std::vector<std::string_view> words;
    for (;;) {
        if (!in.next_nonblank(line, words))
            in.fail("the input ends before the size line");
        if (words[0][0] != '%')
            break;
    }
    h.size_line = in.number();
    const bool coordinate = h.format == Format::Coordinate;
    const char* shape = coordinate ? "'rows columns entries'" : "'rows columns'";
    if (words.size() != (coordinate ? 3u : 2u) || !std::all_of(words.begin(), words.end(), all_digits))
        in.fail(std::string("the size line must be ") + shape + ", whole numbers");
    // Each word is all digits by now, so one that does not parse is more
    // than a size_t holds, and is told as such rather than as a malformed line.
    std::size_t* const counts[] = {&h.rows, &h.cols, &h.entries};
    for (std::size_t k = 0; k < words.size(); ++k)
        if (!parse_count(words[k], *counts[k]))
            in.fail("size " + std::string(words[k]) + " is beyond " +
                    std::to_string(std::numeric_limits<std::size_t>::digits) + " bits");
    if (h.symmetric && h.rows != h.cols)
        in.fail("a symmetric matrix must be square, not " + std::to_string(h.rows) + " x " +
                std::to_string(h.cols));
    return h;
}

// The value of an entry, or 1 for a pattern entry, which has none. A value
// the double read would change beyond rounding (past the range, down to 0,
// an integer off by more than its digits) is turned down like any other
// value the file does not hold.
double read_value(const Reader& in, const Header& h, const std::vector<std::string_view>& words,
                  std::size_t at)
{
    if (h.field == Field::Pattern) {
        if (words.size() > at)
            in.fail("unexpected " + quote(words[at]) + " after the entry of a pattern file");
        return 1.0;
    }
    if (words.size() <= at)
        in.fail("missing value");
    if (words.size() > at + 1)
        in.fail("unexpected " + quote(words[at + 1]) + " after the value");
    const std::string_view w = words[at];
    const bool sign = w[0] == '+' || w[0] == '-';
    const std::string_view digits = sign ? w.substr(1) : w;
    if (h.field == Field::Integer && !all_digits(digits))
        in.fail("value " + quote(w) + " is not an integer");
    if (!is_decimal(w))
        in.fail("value " + quote(w) + " is not a number");
    const std::string text(w);
    const double x = std::strtod(text.c_str(), nullptr);
    if (std::isinf(x) && !is_special_word(w))
        in.fail("value " + quote(w) + " is beyond the range of a double");
    if (x == 0 && !mantissa_is_zero(w))
        in.fail("value " + quote(w) + " is below the range of a double (it would read as 0)");
    if (h.field == Field::Integer) {
        // %.0f writes a double's integer value exactly, every digit of it.
        char exact[400];
        std::snprintf(exact, sizeof exact, "%.0f", std::fabs(x));
        const std::size_t nonzero = std::min(digits.find_first_not_of('0'), digits.size() - 1);
        if (digits.substr(nonzero) != exact)
            in.fail("value " + quote(w) + " is not exactly a double (it would read as " + (x < 0 ? "-" : "") +
                    exact + ")");
    }
    return x;
}

std::size_t read_index(const Reader& in, std::string_view w, const char* what, std::size_t limit,
                       const char* unit)
{
    std::size_t v = 0;
    if (!all_digits(w))
        in.fail(std::string(what) + " index " + quote(w) + " is not a positive integer");
    if (!parse_count(w, v) || v > limit)
        in.fail(std::string(what) + " index " + std::string(w) + " is beyond the " + std::to_string(limit) +
                " " + unit);
    if (v == 0)
        in.fail(std::string(what) + " index 0: indices start at 1");
    return v - 1;
}

struct Entry {
    std::size_t row, col;
    double value;
    std::size_t line;
};

standin::Array read_coordinate(Reader& in, const Header& h)
{
    // Never trust the size line with an allocation: memory follows the
    // entries actually present.
    std::vector<Entry> entries;
    entries.reserve(std::min<std::size_t>(h.entries, 1u << 16));
    std::string_view line;
    std::vector<std::string_view> words;
    while (in.next_nonblank(line, words)) {
        if (words[0][0] == '%')
            in.fail("a comment line among the entries (comments go before the size line)");
        if (entries.size() == h.entries)
            in.fail("more entries than the " + std::to_string(h.entries) + " the size line gives");
        if (words.size() < 2)
            in.fail("missing column index");
        const std::size_t i = read_index(in, words[0], "row", h.rows, "rows");
        const std::size_t j = read_index(in, words[1], "column", h.cols, "columns");
        const double x = read_value(in, h, words, 2);
        if (h.symmetric && i < j)
            in.fail("entry (" + std::to_string(i + 1) + "," + std::to_string(j + 1) +
                    ") is above the diagonal; a symmetric file gives the lower triangle");
        entries.push_back({i, j, x, in.number()});
    }
    if (entries.size() != h.entries)
        in.fail(h.size_line, "the size line gives " + std::to_string(h.entries) +
                                 " entries, the input holds " + std::to_string(entries.size()));

    auto by_position = [](const Entry& a, const Entry& b) {
        return a.col != b.col ? a.col < b.col : a.row != b.row ? a.row < b.row : a.line < b.line;
    };
    std::sort(entries.begin(), entries.end(), by_position);
    // Of all repeated positions, name the one that comes first in the file.
    const Entry* repeat = nullptr;
    std::size_t first = 0;
    for (std::size_t k = 1; k < entries.size(); ++k)
        if (entries[k].row == entries[k - 1].row && entries[k].col == entries[k - 1].col &&
            (!repeat || entries[k].line < repeat->line)) {
            repeat = &entries[k];
            first = entries[k - 1].line;
        }
    if (repeat)
        in.fail(repeat->line, "entry (" + std::to_string(repeat->row + 1) + "," +
                                  std::to_string(repeat->col + 1) + ") is given again, first on line " +
                                  std::to_string(first));
    if (h.symmetric) {
        const std::size_t given = entries.size();
        for (std::size_t k = 0; k < given; ++k)
            if (entries[k].row != entries[k].col) {
                Entry mirror = entries[k];
                std::swap(mirror.row, mirror.col);
                entries.push_back(mirror);
            }
        std::sort(entries.begin(), entries.end(), by_position);
    }

    // The column starts are the one allocation the size line decides; a
    // count of them beyond 64 bits is as far beyond memory as any.
    try {
        std::vector<standin::Triplet> triplets;
        triplets.reserve(entries.size());
        for (const Entry& e : entries)
            triplets.push_back({e.row, e.col, e.value});
        std::vector<Entry>().swap(entries);
        return standin::make_sparse(h.rows, h.cols, triplets);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const std::invalid_argument&) {
    }
    in.fail(h.size_line, "out of memory for the column starts of " + std::to_string(h.cols) + " columns");
}

standin::Array read_array(Reader& in, const Header& h)
{
    // A symmetric file gives the lower triangle, column by column.
    const std::size_t n = h.cols;
    std::size_t expected = 0;
    bool too_large = h.symmetric ? (n != 0 && (n % 2 == 0 ? __builtin_mul_overflow(n / 2, n + 1, &expected)
                                                          : __builtin_mul_overflow(n, n / 2 + 1, &expected)))
                                 : __builtin_mul_overflow(h.rows, h.cols, &expected);
    std::size_t full_size = 0;
    if (too_large || __builtin_mul_overflow(h.rows, h.cols, &full_size))
        in.fail(h.size_line, "an array of " + std::to_string(h.rows) + " x " + std::to_string(h.cols) +
                                 " values is too large");
    std::vector<double> values;
    values.reserve(std::min<std::size_t>(expected, 1u << 16));
    std::string_view line;
    std::vector<std::string_view> words;
    while (in.next_nonblank(line, words)) {
        if (words[0][0] == '%')
            in.fail("a comment line among the values (comments go before the size line)");
        if (values.size() == expected)
            in.fail("more values than the " + std::to_string(expected) + " the size line calls for");
        values.push_back(read_value(in, h, words, 0));
    }
    if (values.size() != expected)
        in.fail(h.size_line, "the size line calls for " + std::to_string(expected) +
                                 " values, the input holds " + std::to_string(values.size()));
    // The matrix is the allocation the size line decides, so running out of
    // memory for it is told at the size line, as for the column starts.
    try {
        if (!h.symmetric)
            return standin::make_dense(h.rows, h.cols, values);
        std::vector<double> full(full_size);
        std::size_t k = 0;
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = j; i < n; ++i, ++k)
                full[i + j * n] = full[j + i * n] = values[k];
        return standin::make_dense(n, n, full);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    in.fail(h.size_line, "out of memory for an array of " + std::to_string(h.rows) + " x " +
                             std::to_string(h.cols) + " values");
}

}  // namespace

standin::Array read(std::FILE* file, const std::string& name)
{
    Reader in(file, name);
    try {
        const Header h = read_header(in);
        return h.format == Format::Coordinate ? read_coordinate(in, h) : read_array(in, h);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    in.fail("out of memory");
}

standin::Array read_file(const std::string& path)
{
    const bool stdin_ = path == "-";
    const std::string name = stdin_ ? "standard input" : path;
    std::FILE* file = stdin_ ? stdin : std::fopen(path.c_str(), "r");
    if (!file)
        throw Fault(name + ": " + std::strerror(errno));
    struct Closer {
        std::FILE* f;
        ~Closer()
        {
            if (f != stdin)
                std::fclose(f);
        }
    } closer{file};
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode))
        throw Fault(name + ": is a directory, not a Matrix Market file");
    return read(file, name);
}

}  // namespace matrix_market
