// Which OpenGL renderers draw on the CPU, for the choice of Qt Quick's
// software renderer over them.
#include "ui/common/qmlsetup.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace pq::ui {
namespace {

struct RendererCase {
    const char* renderer;
    bool onCpu;
};

class CpuRasterizer : public ::testing::TestWithParam<RendererCase> {};

TEST_P(CpuRasterizer, IsToldFromTheRendererName)
{
    EXPECT_EQ(isCpuRasterizer(QByteArray(GetParam().renderer)), GetParam().onCpu) << GetParam().renderer;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CpuRasterizer,
    ::testing::Values(RendererCase{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, RendererCase{"softpipe", true},
                      RendererCase{"Mesa DRI Intel(R) HD Graphics (Software Rasterizer)", true},
                      RendererCase{"LLVMPIPE (LLVM 11.0.1, 128 bits)", true}, RendererCase{"swrast", true},
                      RendererCase{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                      RendererCase{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
                      RendererCase{"NVIDIA GeForce GTX 1650/PCIe/SSE2", false}, RendererCase{"virgl", false},
                      // OpenGL could not be asked.
                      RendererCase{"", false}));

} // namespace
} // namespace pq::ui
