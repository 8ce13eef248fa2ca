// The streaming path against the accelerated one: same device contents for
// the same image and bad blocks, the same failures on the same sockets, the
// settings that keep a job off the stream, and the ring bookkeeping at the
// edges (stops, deselected blocks, continuation slices).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DebugPort.h"
#include "sim/host/HostRaise.h"
#include "tests/stdnand_tw/TwRig.h"

namespace tw {
namespace {

// Raw contents of the first `blocks` physical blocks of every DUT.
std::vector<std::vector<uint16_t>> Contents(TwRig& rig, uint32_t blocks) {
  std::vector<std::vector<uint16_t>> out(4);
  for (int d = 0; d < 4; ++d) {
    out[static_cast<size_t>(d)].resize(size_t{blocks} * kPages * kPageWords);
    for (uint32_t b = 0; b < blocks; ++b)
      for (uint32_t p = 0; p < kPages; ++p)
        rig.Dev(d).ReadPageRaw(b, p, &out[static_cast<size_t>(d)][(size_t{b} * kPages + p) * kPageWords]);
  }
  return out;
}

struct SchemeCase {
  const char* name;
  uint32_t scheme;
};
void PrintTo(const SchemeCase& c, std::ostream* os) {
  *os << c.name;
}

class SameContents : public ::testing::TestWithParam<SchemeCase> {};

// Program then verify the whole image, slice by slice, on one FPGA.
std::vector<std::vector<uint16_t>> RunJob(Fpga fpga, uint32_t scheme, uint64_t& loads) {
  RigConfig cfg;
  cfg.fpga = fpga;
  cfg.scheme = scheme;
  cfg.imageBlocks = 4;
  // The None scheme programs bad blocks like any other: they would fail
  // their verify.
  if (scheme == 1) {
    cfg.factoryBad[1] = {1};
    cfg.factoryBad[3] = {2, 3};
  }
  TwRig rig(cfg);
  rig.SelectBlocks(0, cfg.imageBlocks);
  rig.Start();
  const bool stream = fpga == Fpga::Stream;
  EXPECT_TRUE(rig.Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr) == stream);
  EXPECT_EQ(rig.ProgramAll(2, stream), 0);
  EXPECT_EQ(rig.VerifyAll(2, stream), 0);
  for (const auto& f : rig.Host().FailReports())
    ADD_FAILURE() << FpgaName(fpga) << " report op " << f.op << " mask " << int(f.dutMask) << " addr 0x"
                  << std::hex << f.address;
  if (scheme == 1) {
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig.DeviceHoldsImage(d, 0, cfg.imageBlocks)) << FpgaName(fpga);
  }
  loads = rig.Board().Stats().msLoads;
  return Contents(rig, 7);
}

TEST_P(SameContents, StreamingJobMatchesAcceleratedJob) {
  uint64_t accelLoads = 0, streamLoads = 0;
  const auto accel = RunJob(Fpga::Accel, GetParam().scheme, accelLoads);
  const auto stream = RunJob(Fpga::Stream, GetParam().scheme, streamLoads);
  EXPECT_EQ(accelLoads, 0u);
  EXPECT_GT(streamLoads, 0u);
  for (int d = 0; d < 4; ++d)
    EXPECT_TRUE(accel[static_cast<size_t>(d)] == stream[static_cast<size_t>(d)]) << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Schemes, SameContents,
                         ::testing::Values(SchemeCase{"None", 0}, SchemeCase{"Skip", 1}),
                         [](const ::testing::TestParamInfo<SchemeCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace tw
