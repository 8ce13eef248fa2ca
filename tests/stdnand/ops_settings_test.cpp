// Bit-error allowances and budgets, the job settings that shape program and
// verify, pre-programmed blocks, host stop requests, sector selection and
// the whole-device erase.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "frame/MTI_29C4GAZAKS_TFBGA137.h"
#include "platform/DebugPort.h"
#include "sim/host/HostRaise.h"
#include "tests/stdnand/OpsRig.h"

namespace ops {
namespace {

std::string FpgaParamName(const ::testing::TestParamInfo<Fpga>& i) {
  return FpgaName(i.param);
}

// Flip `bits` stored bits of one page, one bit in each of as many words.
void FlipBits(OpsRig& rig, int dut, uint32_t block, uint32_t page, int bits, uint32_t firstWord = 10) {
  for (int i = 0; i < bits; ++i) rig.Dev(dut).FlipStoredBit(block, page, firstWord + 10 * i, 0);
}

// ---------------------------------------------------------------------------
// Bit errors

struct BitCase {
  const char* name;
  Fpga fpga;
  uint32_t allowance;                           // "Error bits allowed in one page"
  uint32_t budget;                              // the scheme's block budget
  std::vector<std::pair<uint32_t, int>> flips;  // (page of block 1, bits) on DUT 1
  bool fails;
  const char* logLine;  // an event-log line expected (may be empty)
  bool perDut = false;  // the flipped pages handed out per DUT (per-DUT compare)
};
void PrintTo(const BitCase& c, std::ostream* os) {
  *os << c.name;
}

class BitErrors : public ::testing::TestWithParam<BitCase> {};

TEST_P(BitErrors, WithinAllowanceAndBudgetPassOneMoreFails) {
  const BitCase& c = GetParam();
  RigConfig cfg;
  cfg.fpga = c.fpga;
  cfg.scheme = kTestScheme;
  cfg.imageBlocks = 2;
  cfg.settings["Error bits allowed in one page"] = c.allowance;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();
  if (c.perDut) {
    for (const auto& f : c.flips) Knobs().perDut[{1, f.first}] = 0x0F;
  }
  ASSERT_EQ(rig.ProgramAll(2), 0);
  for (const auto& f : c.flips) FlipBits(rig, 1, 1, f.first, f.second);
  Knobs().blockBudget = c.budget;
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  rig.Host().ClearRecords();
  EXPECT_EQ(rig.VerifyAll(2), c.fails ? 11 : 0);
  if (c.fails) {
    ASSERT_EQ(rig.Reports().size(), 1u);
    EXPECT_EQ(rig.Reports()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(rig.Reports()[0].dutMask, 0x02);
    EXPECT_EQ(rig.Reports()[0].address >> 12, 1u);
    // The per-DUT compare names the word where the DUT went over.
    if (c.perDut && c.fpga == Fpga::Std) {
      EXPECT_EQ(rig.Reports()[0].address, 0x1003u + 30);
    }
  } else {
    EXPECT_TRUE(rig.Reports().empty());
  }
  if (*c.logLine) {
    EXPECT_TRUE(rig.LogHas(c.logLine)) << c.logLine;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ops, BitErrors,
    ::testing::Values(
        BitCase{"Std_TwoOfTwo", Fpga::Std, 2, 0xFFFFFFFF, {{3, 2}}, false, ""},
        BitCase{"Std_ThreeOfTwo",
                Fpga::Std,
                2,
                0xFFFFFFFF,
                {{3, 3}},
                true,
                "Dut#1 found ErrorBits#3 till byte#30 (in one page), block=#1, page=#3"},
        BitCase{"Std_NoAllowance", Fpga::Std, 0, 0xFFFFFFFF, {{3, 1}}, true, ""},
        BitCase{"Accel_TwoOfTwo", Fpga::Accel, 2, 0xFFFFFFFF, {{3, 2}}, false, ""},
        BitCase{"Accel_ThreeOfTwo",
                Fpga::Accel,
                2,
                0xFFFFFFFF,
                {{3, 3}},
                true,
                "Verify blk 1 page 3 - fail Skt3 (3 bit-errors)"},
        BitCase{"Accel_BudgetHolds", Fpga::Accel, 4, 6, {{3, 3}, {7, 3}}, false, ""},
        BitCase{
            "Accel_BudgetSpent",
            Fpga::Accel,
            4,
            5,
            {{3, 3}, {7, 3}},
            true,
            "Verify blk 1 page 7 - fail Skt3 (3 bit-errors, only 2 bit-errors left allowed in this block)"},
        // Per-DUT pages: the differing bits of a page are counted over the
        // page and judged once, each bit charged to the budget once.
        BitCase{"Std_PerDut_TwoOfTwo", Fpga::Std, 2, 0xFFFFFFFF, {{3, 2}}, false, "", true},
        BitCase{"Std_PerDut_ThreeOfTwo",
                Fpga::Std,
                2,
                0xFFFFFFFF,
                {{3, 3}},
                true,
                "Dut#1 found ErrorBits#3 till byte#30 (in one page), block=#1, page =#3",
                true},
        BitCase{"Accel_PerDut_BudgetChargedOnce", Fpga::Accel, 4, 4, {{3, 2}, {7, 2}}, false, "", true},
        BitCase{
            "Accel_PerDut_BudgetSpent",
            Fpga::Accel,
            4,
            3,
            {{3, 2}, {7, 2}},
            true,
            "Verify blk 1 page 7 - fail Skt3 (2 bit-errors, only 1 bit-errors left allowed in this block)",
            true}),
    [](const ::testing::TestParamInfo<BitCase>& i) { return std::string(i.param.name); });

// The standard path cannot keep a block budget: the scheme asking for one is refused.
TEST(BitErrors, StdPathRefusesBlockBudget) {
  RigConfig cfg;
  cfg.scheme = kTestScheme;
  cfg.imageBlocks = 1;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();
  ASSERT_EQ(rig.ProgramAll(1), 0);
  Knobs().blockBudget = 100;
  ImagePageInfo s = rig.Slice(0, 1);
  try {
    rig.Paging()->Verify(s);
    ADD_FAILURE() << "no raise";
  } catch (const sim::HostRaise& e) {
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.file, "stdnand");
    EXPECT_EQ(e.message, "TotallyErrorBitsAllowedInBlock not supported on VornI");
  }
}

// ---------------------------------------------------------------------------
// "Verify Level": the accelerated verify compares the first quarter of the
// pages of each block, the standard one all of them.

class VerifyLevel : public ::testing::TestWithParam<Fpga> {};

TEST_P(VerifyLevel, QuarterOfPagesOnTheAcceleratedPath) {
  RigConfig cfg;
  cfg.fpga = GetParam();
  cfg.imageBlocks = 2;
  cfg.settings["Verify Level"] = 25;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();
  ASSERT_EQ(rig.ProgramAll(2), 0);
  FlipBits(rig, 0, 1, 20, 1);
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig.VerifyAll(2), GetParam() == Fpga::Accel ? 0 : 11);
  FlipBits(rig, 0, 1, 15, 1);
  EXPECT_EQ(rig.VerifyAll(2), 11);
}

// "Verify Level" 50: the accelerated blank check reads the first half of
// the pages of each block, the standard one all of them.
TEST_P(VerifyLevel, HalfOfPagesInTheAcceleratedBlankCheck) {
  RigConfig cfg;
  cfg.fpga = GetParam();
  cfg.imageBlocks = 2;
  cfg.settings["Verify Level"] = 50;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  std::vector<uint16_t> words(kPageWords, 0xFFFF);
  words[5] = 0x00FF;
  rig.Dev(1).WritePageRaw(1, 32, words.data());
  EXPECT_EQ(rig.Alg()->BlankCheck(), GetParam() == Fpga::Accel ? 0 : 3);
  rig.Dev(1).WritePageRaw(1, 31, words.data());
  EXPECT_EQ(rig.Alg()->BlankCheck(), 3);
}

INSTANTIATE_TEST_SUITE_P(Ops, VerifyLevel, ::testing::Values(Fpga::Std, Fpga::Accel), FpgaParamName);

// ---------------------------------------------------------------------------
// "Verify After Programming" on the accelerated path: the machine compares
// each page as it programs it, a difference is reported at program time,
// and the separate verify of a program job does no device work.

TEST(VerifyAfterProgramming, CompareRunsWhileProgramming) {
  RigConfig cfg;
  cfg.fpga = Fpga::Accel;
  cfg.imageBlocks = 2;
  cfg.settings["Verify After Programming"] = 1;
  OpsRig rig(cfg);
  rig.SelectImage();
  sim::NandFaults f;
  f.bit_flips.push_back({1, 2, 1, 7});
  rig.Dev(3).SetFaults(f);
  rig.Start();
  rig.Host().CurOpSet(10);
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig.ProgramAll(2), 6);
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].op, AlgorithmTypes::VERIFY);
  EXPECT_EQ(rig.Reports()[0].dutMask, 0x08);
  EXPECT_EQ(rig.Reports()[0].address, 0x1002u);  // the page compared

  const uint64_t readsBefore = rig.Dev(0).Stats().pages_read;
  rig.Host().ClearRecords();
  EXPECT_EQ(rig.VerifyAll(2), 0);
  EXPECT_EQ(rig.Dev(0).Stats().pages_read, readsBefore);
  EXPECT_NE(plat::DebugPortText().find("Verify After Programming - Skip separate Verify\n"),
            std::string::npos);
}

// With the device's on-chip ECC on, the spare words hold the device's
// parity: the machine's whole-page compare is not judged and programming
// reports nothing.
TEST(VerifyAfterProgramming, OnChipEccGivesNoFalseFailures) {
  RigConfig cfg;
  cfg.fpga = Fpga::Accel;
  cfg.imageBlocks = 2;
  cfg.settings["Verify After Programming"] = 1;
  cfg.settings["Hardware ECC"] = 1;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();
  rig.Host().CurOpSet(10);
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig.ProgramAll(2), 0);
  EXPECT_TRUE(rig.Reports().empty());
  rig.Host().CurOpSet(0);
  EXPECT_EQ(rig.VerifyAll(2), 0);
}

// ---------------------------------------------------------------------------
// Free pages

struct FreeCase {
  const char* name;
  Fpga fpga;
  const char* setting;
  std::vector<uint32_t> freePages;     // all-ones pages of block 1
  std::vector<uint32_t> unprogrammed;  // pages of block 1 left out
};
void PrintTo(const FreeCase& c, std::ostream* os) {
  *os << c.name;
}

class FreePages : public ::testing::TestWithParam<FreeCase> {};

TEST_P(FreePages, AllOnesPagesAreLeftOut) {
  const FreeCase& c = GetParam();
  RigConfig cfg;
  cfg.fpga = c.fpga;
  cfg.imageBlocks = 2;
  cfg.settings[c.setting] = 1;
  OpsRig rig(cfg);
  for (uint32_t p : c.freePages) rig.ImagePageFill(1, p, 0xFF);
  rig.SelectImage();
  rig.Start();
  ASSERT_EQ(rig.ProgramAll(2), 0);
  ASSERT_EQ(rig.VerifyAll(2), 0);
  // A page of all ones changes nothing in the array: count the programs.
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(rig.Dev(d).ProgramCount(1), kPages - c.unprogrammed.size()) << "DUT " << d;
    EXPECT_EQ(rig.Dev(d).ProgramCount(0), kPages) << "DUT " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ops, FreePages,
    ::testing::Values(
        FreeCase{"SkipFree_Std", Fpga::Std, "Skip Free Pages", {10, 20, 63}, {10, 20, 63}},
        FreeCase{"SkipFree_Accel", Fpga::Accel, "Skip Free Pages", {10, 20, 63}, {10, 20, 63}},
        FreeCase{"SkipLast_Std", Fpga::Std, "Skip Last Free Space", {30, 60, 61, 62, 63}, {60, 61, 62, 63}},
        FreeCase{
            "SkipLast_Accel", Fpga::Accel, "Skip Last Free Space", {30, 60, 61, 62, 63}, {60, 61, 62, 63}},
        FreeCase{"SkipLast_LastPageUsed", Fpga::Std, "Skip Last Free Space", {60, 61, 62}, {}}),
    [](const ::testing::TestParamInfo<FreeCase>& i) { return std::string(i.param.name); });

// A second job of the same algorithm object analyses its image again: the
// records of the first job are zeroed by its initialisation, so the free
// pages must be found afresh (they were programmed as data before).
TEST(FreePagesSecondJob, SkipsFreePagesAgain) {
  for (Fpga fpga : {Fpga::Std, Fpga::Accel}) {
    RigConfig cfg;
    cfg.fpga = fpga;
    cfg.imageBlocks = 2;
    cfg.settings["Skip Free Pages"] = 1;
    OpsRig rig(cfg);
    for (uint32_t p : {5u, 40u}) rig.ImagePageFill(1, p, 0xFF);
    rig.SelectImage();
    for (uint32_t job = 1; job <= 2; ++job) {
      rig.Start();
      ASSERT_EQ(rig.ProgramAll(2), 0) << "job " << job;
      ASSERT_EQ(rig.VerifyAll(2), 0) << "job " << job;
      rig.Alg()->PowerDown();
      for (int d = 0; d < 4; ++d)
        EXPECT_EQ(rig.Dev(d).ProgramCount(1), job * (kPages - 2)) << "job " << job << " DUT " << d;
    }
  }
}

// ---------------------------------------------------------------------------
// Pre-programmed blocks: the scheme's block is programmed and verified from
// the host's image at the first call, deselected so the slices leave it
// alone, and selected again at the next power-up.

class PreProgrammed : public ::testing::TestWithParam<Fpga> {};

TEST_P(PreProgrammed, ProgrammedOnceAtFirstCall) {
  RigConfig cfg;
  cfg.fpga = GetParam();
  cfg.scheme = kTestScheme;
  cfg.imageBlocks = 4;
  OpsRig rig(cfg);
  rig.SelectImage();
  Knobs().preProg = {{2, 2}};
  rig.Start();
  ASSERT_EQ(rig.ProgramAll(2), 0);
  EXPECT_FALSE(rig.Host().SectorSelected(1, 2));
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(rig.DeviceHoldsImage(d, 0, 4));
    EXPECT_EQ(rig.Dev(d).ProgramCount(2), kPages) << "DUT " << d;
  }
  ASSERT_EQ(rig.VerifyAll(2), 0);
  rig.Alg()->PowerDown();
  rig.Alg()->PowerUp();
  EXPECT_TRUE(rig.Host().SectorSelected(1, 2));
}

INSTANTIATE_TEST_SUITE_P(Ops, PreProgrammed, ::testing::Values(Fpga::Std, Fpga::Accel), FpgaParamName);

// ---------------------------------------------------------------------------
// Host stop requests: every operation ends with result 1.

struct StopCase {
  const char* name;
  Fpga fpga;
  std::function<int(OpsRig&)> op;
};
void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class HostStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(HostStop, OperationEndsWithResultOne) {
  const StopCase& c = GetParam();
  RigConfig cfg;
  cfg.fpga = c.fpga;
  cfg.imageBlocks = 3;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();
  ImagePageInfo s = rig.Slice(0, 3);
  ASSERT_EQ(rig.Paging()->Program(s), 0);
  rig.Host().StopAfterEvtChecks(rig.Host().EvtChecks() + 2);
  EXPECT_EQ(c.op(rig), 1);
}

int DoErase(OpsRig& r) {
  return r.Alg()->Erase();
}
int DoBlank(OpsRig& r) {
  return r.Alg()->BlankCheck();
}
int DoProgram(OpsRig& r) {
  ImagePageInfo s = r.Slice(0, 3);
  return r.Paging()->Program(s);
}
int DoVerify(OpsRig& r) {
  ImagePageInfo s = r.Slice(0, 3);
  return r.Paging()->Verify(s);
}
int DoRead(OpsRig& r) {
  std::vector<uint8_t> buf;
  ImagePageInfo s = r.ReadSlice(buf, 0, 3);
  return r.Paging()->Read(s);
}

INSTANTIATE_TEST_SUITE_P(Ops, HostStop,
                         ::testing::Values(StopCase{"Erase_Std", Fpga::Std, DoErase},
                                           StopCase{"Blank_Std", Fpga::Std, DoBlank},
                                           StopCase{"Blank_Accel", Fpga::Accel, DoBlank},
                                           StopCase{"Program_Std", Fpga::Std, DoProgram},
                                           StopCase{"Program_Accel", Fpga::Accel, DoProgram},
                                           StopCase{"Verify_Std", Fpga::Std, DoVerify},
                                           StopCase{"Verify_Accel", Fpga::Accel, DoVerify},
                                           StopCase{"Read_Std", Fpga::Std, DoRead}),
                         [](const ::testing::TestParamInfo<StopCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// Sector selection: only the selected blocks are erased, programmed and
// verified.

class Selection : public ::testing::TestWithParam<Fpga> {};

TEST_P(Selection, OnlySelectedBlocksAreTouched) {
  RigConfig cfg;
  cfg.fpga = GetParam();
  cfg.imageBlocks = 4;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Host().SectorSelect(0, 1, false);
  rig.Host().SectorSelect(1, 2, false);
  rig.Start();
  std::vector<uint16_t> words(kPageWords, 0x5A5A);
  for (uint32_t b = 0; b < 4; ++b) rig.Dev(0).ProgramPageDirect(b, 9, words.data(), false);
  ASSERT_EQ(rig.Alg()->Erase(), 0);
  EXPECT_TRUE(rig.Dev(0).PageStored(1, 9));
  for (uint32_t b : {0u, 2u, 3u}) EXPECT_TRUE(rig.DevicePageErased(0, b, 9)) << "block " << b;

  rig.Host().SectorSelect(0, 1, true);
  ASSERT_EQ(rig.Alg()->Erase(), 0);
  ASSERT_EQ(rig.ProgramAll(4), 0);
  // Block 2 stays erased: a verify of it would fail, so it is not verified either.
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  ASSERT_EQ(rig.VerifyAll(4), 0);
  for (int d = 0; d < 4; ++d) {
    for (uint32_t p = 0; p < kPages; ++p) EXPECT_FALSE(rig.Dev(d).PageStored(2, p)) << "DUT " << d;
    EXPECT_TRUE(rig.DeviceHoldsImage(d, 0, 2));
    EXPECT_TRUE(rig.DeviceHoldsImage(d, 3, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Ops, Selection, ::testing::Values(Fpga::Std, Fpga::Accel), FpgaParamName);

// ---------------------------------------------------------------------------
// Whole-device erase: physical block b is erased as block b on every socket,
// and blocks outside the host's selection stay as they are, also those
// beyond the scheme's block count. With a scheme selected, a socket's bad
// block is left alone on that socket, and an erase failure of such a block
// on another socket does not fail the erase; without one, bad blocks are
// erased too.

class EraseFullDevice : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EraseFullDevice, PhysicalBlocksOfTheSelectionOnEverySocket) {
  const bool withScheme = GetParam() != 0;
  RigConfig cfg;
  cfg.scheme = GetParam();
  cfg.factoryBad = {std::vector<uint32_t>{}, std::vector<uint32_t>{2}, std::vector<uint32_t>{}, {}};
  OpsRig rig(cfg);
  rig.SelectOnly(0, 0, 6);
  sim::NandFaults f;
  f.erase_fail.push_back({2, 0});
  rig.Dev(0).SetFaults(f);
  rig.Start();
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  std::vector<uint16_t> words(kPageWords, 0x3C3C);
  for (int d = 0; d < 4; ++d)
    for (uint32_t b : {0u, 1u, 3u, 4u, 5u, 6u, 4090u})
      rig.Dev(d).ProgramPageDirect(b, 0, words.data(), false);
  EXPECT_EQ(rig.Alg()->Erase(), withScheme ? 0 : 10);
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].op, AlgorithmTypes::ERASE);
  // Without a scheme the erase reaches DUT 1's factory bad block, which
  // fails it too; the failure ends the erase at block 2.
  EXPECT_EQ(rig.Reports()[0].dutMask, withScheme ? 0x01 : 0x03);
  EXPECT_EQ(rig.Reports()[0].address, 0x2000u);
  if (!withScheme) return;
  EXPECT_EQ(rig.Dev(1).EraseCount(2), 0u);
  for (int d = 0; d < 4; ++d) {
    for (uint32_t b : {0u, 1u, 3u, 4u, 5u})
      EXPECT_TRUE(rig.DevicePageErased(d, b, 0)) << "DUT " << d << " block " << b;
    EXPECT_TRUE(rig.Dev(d).PageStored(6, 0)) << "DUT " << d;
    EXPECT_TRUE(rig.Dev(d).PageStored(4090, 0)) << "DUT " << d;
    EXPECT_EQ(rig.Host().SocketStateGet(4 - d), 1) << "DUT " << d;
  }
  uint16_t mark[kPageWords];
  rig.Dev(1).ReadPageRaw(2, 0, mark);
  EXPECT_EQ(mark[1024], 0x0000);
}

INSTANTIATE_TEST_SUITE_P(Ops, EraseFullDevice, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                           return std::string(i.param ? "Skip" : "NoScheme");
                         });

}  // namespace
}  // namespace ops

namespace ops {
namespace {

// algFlags bit 0: erase goes block by block through the scheme's
// translation, so a skip layout erases each socket's good blocks and never
// its bad ones.
TEST(EraseUsingBBM, SkipLayoutErasesTranslatedBlocks) {
  RigConfig cfg;
  cfg.scheme = 1;
  cfg.factoryBad = {std::vector<uint32_t>{}, std::vector<uint32_t>{2}, std::vector<uint32_t>{}, {}};
  OpsRig rig(cfg);
  rig.SelectOnly(0, 0, 4);
  dev_parms.algFlags |= 0x1;
  rig.Start();
  std::vector<uint16_t> words(kPageWords, 0x3C3C);
  for (int d = 0; d < 4; ++d)
    for (uint32_t b : {0u, 1u, 3u, 4u, 5u}) rig.Dev(d).ProgramPageDirect(b, 0, words.data(), false);
  const int r = rig.Alg()->Erase();
  dev_parms.algFlags &= ~0x1u;
  ASSERT_EQ(r, 0);
  EXPECT_NE(plat::DebugPortText().find("StdNand::EraseUsingBBM()\n"), std::string::npos);
  for (int d = 0; d < 4; ++d)
    for (uint32_t l = 0; l < 4; ++l) EXPECT_TRUE(rig.DevicePageErased(d, rig.Phys(d, l), 0)) << "DUT " << d;
  EXPECT_EQ(rig.Dev(1).EraseCount(2), 0u);
  EXPECT_TRUE(rig.Dev(0).PageStored(5, 0));   // logical 4 is not selected
  EXPECT_FALSE(rig.Dev(1).PageStored(4, 0));  // DUT 1's logical 3
}

}  // namespace
}  // namespace ops
