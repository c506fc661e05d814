// mexrun: one call of a module through the stand-in host, on a matrix read
// from a Matrix Market file. What it does and reads is its --help text
// below; the reader and writer are matrix_market.hpp.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "matrix_market.hpp"
#include "module_check.hpp"
#include "standin/standin.hpp"

#ifndef PROJECT_VERSION
#error "PROJECT_VERSION must be defined by the build"
#endif

namespace {

// Printed by --help before the help text, and on standard error after the message for a wrong
// command line. It ends in a newline, which neither place adds.
const char usage_line[] =
    "usage: mexrun MODULE [INPUT.mtx|-] [OUTPUT.mtx]\n"
    "       mexrun --help | --version\n";

// Written with fputs, never as a printf format, so a percent sign stands for itself and
// "%%MatrixMarket" is shown with both of its signs, as the first line of a file needs them.
const char help_text[] =
    "Calls the module MODULE (a file name, such as build/packtri.mexa64) with\n"
    "one input, the matrix in INPUT.mtx, and writes its one result to\n"
    "OUTPUT.mtx, or to standard output without it or for \"-\". INPUT.mtx \"-\"\n"
    "reads standard input; so does no INPUT.mtx at all, unless standard input\n"
    "is a terminal. MODULE must be a module for this host, an ELF shared object\n"
    "for this machine that imports libmx.so or libmex.so; any other file (an\n"
    "Octave .mex, say) is turned down before it is loaded.\n"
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
    "lines may appear anywhere after it, and lines may end in CR-LF. Values\n"
    "are decimal numbers as C writes them, and inf, -inf, nan, each rounded to\n"
    "the nearest double. No line may be longer than 4096 bytes, so a first\n"
    "line that is not the one above is turned down after that many at most.\n"
    "\n"
    "Every fault of the input ends the run with \"mexrun: FILE:LINE: what\": a\n"
    "complex, Hermitian or skew-symmetric file; an index that is not a whole\n"
    "number from 1 to the size; a value that is missing or not a number;\n"
    "anything after an entry; an entry given twice or above the diagonal of a\n"
    "symmetric matrix; a number of entries other than the size line gives; too\n"
    "little memory for the matrix. So is a value no double can carry, rather\n"
    "than read as a number the file does not hold: one beyond the range of a\n"
    "double (1e400), one below it, which would read as 0 (1e-400; a subnormal\n"
    "such as 1e-310 is read), and, in an integer file, an integer no double\n"
    "holds exactly (12345678901234567891). Bytes of the file that cannot be\n"
    "shown are written as \\xHH in the message.\n"
    "\n"
    "Memory, to read the input: a coordinate file takes up to 64 bytes an\n"
    "entry (twice that for an entry off the diagonal of a symmetric file) and\n"
    "16 bytes a column, whatever its number of rows: a 10^9 x 1 file with one\n"
    "entry reads in a few megabytes, a 1 x 10^9 one needs 16 GB. An array\n"
    "file takes 16 bytes an element of the matrix (20 for a symmetric one).\n"
    "The module's result, and a copy of it while it is written, come on top.\n"
    "\n"
    "Output: Matrix Market with 17 significant digits, which reads back\n"
    "exactly: a dense result as \"array real general\", a sparse one as\n"
    "\"coordinate real general\" with its stored entries.\n"
    "\n"
    "Exit status: 0 on success; 1 when MODULE is not a module for this host, a\n"
    "file cannot be read or written, or the module ends with an error; 2 for a\n"
    "wrong command line.\n";

static_assert(matrix_market::max_line_bytes == 4096, "the help text states the line limit");

// A module that is turned down or an output that cannot be written. main catches it as a
// std::exception, puts "mexrun: " before the text and exits with 1, so the text itself leaves the
// program's name out.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A wrong command line. It is thrown and caught within main's first try block, which adds the
// usage lines and exits with 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Opening a named file empties it, so run calls this only after the module has succeeded: a call
// that fails leaves an earlier result as it was. A failure while writing can leave a part of the
// new one.
void write_result(const std::string& output, const mxArray* result)
{
    // main passes "" when there is no third operand; "-" is the user's own way to ask for the
    // same.
    const bool to_stdout = output.empty() || output == "-";
    const std::string name = to_stdout ? std::string("standard output") : output;
    std::FILE* out = to_stdout ? stdout : std::fopen(output.c_str(), "w");
    if (!out)
        throw Failure(output + ": " + std::strerror(errno));
    // Running out of memory is noted rather than thrown on from the handler, so that the stream is
    // still flushed or closed below before the failure is reported.
    bool failed = false;
    std::string why = "write failed";
    try {
        matrix_market::write(out, result);
    } catch (const std::bad_alloc&) {
        failed = true;
        why = "out of memory";
    }
    // The error flag has to be read before fclose, after which the stream may no longer be used.
    failed = failed || std::ferror(out) != 0;
    // The flush or close comes first in the condition, since || would skip it once failed is set.
    // Its own result counts too: buffered bytes may be written only here, so a full disk can first
    // show at this point. Standard output is flushed but left open.
    if ((out == stdout ? std::fflush(out) : std::fclose(out)) != 0 || failed)
        throw Failure(name + ": " + why);
}

// The module is checked and loaded before the input is read, so a wrong MODULE is reported without
// consuming standard input. Returns 1 when the module itself reports an error; other failures
// leave as exceptions for main to print. As mod is declared first, it is destroyed last, after the
// input and the results.
int run(const std::string& module, const std::string& input, const std::string& output)
{
    // A command-line user names a file; dlopen would search the library path
    // for a bare name instead.
    const std::string path = module.find('/') == std::string::npos ? "./" + module : module;
    const std::string why = module_check::why_not_a_module(path);
    if (!why.empty())
        throw Failure(module + ": " + why);
    standin::Module mod(path);
    standin::Array in = matrix_market::read_file(input);
    standin::CallResult r = mod.call(1, {in.get()});
    if (!r.ok()) {
        // The module's error is printed as it stands, without the "mexrun: " that main puts before
        // its own failures.
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 1;
    }
    // at(0) throws when there is no output at all, which main reports with status 1 instead of
    // reading past the end.
    write_result(output, r.outputs.at(0).get());
    return 0;
}

}  // namespace

// Two try blocks keep the exit statuses apart: faults of the command line give 2, and what goes
// wrong in run gives 1.
int main(int argc, char** argv)
{
    std::vector<std::string> operands;
    try {
        // Words are taken from left to right and the first option decides: "-x --help" fails on
        // -x, while "a b c d --help" prints the help, because operands are counted only after the
        // loop.
        for (int k = 1; k < argc; ++k) {
            const std::string arg = argv[k];
            if (arg == "-h" || arg == "--help") {
                std::fputs(usage_line, stdout);
                std::fputs("\n", stdout);
                std::fputs(help_text, stdout);
                // The flush brings out a failed write while the exit status can still tell of it.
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
                throw UsageError("unknown option '" + arg + "'");
            operands.push_back(arg);
        }
        if (operands.empty())
            throw UsageError("no module given");
        if (operands.size() > 3)
            throw UsageError("too many arguments");
        // Only a missing INPUT is tested: with "-" given there are two operands, so the terminal
        // is read as asked. Piped or redirected input passes with the module alone.
        if (operands.size() == 1 && isatty(STDIN_FILENO))
            throw UsageError("no input: name a Matrix Market file, or - to read the terminal");
    } catch (const UsageError& e) {
        std::fprintf(stderr, "mexrun: %s\n%s", e.what(), usage_line);
        return 2;
    }
    try {
        // A missing INPUT becomes "-", and a missing OUTPUT becomes "", which write_result takes
        // as standard output.
        return run(operands[0], operands.size() > 1 ? operands[1] : "-",
                   operands.size() > 2 ? operands[2] : "");
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mexrun: out of memory\n");
        return 1;
    } catch (const std::length_error&) {
        // The standard containers throw length_error for a size beyond their max_size, before they
        // try to allocate, so to the user it is the same lack of memory. Both handlers must stand
        // before the one for std::exception, their base, which would otherwise catch them and
        // print the library's own words.
        std::fprintf(stderr, "mexrun: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mexrun: %s\n", e.what());
        return 1;
    }
}
