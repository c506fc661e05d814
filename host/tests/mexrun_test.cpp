// mexrun end to end: Matrix Market in, a module call, Matrix Market out, run
// as a separate process the way a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "fx_modes.hpp"

namespace {

// AddressSanitizer reserves terabytes of address space up front and valgrind
// needs far more than its guest, so an address-space limit only means
// something without them.
bool address_space_can_be_limited()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The nested #if is needed because a preprocessor that does not know __has_feature could not
    // parse its call in the same condition as defined().
    return false;
#endif
#endif
#ifdef RUNNING_ON_VALGRIND
    // This macro asks at run time, so the same binary answers differently under valgrind and on
    // its own. Without the valgrind header the question is compiled out.
    if (RUNNING_ON_VALGRIND)
        return false;
#endif
    return true;
}

// Gives the file's bytes unchanged. A file that cannot be opened reads as an empty string, so an
// output mexrun failed to write shows up as a mismatch with the expected text, not as an error
// here.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Named after the process, so that runs side by side keep their files apart.
std::string scratch(const std::string& name)
{
    return testing::TempDir() + "mexrun_" + std::to_string(getpid()) + "_" + name;
}

// Fills a scratch file and gives its path; the caller removes it. The stream is a temporary,
// closed and flushed at the end of its statement, so the child process finds the whole text on
// disk.
std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = scratch(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct Outcome {
    // It stays -1 too when no terminal could be set up and mexrun was not started. No test expects
    // -1, so a crash, a timeout and a failed setup all fail the check on the status.
    int status = -1;  // the exit status, or -1 when mexrun did not exit by itself
    std::string out, err;
};

// What the child finds on descriptor 0: /dev/null, the file or directory at stdin_path, or the far
// end of a new pseudo-terminal.
enum class Stdin { Empty, File, Terminal };

// The tests fill this by position, as in {Stdin::File, path}, so the order of the fields matters.
// The defaults give an empty stdin and no limit.
struct Launch {
    Stdin stdin_kind = Stdin::Empty;
    std::string stdin_path;    // for Stdin::File
    rlim_t address_space = 0;  // a limit on the child's address space; 0 for none
};

// Runs mexrun with the arguments, its output and errors caught in files.
Outcome mexrun(const std::vector<std::string>& args, const Launch& how = {})
{
    // The two names are the same for each call in this process, so calls must not overlap. O_TRUNC
    // in the child and the removal at the end keep one run's text out of the next.
    const std::string out = scratch("stdout"), err = scratch("stderr");
    int master = -1;
    std::string terminal;
    if (how.stdin_kind == Stdin::Terminal) {
        // grantpt and unlockpt must both succeed before the other end can be opened by name.
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return {};
        // ptsname returns a pointer to a static buffer, so the name is copied at once.
        terminal = ptsname(master);
    }
    const std::string in = how.stdin_kind == Stdin::File       ? how.stdin_path
                           : how.stdin_kind == Stdin::Terminal ? terminal
                                                               : "/dev/null";
    // execv wants pointers to non-const characters but does not write through them, hence the
    // casts. The pointers lead into the strings of args, which outlive the call, and the list has
    // to end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(MEXRUN)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The paths and the argument list are built before the fork, so the child has only system
    // calls left to make before it becomes mexrun.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd0 = open(in.c_str(), O_RDONLY | O_NOCTTY);
        const int fd1 = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int fd2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 127 marks a failure to start mexrun, apart from the 0, 1 and 2 the tests expect.
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be flushed twice.
        if (fd0 < 0 || fd1 < 0 || fd2 < 0 || dup2(fd0, 0) < 0 || dup2(fd1, 1) < 0 || dup2(fd2, 2) < 0)
            _exit(127);
        // Set in the child, the limit leaves the test process alone, and it survives execv. With
        // the hard limit equal to the soft one, an unprivileged mexrun cannot raise it again.
        if (how.address_space) {
            const rlimit limit{how.address_space, how.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(127);
        }
        // execv returns only when it fails, so the next line is reached only if mexrun could not
        // be run.
        execv(MEXRUN, argv.data());
        _exit(127);
    }
    // A mexrun that waits on its terminal would never end by itself; give it
    // far longer than it needs, then stop it.
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // With WNOHANG, waitpid gives 0 as long as the child runs, and the loop looks again every 5
    // ms. Once the child has ended, the same call reaps it and fills status.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            // After SIGKILL a blocking wait reaps the child and stores that it died by a signal,
            // which turns into the status -1 below.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The master end stays open until the child is gone: closing it sooner would hang up the
    // terminal the child has as its stdin.
    if (master >= 0)
        close(master);
    Outcome o;
    // A child ended by a signal, such as a crash or the SIGKILL above, has no exit status and is
    // given as -1.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = slurp(out);
    o.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return o;
}

// Serves both as the start of inputs and as the first line expected of sparse output. Its text is
// 45 characters before the line end, which the over-long banner case relies on when it cuts the
// string there.
const std::string banner_general = "%%MatrixMarket matrix coordinate real general\n";

TEST(Mexrun, ReadsCallsAndWritesMatrixMarket)
{
    const std::string data = DATA_DIR "/";
    // A 1 x 1 array whose only value is the number of ErrorAfterCreating from fx_modes.hpp. It
    // goes to FX_FAULTY below, which is then expected to end with FX_STOP_MESSAGE.
    const std::string stop =
        write_file("stop.mtx", "%%MatrixMarket matrix array real general\n1 1\n" +
                                   std::to_string(static_cast<int>(ErrorAfterCreating)) + "\n");
    // What mexrun writes it reads back: the non-finite values and -0 too.
    const std::string own = write_file(
        "own.mtx",
        "%%MatrixMarket matrix array real general\n5 1\ninf\n-inf\n-nan\n-0\n4.9406564584124654e-324\n");
    // Line ends, blank lines, case and order that the format leaves open.
    const std::string loose =
        write_file("loose.mtx",
                   "%%MatrixMarket MATRIX Coordinate Real General\r\n% comment\r\n\r\n  3 3 4\r\n"
                   "3 3 1e-300\r\n3 2 -1.5\r\n\r\n1 1 +2\r\n2 1 .1\r\n\r\n");
    const std::string empty = write_file("empty.mtx", banner_general + "0 0 0\n");

    struct Case {
        const char* label;
        std::string module, input;
        // Both ends are in fact regular files here: stdin is opened on the input, and stdout is
        // the file that mexrun() above catches and reads back.
        bool through_pipes;    // input on stdin ("-"), output on stdout
        std::string expected;  // the output
    };
    const std::vector<Case> cases = {
        {"symmetric sparse comes out in full", FX_COPY, data + "sym.mtx", false,
         slurp(data + "sym_full.mtx")},
        {"through stdin and stdout", FX_COPY, data + "sym.mtx", true, slurp(data + "sym_full.mtx")},
        {"dense general", FX_COPY, data + "dense.mtx", false, slurp(data + "dense.mtx")},
        {"dense symmetric comes out in full", FX_COPY, data + "dense_sym.mtx", false,
         slurp(data + "dense_sym_full.mtx")},
        {"integer values", FX_COPY, data + "integer.mtx", true, slurp(data + "integer_real.mtx")},
        {"pattern entries are ones", FX_COPY, data + "pattern.mtx", false, slurp(data + "pattern_full.mtx")},
        {"non-finite values, -0 and subnormals read back", FX_COPY, own, true, slurp(own)},
        {"CRLF, blank lines, any case, any order", FX_COPY, loose, false,
         banner_general + "3 3 4\n1 1 2\n2 1 0.10000000000000001\n3 2 -1.5\n3 3 1e-300\n"},
        {"0x0", FX_COPY, empty, false, slurp(empty)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = scratch("out.mtx");
        // An output left from an earlier case must not pass for this one's; if mexrun writes
        // nothing, slurp gives an empty string and the comparison fails.
        std::remove(out.c_str());
        const Outcome o = c.through_pipes ? mexrun({c.module, "-"}, {Stdin::File, c.input})
                                          : mexrun({c.module, c.input, out});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(c.through_pipes ? o.out : slurp(out), c.expected);
        std::remove(out.c_str());
    }

    // Failures that are not the file's: each is one line on stderr.
    struct Failing {
        const char* label;
        std::string module, input, message;
    };
    const std::string missing = data + "missing.mtx";
    // The message is the whole of stderr. The first two carry the prefix "mexrun: " and the path;
    // for the module's own error the test adds nothing but a line end to FX_STOP_MESSAGE.
    const std::vector<Failing> failing = {
        {"missing file", FX_COPY, missing, "mexrun: " + missing + ": No such file or directory\n"},
        {"directory", FX_COPY, DATA_DIR, "mexrun: " DATA_DIR ": is a directory, not a Matrix Market file\n"},
        {"module ends with an error", FX_FAULTY, stop, FX_STOP_MESSAGE "\n"},
    };
    for (const Failing& c : failing) {
        SCOPED_TRACE(c.label);
        // Without an output argument the result would go to stdout, so the empty o.out below shows
        // that a failed run wrote no part of a matrix.
        const Outcome o = mexrun({c.module, c.input});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.out, "");
    }
    for (const std::string& name : {stop, own, loose, empty})
        std::remove(name.c_str());
}

// Each case is one malformed text run through FX_COPY. The status must be 1, stdout empty, and
// stderr exactly "mexrun: FILE:LINE: MESSAGE", so a change to the wording or to the line count in
// the reader shows up here.
TEST(Mexrun, TurnsDownWhatTheFormatForbidsNamingFileAndLine)
{
    const std::string coord = banner_general + "3 3 1\n";
    const std::string array = "%%MatrixMarket matrix array real general\n2 1\n";
    struct Case {
        const char* label;
        // Texts with NUL bytes need the std::string constructor that takes a length: from a plain
        // literal the string would end at the first NUL. The 8 in the index case counts the line
        // end as well.
        std::string text;
        int line;
        std::string message;
    };
    // Several numbers sit just past a limit. The index 18446744073709551617 is 2^64 + 1 and would
    // wrap to a valid 1. 4294967296 x 4294967297 is 2^64 + 2^32, which would wrap to 4294967296.
    // With 18446744073709551615 columns, one more column start would wrap to 0. The integer
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A symmetric 3 x 3
    // array needs 3 * 4 / 2 = 6 values.
    const std::vector<Case> cases = {
        // The first line and the size line.
        {"empty file", "", 1, "empty input, not a Matrix Market file"},
        {"no banner", "3 3 1\n1 1 1\n", 1,
         "not a Matrix Market file: the first line must be '%%MatrixMarket matrix FORMAT FIELD SYMMETRY'"},
        {"banner with a word missing", "%%MatrixMarket matrix coordinate real\n", 1,
         "the first line must be '%%MatrixMarket matrix FORMAT FIELD SYMMETRY'"},
        {"not a matrix", "%%MatrixMarket vector coordinate real general\n", 1,
         "only a matrix is supported, not 'vector'"},
        {"unknown format", "%%MatrixMarket matrix sparse real general\n", 1,
         "unknown format 'sparse' (coordinate or array)"},
        {"unknown field", "%%MatrixMarket matrix coordinate double general\n", 1,
         "unknown field 'double' (real, integer or pattern)"},
        {"complex", "%%MatrixMarket matrix coordinate complex general\n2 2 1\n1 1 1 2\n", 1,
         "complex matrices are not supported"},
        {"skew-symmetric", "%%MatrixMarket matrix coordinate real skew-symmetric\n", 1,
         "skew-symmetric matrices are not supported"},
        {"hermitian", "%%MatrixMarket matrix coordinate real Hermitian\n", 1,
         "hermitian matrices are not supported"},
        {"unknown symmetry", "%%MatrixMarket matrix coordinate real lower\n", 1,
         "unknown symmetry 'lower' (general or symmetric)"},
        {"array of a pattern", "%%MatrixMarket matrix array pattern general\n", 1,
         "an array file holds values: pattern is for coordinate files only"},
        {"no size line", banner_general + "% only a comment\n\n", 3, "the input ends before the size line"},
        {"size line without the entry count", banner_general + "%\n3 3\n", 3,
         "the size line must be 'rows columns entries', whole numbers"},
        {"size line with a fraction", banner_general + "3 3.0 1\n", 2,
         "the size line must be 'rows columns entries', whole numbers"},
        {"size line with a sign", banner_general + "+3 3 1\n", 2,
         "the size line must be 'rows columns entries', whole numbers"},
        {"size line with letters", banner_general + "3 3 1x\n", 2,
         "the size line must be 'rows columns entries', whole numbers"},
        {"a signed size beyond 64 bits is still not a whole number",
         banner_general + "-99999999999999999999 1 1\n", 2,
         "the size line must be 'rows columns entries', whole numbers"},
        {"rows beyond 64 bits", banner_general + "18446744073709551616 1 1\n", 2,
         "size 18446744073709551616 is beyond 64 bits"},
        {"entries beyond 64 bits", banner_general + "3 3 99999999999999999999\n", 2,
         "size 99999999999999999999 is beyond 64 bits"},
        {"array columns beyond 64 bits", "%%MatrixMarket matrix array real general\n1 99999999999999999999\n",
         2, "size 99999999999999999999 is beyond 64 bits"},
        {"array size line with an entry count", "%%MatrixMarket matrix array real general\n2 2 4\n", 2,
         "the size line must be 'rows columns', whole numbers"},
        {"symmetric but not square", "%%MatrixMarket matrix coordinate real symmetric\n2 3 0\n", 2,
         "a symmetric matrix must be square, not 2 x 3"},
        {"array too large to count", "%%MatrixMarket matrix array real general\n4294967296 4294967297\n", 2,
         "an array of 4294967296 x 4294967297 values is too large"},
        {"a file of NUL bytes", std::string(5000, '\0'), 1,
         "not a Matrix Market file: the first line must be '%%MatrixMarket matrix FORMAT FIELD SYMMETRY'"},
        {"a banner longer than a line may be", banner_general.substr(0, 45) + std::string(5000, ' ') + "\n",
         1, "the line is longer than 4096 bytes"},
        {"column starts beyond any memory", banner_general + "1 4611686018427387904 1\n1 1 1\n", 2,
         "out of memory for the column starts of 4611686018427387904 columns"},
        {"column starts beyond 64 bits", banner_general + "1 18446744073709551615 1\n1 1 1\n", 2,
         "out of memory for the column starts of 18446744073709551615 columns"},
        // Indices.
        {"row index 0", coord + "0 1 1\n", 3, "row index 0: indices start at 1"},
        {"column index 0", coord + "1 0 1\n", 3, "column index 0: indices start at 1"},
        {"fractional row index", coord + "1.5 1 1\n", 3, "row index '1.5' is not a positive integer"},
        {"row index written as a real", coord + "1.0 1 1\n", 3, "row index '1.0' is not a positive integer"},
        {"negative column index", coord + "1 -1 1\n", 3, "column index '-1' is not a positive integer"},
        {"row index beyond the rows", coord + "4 1 2\n", 3, "row index 4 is beyond the 3 rows"},
        {"column index beyond the columns", coord + "1 4 2\n", 3, "column index 4 is beyond the 3 columns"},
        {"index beyond 64 bits", coord + "1 18446744073709551617 2\n", 3,
         "column index 18446744073709551617 is beyond the 3 columns"},
        {"missing column index", coord + "1\n", 3, "missing column index"},
        {"NUL and control bytes in an index", coord + std::string("1 1\0\x1b 1\n", 8), 3,
         "column index '1\\x00\\x1b' is not a positive integer"},
        {"an entry line longer than a line may be", coord + "1 1 " + std::string(5000, '1') + "\n", 3,
         "the line is longer than 4096 bytes"},
        // Values.
        {"missing value", coord + "1 1\n", 3, "missing value"},
        {"missing value on the last line", banner_general + "3 3 2\n1 1 5\n2 2", 4, "missing value"},
        {"value not a number", coord + "1 1 abc\n", 3, "value 'abc' is not a number"},
        {"Fortran exponent", coord + "1 1 1.0D+00\n", 3, "value '1.0D+00' is not a number"},
        {"hexadecimal value", coord + "1 1 0x10\n", 3, "value '0x10' is not a number"},
        {"exponent without digits", coord + "1 1 1e\n", 3, "value '1e' is not a number"},
        {"value beyond a double", coord + "1 1 -1e400\n", 3,
         "value '-1e400' is beyond the range of a double"},
        {"value below a double", coord + "1 1 1e-400\n", 3,
         "value '1e-400' is below the range of a double (it would read as 0)"},
        {"integer a double does not hold",
         "%%MatrixMarket matrix coordinate integer general\n3 3 1\n1 1 -9007199254740993\n", 3,
         "value '-9007199254740993' is not exactly a double (it would read as -9007199254740992)"},
        {"fraction in an integer file", "%%MatrixMarket matrix coordinate integer general\n3 3 1\n1 1 2.5\n",
         3, "value '2.5' is not an integer"},
        {"two values", coord + "1 1 2 3\n", 3, "unexpected '3' after the value"},
        {"a value in a pattern file", "%%MatrixMarket matrix coordinate pattern general\n3 3 1\n1 1 5\n", 3,
         "unexpected '5' after the entry of a pattern file"},
        {"two values on an array line", array + "1 2\n", 3, "unexpected '2' after the value"},
        {"array value not a number", array + "1\n--1\n", 4, "value '--1' is not a number"},
        // Entries against the size line and each other.
        {"too few entries", banner_general + "3 3 3\n1 1 2\n", 2,
         "the size line gives 3 entries, the input holds 1"},
        {"too many entries", coord + "1 1 2\n\n2 2 3\n", 5, "more entries than the 1 the size line gives"},
        {"too few array values", "%%MatrixMarket matrix array real symmetric\n3 3\n1\n2\n3\n4\n5\n", 2,
         "the size line calls for 6 values, the input holds 5"},
        {"too many array values", array + "1\n2\n3\n", 5, "more values than the 2 the size line calls for"},
        {"an entry given twice", banner_general + "3 3 3\n2 1 1\n3 3 1\n2 1 1\n", 5,
         "entry (2,1) is given again, first on line 3"},
        {"the first repeat in the file is named", banner_general + "3 3 4\n3 3 1\n1 1 1\n1 1 2\n3 3 2\n", 5,
         "entry (1,1) is given again, first on line 4"},
        {"above the diagonal of a symmetric file",
         "%%MatrixMarket matrix coordinate real symmetric\n3 3 2\n2 1 1\n1 2 1\n", 4,
         "entry (1,2) is above the diagonal; a symmetric file gives the lower triangle"},
        {"a comment among the entries", banner_general + "3 3 2\n1 1 2\n% late\n2 2 1\n", 4,
         "a comment line among the entries (comments go before the size line)"},
    };
    const std::string file = scratch("bad.mtx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Opening the stream truncates the file, so each case replaces the one before it under the
        // same name, and one removal at the end is enough.
        std::ofstream(file, std::ios::binary) << c.text;
        const Outcome o = mexrun({FX_COPY, file});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "mexrun: " + file + ":" + std::to_string(c.line) + ": " + c.message + "\n");
        EXPECT_EQ(o.out, "");
    }
    // Read from a pipe, the input is named as such.
    std::ofstream(file, std::ios::binary) << coord + "0 1 1\n";
    // The same bad index through stdin must give the same line number and message, with "standard
    // input" in the place of the path.
    const Outcome o = mexrun({FX_COPY, "-"}, {Stdin::File, file});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "mexrun: standard input:3: row index 0: indices start at 1\n");
    std::remove(file.c_str());
}

// The reader's memory follows the entries in the file, never the dimensions
// or the counts its size line claims: each file here would need gigabytes
// if read into a dense matrix or allocated from its size line.
TEST(Mexrun, AHugeMatrixWithOneEntryIsReadInMemoryForItsEntry)
{
    // 64 << 20 is 67108864 bytes, or 64 MiB. A 0 means no limit, as in Launch, and is also what
    // leaves out the cases below that fail only under a limit.
    const rlim_t limit = address_space_can_be_limited() ? rlim_t{64} << 20 : 0;
    if (!limit)
        std::printf("note: run without an address-space limit (sanitizer or valgrind)\n");
    struct Case {
        const char* label;
        std::string text;
        int status;
        // err_tail is what follows "mexrun: " and the file's path on stderr. When it is empty,
        // stderr must be empty too.
        std::string out, err_tail;
    };
    // A dense column of 10^9 doubles takes 8 GB and one of 10^8 takes 800 MB, both far over 64
    // MiB. These matrices have a single column, so the column starts cost next to nothing and the
    // memory depends on the entries alone.
    const std::vector<Case> cases = {
        {"10^9 x 1 with one entry", banner_general + "1000000000 1 1\n1000000000 1 2.5\n", 0,
         banner_general + "1000000000 1 1\n1000000000 1 2.5\n", ""},
        {"10^8 x 1 with one entry", banner_general + "100000000 1 1\n7 1 -1\n", 0,
         banner_general + "100000000 1 1\n7 1 -1\n", ""},
        {"10^12 entries claimed, one given", banner_general + "1000000000 1 1000000000000\n1 1 1\n", 1, "",
         ":2: the size line gives 1000000000000 entries, the input holds 1\n"},
        {"10^9 x 1 array with one value", "%%MatrixMarket matrix array real general\n1000000000 1\n1\n", 1,
         "", ":2: the size line calls for 1000000000 values, the input holds 1\n"},
    };
    std::vector<Case> all = cases;
    // These cases expect an allocation to fail, which is certain only under the limit. For 10^8
    // columns the starts alone, at 8 bytes each, would take 800 MB.
    if (limit) {
        all.push_back({"10^8 columns, more than the limit holds", banner_general + "1 100000000 1\n1 1 1\n",
                       1, "", ":2: out of memory for the column starts of 100000000 columns\n"});
        // Its 2001000 values fit the limit; the 2000 x 2000 matrix they make does not.
        std::string lower = "%%MatrixMarket matrix array real symmetric\n2000 2000\n";
        // The lower triangle with its diagonal has 2000 * 2001 / 2 = 2001000 values, about 16 MB
        // as doubles, while the full square takes 32 MB more. A change to the size or to the limit
        // has to keep the failure at the square, not at the values.
        for (int k = 0; k < 2000 * 2001 / 2; ++k)
            lower += "1\n";
        all.push_back({"a symmetric array, more than the limit holds", lower, 1, "",
                       ":2: out of memory for an array of 2000 x 2000 values\n"});
    }
    const std::string file = scratch("huge.mtx");
    for (const Case& c : all) {
        SCOPED_TRACE(c.label);
        std::ofstream(file, std::ios::binary) << c.text;
        Launch how;
        how.address_space = limit;
        const Outcome o = mexrun({FX_COPY, file}, how);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.out);
        if (c.err_tail.empty())
            EXPECT_EQ(o.err, "");
        else
            EXPECT_EQ(o.err, "mexrun: " + file + c.err_tail);
    }
    std::remove(file.c_str());

    // An endless input without line ends is judged by its first bytes.
    Launch how;
    how.address_space = limit;
    // /dev/zero has no end and no line end, so the reader must reach its verdict without waiting
    // for either. If it kept collecting the first line, it would run into the memory limit or the
    // time limit in mexrun() and miss this message.
    const Outcome zeros = mexrun({FX_COPY, "/dev/zero"}, how);
    EXPECT_EQ(zeros.status, 1);
    EXPECT_EQ(zeros.err,
              "mexrun: /dev/zero:1: not a Matrix Market file: the first line must be "
              "'%%MatrixMarket matrix FORMAT FIELD SYMMETRY'\n");
}

// Loading a shared object runs its initialisers and binds its imports, so
// what is not a module for this host is turned down before it is loaded.
TEST(Mexrun, TurnsDownWhatIsNotAModuleForThisHost)
{
    // The input is a good matrix, so a failure can only come from the module. It also stands in as
    // the text file given as a module.
    const std::string input = DATA_DIR "/sym.mtx";
    struct Case {
        const char* label;
        std::string module, message;
        // Whether the message is all of the line, not its start: the list of
        // libraries a shared object needs varies with the build.
        bool whole;
    };
    const std::string refused = "not a module for this host (";
    // Messages built on refused open a parenthesis. Where whole is false only the start is
    // compared, and the closing parenthesis is checked apart in the loop.
    std::vector<Case> cases = {
        {"a shared object importing neither libmx nor libmex", FX_NOGATE,
         refused + "it imports from neither libmx.so nor libmex.so", false},
        {"a text file", input, refused + "not an ELF shared object)", true},
        {"a directory, told as the input's is", DATA_DIR, "is a directory, not a module for this host", true},
    };
    // Remembered so that the note below can tell whether the loop added anything.
    const std::size_t without_octave = cases.size();
    // An empty path means the build has no such module, and the loop passes it over.
    const std::string octave_modules[] = {OCTAVE_PACKTRI, OCTAVE_UNPACKTRI};
    for (const std::string& module : octave_modules)
        if (!module.empty())
            cases.push_back(
                {"an Octave module", module,
                 refused + "it imports from neither libmx.so nor libmex.so, but needs liboctinterp", false});
    if (cases.size() == without_octave)
        std::printf("note: no Octave modules in this build\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome o = mexrun({c.module, input});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        const std::string start = "mexrun: " + c.module + ": " + c.message;
        if (c.whole) {
            EXPECT_EQ(o.err, start + "\n");
            continue;
        }
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        // The next check wants the first line end to be the last character, which means exactly
        // one line.
        EXPECT_EQ(o.err.rfind(start, 0), 0u) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_EQ(o.err.substr(o.err.size() - 2), ")\n") << o.err;
    }
}

TEST(Mexrun, CommandLine)
{
    const std::string input = DATA_DIR "/sym.mtx";
    // The same text opens the help on stdout and ends each usage error on stderr, so both are held
    // to one wording.
    const std::string usage =
        "usage: mexrun MODULE [INPUT.mtx|-] [OUTPUT.mtx]\n"
        "       mexrun --help | --version\n";
    const Outcome help = mexrun({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
    for (const char* word : {"coordinate", "array", "real, integer, or pattern", "symmetric", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    const Outcome h = mexrun({"-h"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out);
    // --help counts wherever it stands: even after a module and an input it gives the help and no
    // matrix.
    EXPECT_EQ(mexrun({FX_COPY, input, "--help"}).out, help.out);

    const Outcome version = mexrun({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "mexrun " PROJECT_VERSION "\n");
    EXPECT_EQ(version.err, "");

    struct Case {
        const char* label;
        std::vector<std::string> args;
        Stdin stdin_kind;
        std::string complaint;  // the first line of stderr
    };
    // Misuse of the command line ends with status 2, apart from the 1 for a run that fails. The
    // limit is three arguments, MODULE, INPUT and OUTPUT, so "more" is the one too many.
    const std::vector<Case> usage_errors = {
        {"nothing", {}, Stdin::Empty, "mexrun: no module given\n"},
        {"unknown option", {"--frobnicate"}, Stdin::Empty, "mexrun: unknown option '--frobnicate'\n"},
        {"unknown option after the module", {FX_COPY, "-x"}, Stdin::Empty, "mexrun: unknown option '-x'\n"},
        {"too many arguments",
         {FX_COPY, input, "out.mtx", "more"},
         Stdin::Empty,
         "mexrun: too many arguments\n"},
        {"no input and a terminal on stdin",
         {FX_COPY},
         Stdin::Terminal,
         "mexrun: no input: name a Matrix Market file, or - to read the terminal\n"},
    };
    for (const Case& c : usage_errors) {
        SCOPED_TRACE(c.label);
        Launch how;
        // Only the last case needs a terminal: mexrun has to notice it and complain at once, where
        // waiting for typed input would last until the time limit.
        how.stdin_kind = c.stdin_kind;
        const Outcome o = mexrun(c.args, how);
        EXPECT_EQ(o.status, 2);
        // The complaint and the usage text together are all of stderr.
        EXPECT_EQ(o.err, c.complaint + usage);
        EXPECT_EQ(o.out, "");
    }

    // Without an input argument a pipe or a file on stdin is read, and "-"
    // names stdin (or stdout) explicitly; a directory there is told as one.
    const std::string expected = slurp(DATA_DIR "/sym_full.mtx");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{FX_COPY}, std::vector<std::string>{FX_COPY, "-"},
          std::vector<std::string>{FX_COPY, "-", "-"}}) {
        const Outcome o = mexrun(args, {Stdin::File, input});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, expected);
    }
    // Opening a directory read-only succeeds, so the child starts normally and mexrun itself has
    // to find out what its stdin is.
    const Outcome dir = mexrun({FX_COPY, "-"}, {Stdin::File, DATA_DIR});
    EXPECT_EQ(dir.status, 1);
    EXPECT_EQ(dir.err, "mexrun: standard input: is a directory, not a Matrix Market file\n");
}

// The README's first command: packtri on the Lehmer matrix, its output piped
// into unpacktri, which gives the matrix back.
TEST(Mexrun, TheReadmePipeGivesTheLehmerMatrixBack)
{
    const Outcome packed = mexrun({PACKTRI_MODULE, EXAMPLES_DIR "/lehmer4.mtx"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    // A 4 x 4 triangle has 4 * 5 / 2 = 10 values, hence the 10 x 1 result. The second is 1/2, the
    // matrix's entry (2,1), times the square root of 2. Only the start is compared; the way back
    // covers the rest.
    EXPECT_EQ(packed.out.rfind(banner_general + "10 1 10\n1 1 1\n2 1 0.70710678118654757\n", 0), 0u)
        << packed.out;
    const std::string vector = write_file("packed.mtx", packed.out);
    const Outcome back = mexrun({UNPACKTRI_MODULE, "-"}, {Stdin::File, vector});
    // Removed before the ASSERT, which leaves the test when it fails and would leave the file
    // behind.
    std::remove(vector.c_str());
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, "");

    std::istringstream text(back.out);
    std::string line;
    // getline drops the line end, so it is put back for the comparison.
    std::getline(text, line);
    EXPECT_EQ(line + "\n", banner_general);
    std::size_t m = 0, n = 0, count = 0;
    text >> m >> n >> count;
    ASSERT_EQ(m, 4u);
    ASSERT_EQ(n, 4u);
    ASSERT_EQ(count, 16u);
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t i = 0, j = 0;
        double x = 0;
        text >> i >> j >> x;
        // A short or malformed output leaves the stream failed, and the test stops at that entry
        // instead of comparing zeros.
        ASSERT_TRUE(text) << "entry " << k;
        // Entry (i,j) of the Lehmer matrix is min(i,j) / max(i,j), with indices from 1: (2,3) is
        // 2/3. Each entry is judged by the indices read with it, so their order in the output does
        // not matter here.
        const double lehmer = static_cast<double>(std::min(i, j)) / static_cast<double>(std::max(i, j));
        // The diagonal must come back exactly. Elsewhere scaling and unscaling may round, so the
        // error may reach the distance to the next double above: for 1/2 that is 2^-53. The 2.0
        // only gives nextafter its direction.
        if (i == j)
            EXPECT_EQ(x, 1.0);
        else
            EXPECT_LE(std::fabs(x - lehmer), std::nextafter(lehmer, 2.0) - lehmer) << i << "," << j;
    }
}

}  // namespace
