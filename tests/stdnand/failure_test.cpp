// A device failure on one socket (DUT 2): the report names the operation,
// the DUT, the address and the expected value; the host's answer "stop"
// gives the operation's failure code, "go on" lets the other sockets finish
// with correct data.
#include <gtest/gtest.h>

#include <vector>

#include "tests/stdnand/OpsRig.h"

namespace ops {
namespace {

constexpr int kDut = 2;
constexpr uint8_t kMask = 1u << kDut;

enum class Kind { Program, Erase, Blank, Verify };

struct FailCase {
  const char* name;
  Fpga fpga;
  Kind kind;
  sim::FailPolicy policy;
  int result;  // with policy Stop; 0 with GoOn
  AlgorithmTypes::DEV_OP_E op;
  uint32_t address;
  bool checkExpected;
  uint32_t expected;
};
void PrintTo(const FailCase& c, std::ostream* os) {
  *os << c.name;
}

class Failure : public ::testing::TestWithParam<FailCase> {};

TEST_P(Failure, ReportedOnTheFailingSocketOnly) {
  const FailCase& c = GetParam();
  RigConfig cfg;
  cfg.fpga = c.fpga;
  cfg.imageBlocks = 3;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Host().FailPolicySet(c.policy);
  if (c.kind == Kind::Program) {
    sim::NandFaults f;
    f.program_fail.push_back({1, 5, 0});
    rig.Dev(kDut).SetFaults(f);
  }
  if (c.kind == Kind::Erase) {
    sim::NandFaults f;
    f.erase_fail.push_back({1, 0});
    rig.Dev(kDut).SetFaults(f);
  }
  rig.Start();

  int r = -1;
  switch (c.kind) {
    case Kind::Program:
      r = rig.ProgramAll(3);
      break;
    case Kind::Erase: {
      std::vector<uint16_t> words(kPageWords, 0x0F0F);
      for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 3; ++b) rig.Dev(d).ProgramPageDirect(b, 7, words.data(), false);
      r = rig.Alg()->Erase();
      break;
    }
    case Kind::Blank: {
      std::vector<uint16_t> words(kPageWords, 0xFFFF);
      words[7] = 0x1234;
      rig.Dev(kDut).WritePageRaw(1, 3, words.data());
      r = rig.Alg()->BlankCheck();
      break;
    }
    case Kind::Verify:
      ASSERT_EQ(rig.ProgramAll(3), 0);
      rig.Host().ClearRecords();
      rig.Dev(kDut).FlipStoredBit(1, 3, 7, 0);
      r = rig.VerifyAll(3);
      break;
  }

  EXPECT_EQ(r, c.policy == sim::FailPolicy::Stop ? c.result : 0);
  ASSERT_EQ(rig.Reports().size(), 1u);
  const sim::FailReport& rep = rig.Reports()[0];
  EXPECT_EQ(rep.op, c.op);
  EXPECT_EQ(rep.dutMask, kMask);
  EXPECT_EQ(rep.address, c.address) << std::hex << rep.address;
  if (c.checkExpected) {
    EXPECT_EQ(rep.expected, c.expected) << std::hex << rep.expected;
  }

  if (c.policy == sim::FailPolicy::GoOn) {
    for (int d = 0; d < 4; ++d) {
      if (d == kDut) continue;
      if (c.kind == Kind::Program || c.kind == Kind::Verify) {
        EXPECT_TRUE(rig.DeviceHoldsImage(d, 0, 3));
      } else if (c.kind == Kind::Erase) {
        for (uint32_t b = 0; b < 3; ++b) EXPECT_TRUE(rig.DevicePageErased(d, b, 7)) << "DUT " << d;
      }
    }
  }
}

// A program failure of block 1 page 5 is read before page 6 starts; the
// address names the page that failed. The standard blank check adds the
// word index to the address.
std::vector<FailCase> Cases() {
  std::vector<FailCase> v;
  for (Fpga f : {Fpga::Std, Fpga::Accel}) {
    const bool std = f == Fpga::Std;
    for (sim::FailPolicy p : {sim::FailPolicy::Stop, sim::FailPolicy::GoOn}) {
      const bool stop = p == sim::FailPolicy::Stop;
      v.push_back({std ? (stop ? "Program_Std_Stop" : "Program_Std_GoOn")
                       : (stop ? "Program_Accel_Stop" : "Program_Accel_GoOn"),
                   f, Kind::Program, p, 6, AlgorithmTypes::PROGRAM, 0x1005, true, 0xC0});
      v.push_back({std ? (stop ? "Erase_Std_Stop" : "Erase_Std_GoOn")
                       : (stop ? "Erase_Accel_Stop" : "Erase_Accel_GoOn"),
                   f, Kind::Erase, p, 10, AlgorithmTypes::ERASE, 0x1000, true, 0xC0});
      v.push_back({std ? (stop ? "Blank_Std_Stop" : "Blank_Std_GoOn")
                       : (stop ? "Blank_Accel_Stop" : "Blank_Accel_GoOn"),
                   f, Kind::Blank, p, 3, AlgorithmTypes::BLANKCHECK, std ? 0x1003u + 7 : 0x1003u, true,
                   0xFFFF});
      v.push_back({std ? (stop ? "Verify_Std_Stop" : "Verify_Std_GoOn")
                       : (stop ? "Verify_Accel_Stop" : "Verify_Accel_GoOn"),
                   f, Kind::Verify, p, 11, AlgorithmTypes::VERIFY, 0x1003, false, 0});
    }
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Ops, Failure, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FailCase>& i) {
                           return std::string(i.param.name);
                         });

// The accelerated verify reads a page's result only for a compare it
// started: a failure in a block's last page is reported once, not again at
// the start of the next block.
TEST(VerifyPipeline, LastPageFailureReportedOnce) {
  RigConfig cfg;
  cfg.fpga = Fpga::Accel;
  cfg.imageBlocks = 3;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();
  ASSERT_EQ(rig.ProgramAll(3), 0);
  rig.Dev(0).FlipStoredBit(1, kPages - 1, 100, 3);
  rig.Host().ClearRecords();
  EXPECT_EQ(rig.VerifyAll(3), 0);
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].op, AlgorithmTypes::VERIFY);
  EXPECT_EQ(rig.Reports()[0].dutMask, 0x01);
  EXPECT_EQ(rig.Reports()[0].address, 0x103Fu);
}

// The standard blank check reports word by word: after DUT 2's first
// non-blank word the host switches its socket off (its later words in the
// page are not reported again) and the check goes on to DUT 0's word.
TEST(BlankCheckStd, ReportsEachFailingWordOnceAndGoesOn) {
  RigConfig cfg;
  cfg.imageBlocks = 3;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Host().FailPolicySet(sim::FailPolicy::GoOn);
  rig.Start();
  std::vector<uint16_t> words(kPageWords, 0xFFFF);
  words[7] = words[11] = 0x1234;
  rig.Dev(2).WritePageRaw(1, 3, words.data());
  words[7] = words[11] = 0xFFFF;
  words[9] = 0xFFFE;
  rig.Dev(0).WritePageRaw(1, 3, words.data());
  EXPECT_EQ(rig.Alg()->BlankCheck(), 0);
  ASSERT_EQ(rig.Reports().size(), 2u);
  EXPECT_EQ(rig.Reports()[0].dutMask, 0x04);
  EXPECT_EQ(rig.Reports()[0].address, 0x1003u + 7);
  EXPECT_EQ(rig.Reports()[1].dutMask, 0x01);
  EXPECT_EQ(rig.Reports()[1].address, 0x1003u + 9);
}

// A single non-blank word anywhere in a page, main or spare, first or last of
// a run of four, is reported on its socket at its own word.
TEST(BlankCheckStd, ReportsALoneNonBlankWordAtAnyPosition) {
  for (uint32_t at : {0u, 3u, 4u, 1023u, 1024u, 1051u, kPageWords - 1}) {
    RigConfig cfg;
    cfg.imageBlocks = 3;
    OpsRig rig(cfg);
    rig.SelectImage();
    rig.Host().FailPolicySet(sim::FailPolicy::GoOn);
    rig.Start();
    std::vector<uint16_t> words(kPageWords, 0xFFFF);
    words[at] = 0xFF7F;
    rig.Dev(1).WritePageRaw(2, 5, words.data());
    EXPECT_EQ(rig.Alg()->BlankCheck(), 0) << at;
    ASSERT_EQ(rig.Reports().size(), 1u) << at;
    EXPECT_EQ(rig.Reports()[0].dutMask, 0x02) << at;
    EXPECT_EQ(rig.Reports()[0].address, 0x2005u + at) << at;
  }
}

// A page's program status is read before sockets are switched off for the
// next page: DUT 3 fails page 62 of block 2 and sits out page 63 (per-DUT
// data for DUTs 0 and 1 only); the failure is reported on DUT 3 and names
// page 62.
class StatusOrder : public ::testing::TestWithParam<Fpga> {};

TEST_P(StatusOrder, StatusReadBeforeSocketsSwitchOff) {
  RigConfig cfg;
  cfg.fpga = GetParam();
  cfg.scheme = kTestScheme;
  cfg.imageBlocks = 3;
  OpsRig rig(cfg);
  rig.SelectImage();
  sim::NandFaults f;
  f.program_fail.push_back({2, 62, 0});
  rig.Dev(3).SetFaults(f);
  rig.Start();
  Knobs().perDut[{2, 63}] = 0x03;
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig.ProgramAll(3), 6);
  ASSERT_GE(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].op, AlgorithmTypes::PROGRAM);
  EXPECT_EQ(rig.Reports()[0].dutMask, 0x08);
  EXPECT_EQ(rig.Reports()[0].address, 0x203Eu);
}

TEST_P(StatusOrder, PerDutPageSwitchesOtherSocketsOffForThatPageOnly) {
  RigConfig cfg;
  cfg.fpga = GetParam();
  cfg.scheme = kTestScheme;
  cfg.imageBlocks = 2;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();
  Knobs().perDut[{1, 10}] = 0x05;  // DUTs 0 and 2
  ASSERT_EQ(rig.ProgramAll(2), 0);
  ASSERT_EQ(rig.VerifyAll(2), 0);
  EXPECT_TRUE(rig.Reports().empty());
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(rig.Dev(d).PageStored(1, 10), d == 0 || d == 2) << "DUT " << d;
    EXPECT_TRUE(rig.DevicePageEquals(d, 1, 11, 1, 11)) << "DUT " << d;
    EXPECT_EQ(rig.Host().SocketStateGet(4 - d), 1) << "DUT " << d;
  }
  EXPECT_TRUE(rig.DevicePageEquals(2, 1, 10, 1, 10));
  EXPECT_EQ(rig.Prog().Board().FaultCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ops, StatusOrder, ::testing::Values(Fpga::Std, Fpga::Accel),
                         [](const ::testing::TestParamInfo<Fpga>& i) {
                           return std::string(FpgaName(i.param));
                         });

}  // namespace
}  // namespace ops
