// What only the Windows modules show: the interface version they report, and
// that a module built as they are runs without any runtime's helpers.
#include <gtest/gtest.h>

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
