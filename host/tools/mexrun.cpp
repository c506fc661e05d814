// mexrun MODULE [INPUT.mtx|-] [OUTPUT.mtx]
//
// Calls a module on one matrix read in Matrix Market format and writes its
// one result in the same format: a dense result as "array real general", a
// sparse one as "coordinate real general" with its stored entries only.
// Values are printed with 17 significant digits so they read back exactly.
//
// The reader is strict: a file that breaks the format is turned down with the
// file and line at fault, never guessed at, since a guess would hand the
// module a different matrix than the one the user wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "standin/standin.hpp"

#ifndef PROJECT_VERSION
#error "PROJECT_VERSION must be defined by the build"
#endif

namespace {

const char usage_line[] =
    "usage: mexrun MODULE [INPUT.mtx|-] [OUTPUT.mtx]\n"
    "       mexrun --help | --version\n";

const char help_text[] =
    "Calls the module MODULE (a file name, such as build/packtri.mexa64) with\n"
    "one input, the matrix in INPUT.mtx, and writes its one result to\n"
    "OUTPUT.mtx, or to standard output without it or for \"-\". INPUT.mtx \"-\"\n"
    "reads standard input; so does no INPUT.mtx at all, unless standard input\n"
    "is a terminal.\n"
    "\n"
    "Input: a Matrix Market file, read strictly. Its first line is\n"
    "  %%MatrixMarket matrix FORMAT FIELD SYMMETRY\n"
    "  FORMAT    coordinate (a sparse matrix: \"rows columns entries\", then one\n"
    "            \"row column value\" a line, indices from 1) or array (a dense\n"
    "            matrix: \"rows columns\", then one value a line, column by column)\n"
    "  FIELD     real, integer, or pattern (coordinate only: no values, each\n"
    "            entry is 1)\n"
    "  SYMMETRY  general, or symmetric (square; only the lower triangle is\n"
    "            given, and it is mirrored)\n"
    "Comment lines (%) may follow the first line, up to the size line; blank\n"
    "lines may appear anywhere after it. Complex, Hermitian and skew-symmetric\n"
    "files are turned down, and so is, with its line, an index that is not a\n"
    "whole number from 1 to the size, a value that is missing or not a number\n"
    "(inf and nan are numbers), anything after an entry, an entry given twice\n"
    "or above the diagonal of a symmetric matrix, and a number of entries other\n"
    "than the size line gives. A coordinate file takes memory for its entries\n"
    "and columns only, whatever its number of rows.\n"
    "\n"
    "Output: Matrix Market with 17 significant digits, which reads back\n"
    "exactly: a dense result as \"array real general\", a sparse one as\n"
    "\"coordinate real general\" with its stored entries.\n"
    "\n"
    "Exit status: 0 on success; 1 when a file cannot be read or written or the\n"
    "module ends with an error; 2 for a wrong command line.\n";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- Matrix Market input

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string_view> split(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && is_blank(line[k]))
            ++k;
        const std::size_t start = k;
        while (k < line.size() && !is_blank(line[k]))
            ++k;
        if (k > start)
            words.push_back(line.substr(start, k - start));
    }
    return words;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool all_digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of decimal digits; false when it is not one or exceeds size_t.
bool parse_count(std::string_view s, std::size_t& out)
{
    if (!all_digits(s))
        return false;
    std::size_t v = 0;
    for (char c : s)
        if (__builtin_mul_overflow(v, std::size_t{10}, &v) ||
            __builtin_add_overflow(v, static_cast<std::size_t>(c - '0'), &v))
            return false;
    out = v;
    return true;
}

// A decimal number as C writes one ("-1.5e-3", "7", ".5"), or inf, infinity
// or nan with an optional sign, which is what mexrun itself writes for them.
bool is_decimal(std::string_view s)
{
    std::size_t k = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    const std::string word = lower(s.substr(k));
    if (word == "inf" || word == "infinity" || word == "nan")
        return true;
    auto digits = [&] {
        const std::size_t start = k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k;
        return k - start;
    };
    std::size_t mantissa = digits();
    if (k < s.size() && s[k] == '.') {
        ++k;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            ++k;
        if (digits() == 0)
            return false;
    }
    return k == s.size();
}

enum class Format { Coordinate, Array };
enum class Field { Real, Integer, Pattern };

struct Header {
    Format format = Format::Coordinate;
    Field field = Field::Real;
    bool symmetric = false;
    std::size_t rows = 0, cols = 0, entries = 0;
    std::size_t size_line = 0;
};

// The input line by line, each failure told with the file and the line.
class Reader {
public:
    explicit Reader(const std::string& input) : name_(input == "-" ? "standard input" : input)
    {
        file_ = input == "-" ? stdin : std::fopen(input.c_str(), "r");
        if (!file_)
            throw Failure(name_ + ": " + std::strerror(errno));
        struct stat st;
        if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
            close();
            throw Failure(name_ + ": is a directory, not a Matrix Market file");
        }
    }
    ~Reader()
    {
        close();
        std::free(buffer_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next line without its newline; false at the end of the input.
    bool next(std::string_view& line)
    {
        errno = 0;
        const ssize_t got = getline(&buffer_, &capacity_, file_);
        if (got < 0) {
            if (std::ferror(file_))
                throw Failure(name_ + ": read failed: " + std::strerror(errno ? errno : EIO));
            return false;
        }
        ++number_;
        line = std::string_view(buffer_, static_cast<std::size_t>(got));
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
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
        throw Failure(name_ + ":" + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void fail(const std::string& what) const { fail(number_, what); }

private:
    void close()
    {
        if (file_ && file_ != stdin)
            std::fclose(file_);
        file_ = nullptr;
    }

    std::string name_;
    std::FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t number_ = 0;
};

std::string quote(std::string_view s)
{
    std::string q;
    q.reserve(s.size() + 2);
    q.append(1, '\'').append(s).append(1, '\'');
    return q;
}

Header read_header(Reader& in)
{
    Header h;
    std::string_view line;
    if (!in.next(line))
        in.fail(1, "empty input, not a Matrix Market file");
    const std::vector<std::string_view> banner = split(line);
    if (banner.empty() || banner[0] != "%%MatrixMarket")
        in.fail(
            "not a Matrix Market file: the first line must be "
            "'%%MatrixMarket matrix FORMAT FIELD SYMMETRY'");
    if (banner.size() != 5)
        in.fail("the first line must be '%%MatrixMarket matrix FORMAT FIELD SYMMETRY'");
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
    if (words.size() != (coordinate ? 3u : 2u) || !parse_count(words[0], h.rows) ||
        !parse_count(words[1], h.cols) || (coordinate && !parse_count(words[2], h.entries)))
        in.fail(std::string("the size line must be ") + shape + ", whole numbers");
    if (h.symmetric && h.rows != h.cols)
        in.fail("a symmetric matrix must be square, not " + std::to_string(h.rows) + " x " +
                std::to_string(h.cols));
    return h;
}

// The value of an entry, or 1 for a pattern entry, which has none.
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
    if (h.field == Field::Integer && !all_digits(sign ? w.substr(1) : w))
        in.fail("value " + quote(w) + " is not an integer");
    if (!is_decimal(w))
        in.fail("value " + quote(w) + " is not a number");
    const std::string text(w);
    errno = 0;
    const double x = std::strtod(text.c_str(), nullptr);
    // Underflow rounds to a subnormal or zero as any reader would; overflow
    // would turn a finite number into an infinity nobody wrote.
    if (errno == ERANGE && std::isinf(x))
        in.fail("value " + quote(w) + " is beyond the range of a double");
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

    std::vector<std::size_t> jc(h.cols + 1, 0), ir;
    std::vector<double> pr;
    ir.reserve(entries.size());
    pr.reserve(entries.size());
    for (const Entry& e : entries) {
        ++jc[e.col + 1];
        ir.push_back(e.row);
        pr.push_back(e.value);
    }
    for (std::size_t j = 0; j < h.cols; ++j)
        jc[j + 1] += jc[j];
    std::vector<Entry>().swap(entries);
    return standin::make_sparse(h.rows, h.cols, jc, ir, pr);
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
    if (!h.symmetric)
        return standin::make_dense(h.rows, h.cols, values);
    std::vector<double> full(full_size);
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = j; i < n; ++i, ++k)
            full[i + j * n] = full[j + i * n] = values[k];
    return standin::make_dense(n, n, full);
}

standin::Array read_matrix(const std::string& input)
{
    Reader in(input);
    const Header h = read_header(in);
    return h.format == Format::Coordinate ? read_coordinate(in, h) : read_array(in, h);
}

// ---- Matrix Market output

void write_matrix(std::FILE* out, const mxArray* a)
{
    if (standin::class_of(a) != standin::ClassId::Double || standin::is_complex(a))
        throw Failure("the result is not a real double matrix");
    const std::size_t m = standin::rows(a), n = standin::cols(a);
    const std::vector<double> v = standin::values(a);
    if (!standin::is_sparse(a)) {
        std::fprintf(out, "%%%%MatrixMarket matrix array real general\n%zu %zu\n", m, n);
        for (double x : v)
            std::fprintf(out, "%.17g\n", x);
        return;
    }
    const std::vector<std::size_t> jc = standin::column_starts(a);
    const std::vector<std::size_t> ir = standin::row_indices(a);
    std::fprintf(out, "%%%%MatrixMarket matrix coordinate real general\n%zu %zu %zu\n", m, n, v.size());
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = jc[j]; k < jc[j + 1]; ++k)
            std::fprintf(out, "%zu %zu %.17g\n", ir[k] + 1, j + 1, v[k]);
}

int run(const std::string& module, const std::string& input, const std::string& output)
{
    // A command-line user names a file; dlopen would search the library path
    // for a bare name instead.
    const std::string path = module.find('/') == std::string::npos ? "./" + module : module;
    standin::Module mod(path);
    standin::Array in = read_matrix(input);
    standin::CallResult r = mod.call(1, {in.get()});
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 1;
    }
    const bool to_stdout = output.empty() || output == "-";
    std::FILE* out = to_stdout ? stdout : std::fopen(output.c_str(), "w");
    if (!out)
        throw Failure(output + ": " + std::strerror(errno));
    write_matrix(out, r.outputs.at(0).get());
    const bool failed = std::ferror(out) != 0;
    if ((out == stdout ? std::fflush(out) : std::fclose(out)) != 0 || failed)
        throw Failure((to_stdout ? std::string("standard output") : output) + ": write failed");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> operands;
    try {
        for (int k = 1; k < argc; ++k) {
            const std::string arg = argv[k];
            if (arg == "-h" || arg == "--help") {
                std::fputs(usage_line, stdout);
                std::fputs("\n", stdout);
                std::fputs(help_text, stdout);
                return std::fflush(stdout) == 0 ? 0 : 1;
            }
            if (arg == "--version") {
                std::puts("mexrun " PROJECT_VERSION);
                return std::fflush(stdout) == 0 ? 0 : 1;
            }
            // "-" is standard input; any other word with a leading dash is an
            // option mexrun does not have (a file of that name can be given
            // as ./-name).
            if (arg.size() > 1 && arg[0] == '-')
                throw UsageError("unknown option " + quote(arg));
            operands.push_back(arg);
        }
        if (operands.empty())
            throw UsageError("no module given");
        if (operands.size() > 3)
            throw UsageError("too many arguments");
        if (operands.size() == 1 && isatty(STDIN_FILENO))
            throw UsageError("no input: name a Matrix Market file, or - to read the terminal");
    } catch (const UsageError& e) {
        std::fprintf(stderr, "mexrun: %s\n%s", e.what(), usage_line);
        return 2;
    }
    try {
        return run(operands[0], operands.size() > 1 ? operands[1] : "-",
                   operands.size() > 2 ? operands[2] : "");
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mexrun: out of memory\n");
        return 1;
    } catch (const std::length_error&) {
        std::fprintf(stderr, "mexrun: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mexrun: %s\n", e.what());
        return 1;
    }
}
