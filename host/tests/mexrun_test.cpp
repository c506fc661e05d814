// mexrun end to end: Matrix Market in, a module call, Matrix Market out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fx_modes.hpp"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

struct Invocation {
    const char* label;
    std::string module;
    std::string input;
    bool through_pipes;     // input on stdin, output on stdout
    std::string expected;   // the output file's name in data/, when it succeeds
    std::string complaint;  // part of the one-line message, when it fails
};

TEST(Mexrun, ReadsCallsAndWritesMatrixMarket)
{
    const std::string data = DATA_DIR "/";
    // Named after the process, so that runs side by side keep their files apart.
    const std::string tmp = testing::TempDir() + "mexrun_" + std::to_string(getpid()) + "_";
    const std::string stop = tmp + "mexrun_stop.mtx";
    std::ofstream(stop) << "%%MatrixMarket matrix array real general\n1 1\n"
                        << static_cast<int>(ErrorAfterCreating) << "\n";

    const std::vector<Invocation> cases = {
        {"symmetric sparse comes out in full", FX_COPY, data + "sym.mtx", false, "sym_full.mtx", ""},
        {"through stdin and stdout", FX_COPY, data + "sym.mtx", true, "sym_full.mtx", ""},
        {"dense general", FX_COPY, data + "dense.mtx", false, "dense.mtx", ""},
        {"dense symmetric comes out in full", FX_COPY, data + "dense_sym.mtx", false, "dense_sym_full.mtx",
         ""},
        {"integer values", FX_COPY, data + "integer.mtx", true, "integer_real.mtx", ""},
        {"truncated file", FX_COPY, data + "truncated.mtx", false, "", "not a valid Matrix Market file"},
        {"index out of range", FX_COPY, data + "out_of_range.mtx", true, "",
         "not a valid Matrix Market file"},
        {"missing file", FX_COPY, data + "missing.mtx", false, "", "No such file"},
        {"complex file", FX_COPY, data + "complex.mtx", false, "", "complex matrices are not supported"},
        {"pattern file", FX_COPY, data + "pattern.mtx", false, "", "pattern matrices are not supported"},
        {"module ends with an error", FX_FAULTY, stop, false, "", FX_STOP_MESSAGE},
        {"not a module", FX_NOGATE, data + "sym.mtx", false, "", "mexFunction"},
    };
    for (const Invocation& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = tmp + "mexrun_out.mtx", err = tmp + "mexrun_err.txt";
        std::remove(out.c_str());
        std::string cmd = quoted(MEXRUN);
        for (const std::string& word :
             {quoted(c.module), std::string(c.through_pipes ? "- <" : ""), quoted(c.input),
              std::string(c.through_pipes ? ">" : ""), quoted(out), std::string("2>"), quoted(err)})
            cmd.append(" ").append(word);
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        const std::string message = slurp(err);
        if (c.complaint.empty()) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << message;
            EXPECT_EQ(message, "");
            EXPECT_EQ(slurp(out), slurp(data + c.expected));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(message.find(c.complaint), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
        }
    }
    for (const std::string& name : {stop, tmp + "mexrun_out.mtx", tmp + "mexrun_err.txt"})
        std::remove(name.c_str());
}

}  // namespace
