// Handshake, initialisation, power-up with the bad-block scan, ID check,
// power-down and teardown, on both FPGA kinds.
#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/stdnand_core/CoreFixture.h"

namespace {

using core::Rig;

class MainRoad : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MainRoad, SmokeRunsAndTearsDown) {
  Rig rig(GetParam());
  StdNand* alg = rig.Handshake();
  ASSERT_NE(alg, nullptr);
  EXPECT_EQ(pPSCurPtrNum, 1);
  alg->Initialize();
  EXPECT_EQ(pPSCurPtrNum, 3);
  alg->PowerUp();
  EXPECT_TRUE(alg->IDCheck());
  alg->PowerDown();
  EXPECT_TRUE(rig.Host().FailReports().empty());
  ASSERT_TRUE(rig.Destroy());
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(rig.Host().MemOutstandingBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fpga, MainRoad, ::testing::Values(core::kStandardFpga, core::AcceleratedFpga()));

}  // namespace
