// What only the Windows build shows: the interface version the modules
// report, the error exit unwinding through a DLL built as they are, that such
// a DLL runs without any runtime's helpers, and the loader's refusals.
#include <gtest/gtest.h>

#include <string>

#include "layout/packed_layout.hpp"
#include "module_support.hpp"

using namespace testing_support;

namespace {

// No release is laid down for Windows; the modules report the Linux build's.
TEST(WindowsModules, ReportTheInterfaceVersionOfTheLinuxBuild)
{
    for (const standin::Module* m : {&packtri(), &unpacktri()}) {
        SCOPED_TRACE(m->path());
        EXPECT_TRUE(m->has_api_version());
        EXPECT_EQ(m->api_release(), 0x2018Bu);
        EXPECT_EQ(m->api_version(), 0x07300000u);
    }
}

// The error exit throws through the module's frames, which have no handler
// of their own and are unwound by their tables alone: the call ends there,
// the host frees what the call made, and the next calls find the host as
// before.
TEST(WindowsModules, TheErrorExitEndsTheCallAndLeavesNothingBehind)
{
    static const standin::Module module(ERROR_EXIT_MODULE);
    const std::size_t before = standin::live_arrays();
    standin::Array x = standin::make_dense(2, 3, {1, 2, 3, 4, 5, 6});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        standin::CallResult r = module.call(1, {x.get()});
        EXPECT_EQ(r.error, "error_exit: stopped on purpose.");
        EXPECT_TRUE(r.outputs.empty());
        EXPECT_EQ(r.freed_by_host, 3u);
        EXPECT_EQ(standin::values(x.get())[0], 1.0);
        EXPECT_EQ(standin::live_arrays(), before + 1);
    }
    standin::Array s = standin::make_dense(2, 2, {1, 2, 2, 3});
    standin::Array p = call1(packtri(), s.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(bits(standin::values(p.get())), bits({1.0, 2.0 * layout::pack_scale, 3.0}));
}

// The loader's own failures: a file that is not there, and a DLL that is no
// module (the host's own libmx.dll).
TEST(WindowsModules, TheLoaderTurnsDownWhatIsNoModule)
{
    try {
        standin::Module missing("Z:/nonexistent/packtri.mexw64");
        ADD_FAILURE() << "loaded a file that is not there";
    } catch (const standin::LoadError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot load module: Z:/nonexistent/packtri.mexw64: ", 0), 0u)
            << e.what();
    }
    try {
        standin::Module library(STANDIN_MX_DLL);
        ADD_FAILURE() << "took libmx.dll for a module";
    } catch (const standin::LoadError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(STANDIN_MX_DLL) + ": not a module (no mexFunction)");
    }
}

// A frame of many pages has to grow the stack page by page, which the
// compiler leaves to the runtime's ___chkstk_ms unless told to probe in
// line; and its loops would become memset and memcpy. This module links
// neither, so it runs only if neither was needed.
TEST(WindowsModules, AFrameOfManyPagesRunsWithoutTheRuntime)
{
    static const standin::Module module(LARGE_FRAME_MODULE);
    std::vector<double> in(1000);
    for (std::size_t k = 0; k < in.size(); ++k)
        in[k] = static_cast<double>(k) + 0.5;
    standin::Array x = standin::make_dense(in.size(), 1, in);
    standin::Array y = call1(module, x.get());
    ASSERT_TRUE(y);
    std::vector<double> want(in);
    want.resize(8192, 0.0);
    EXPECT_EQ(bits(standin::values(y.get())), bits(want));
}

}  // namespace
