// A libFuzzer target for mexrun's Matrix Market reader: any bytes are read
// as a file. The reader either turns the file down with a fault that names
// it, or gives a well-formed real double matrix, which the writer writes and
// the reader reads back to the same matrix, bit for bit.
//
// The reader keeps a column start for every column a coordinate file's size
// line claims, as a compressed-column matrix must; a file claiming more
// columns than a fuzz call can afford is skipped, unless so many that no
// vector could hold the starts, which the reader turns down before
// allocating anything.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/tools/matrix_market.hpp"
#include "hostapi/host_api.hpp"
#include "standin/standin.hpp"

namespace {

constexpr std::uint64_t affordable_columns = 1u << 16;
const char file_name[] = "fuzz.mtx";

[[noreturn]] void finding(const std::string& what)
{
    std::fprintf(stderr, "\n==== FINDING in the Matrix Market reader: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

bool is_coordinate(std::string_view word)
{
    const std::string_view coordinate = "coordinate";
    if (word.size() != coordinate.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if ((word[k] | 0x20) != coordinate[k])
            return false;
    return true;
}

// Whether the input is a coordinate file whose size line (the first line
// after the banner that holds a word not starting with '%') claims more
// columns than a fuzz call can afford the starts of, yet few enough that
// the reader would try to allocate them.
bool claims_too_many_columns(std::string_view text)
{
    std::size_t end = text.find('\n');
    const std::vector<std::string_view> banner = matrix_market::split(text.substr(0, end));
    if (banner.size() < 3 || !is_coordinate(banner[2]))
        return false;
    while (end != std::string_view::npos) {
        const std::size_t start = end + 1;
        end = text.find('\n', start);
        const std::vector<std::string_view> words =
            matrix_market::split(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (words.empty() || words[0][0] == '%')
            continue;
        if (words.size() < 2 || words[1].find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        // Leading zeros and all: what the count is, or that it passes 64 bits.
        std::uint64_t columns = 0;
        for (char digit : words[1]) {
            const auto d = static_cast<std::uint64_t>(digit - '0');
            if (columns > (UINT64_MAX - d) / 10)
                return false;
            columns = columns * 10 + d;
        }
        return columns > affordable_columns && columns < std::vector<std::size_t>().max_size();
    }
    return false;
}

standin::Array read(const void* data, std::size_t size)
{
    // fmemopen takes no empty buffer.
    std::FILE* file = size == 0 ? std::tmpfile() : fmemopen(const_cast<void*>(data), size, "r");
    if (!file)
        finding("cannot open the input as a file");
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    return matrix_market::read(file, file_name);
}

// Whether a and b are the same matrix: storage, size, pattern and bits.
std::string difference(const mxArray* a, const mxArray* b)
{
    if (standin::is_sparse(a) != standin::is_sparse(b) || standin::rows(a) != standin::rows(b) ||
        standin::cols(a) != standin::cols(b))
        return "storage or size differs";
    if (standin::column_starts(a) != standin::column_starts(b) ||
        standin::row_indices(a) != standin::row_indices(b))
        return "pattern differs";
    const std::vector<double> x = standin::values(a), y = standin::values(b);
    if (x.size() != y.size() || (!x.empty() && std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) != 0))
        return "values differ";
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (claims_too_many_columns(text))
        return 0;
    standin::Array a;
    try {
        a = read(data, size);
    } catch (const matrix_market::Fault& f) {
        if (std::string(f.what()).rfind(std::string(file_name) + ":", 0) != 0)
            finding(std::string("a fault that does not name the file: ") + f.what());
        return 0;
    } catch (const std::exception& e) {
        finding(std::string("an exception other than a fault: ") + e.what());
    }
    if (standin::class_of(a.get()) != standin::ClassId::Double || standin::is_complex(a.get()) ||
        standin::dimensions(a.get()) != 2)
        finding("the matrix read is not a real double matrix");
    if (const std::string fault = standin::sparse_fault(a.get()); !fault.empty())
        finding("the matrix read is malformed: " + fault);

    char* written = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&written, &length);
    if (!out)
        finding("cannot open a memory stream");
    matrix_market::write(out, a.get());
    if (std::fclose(out) != 0)
        finding("cannot write the matrix");
    standin::Array back;
    try {
        back = read(written, length);
    } catch (const std::exception& e) {
        finding(std::string("what the writer wrote does not read back: ") + e.what() + "\n" +
                std::string(written, length));
    }
    std::free(written);
    if (const std::string wrong = difference(a.get(), back.get()); !wrong.empty())
        finding("read, written and read again, the matrix changed: " + wrong);
    return 0;
}
