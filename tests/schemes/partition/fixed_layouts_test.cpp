// The fixed and packed layouts: 93 (three partitions with reserves), 203
// (four image blocks in blocks 0-7, then a file-system partition) and 213
// (partitions whose data are packed in the image).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/partition/Common.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using extb::CountIn;
using extb::kNone;
using extb::RaiseOf;
using extb::Translate;
using harness::BadBlocks;
using harness::Pattern;
using harness::SchemeHarness;
using V = std::vector<uint32_t>;

// Tokens partition [100, 300) with a reserve of 20, boot code [0, 100) with
// a reserve of 10.
void SetPalm(sim::SimHost& host, uint32_t bootMax = 10, uint32_t tokMax = 20, uint32_t tokStart = 100,
             uint32_t osStart = 300) {
  host.SettingSet("PMP: BootCode Parition MaxBB", bootMax);
  host.SettingSet("PMP: Tokens Parition MaxBB", tokMax);
  host.SettingSet("PMP: Tokens Parition Physical Block starts", tokStart);
  host.SettingSet("PMP: OS Image Parition Physical Block starts", osStart);
}

// Block size of the harness device in main-area bytes.
uint32_t BlockMainBytes(const SchemeHarness& h) {
  return h.Geo().mainWords * (h.Geo().width / 8u) * h.Geo().pagesPerBlk;
}

// Partition 0 at block 10 with 1000 data blocks, partition 1 unused,
// partition 2 at block 2000 with 1500 data blocks.
void SetMtk(SchemeHarness& h) {
  const uint32_t bb = BlockMainBytes(h);
  h.Host().SettingSet("Partition 0 Physical Start", 10 * bb);
  h.Host().SettingSet("Partition 0 Data Size", 1000 * bb);
  h.Host().SettingSet("Partition 1 Data Size", 7 * bb);
  h.Host().SettingSet("Partition 2 Physical Start", 2000 * bb);
  h.Host().SettingSet("Partition 2 Data Size", 1500 * bb);
}

// ---- Layout invariants over every bad-block pattern --------------------------

struct LayoutParam {
  uint32_t scheme;
  Pattern pattern;
};

class FixedLayouts : public ::testing::TestWithParam<LayoutParam> {};

// A Palm DUT whose OS image partition holds more bad blocks than its spare
// (the limit less both reserves) cannot place its last image blocks: the
// translation raises 40 for it, failed or switched off as it may be.
bool PalmOsOverflows(const SchemeHarness& h) {
  for (int d = 0; d < 4; ++d) {
    const V& bad = h.Bad()[d];
    const uint32_t listed = bad.size() > h.Geo().badMax ? h.Geo().badMax : static_cast<uint32_t>(bad.size());
    if (CountIn(V(bad.begin(), bad.begin() + listed), 300, h.Geo().devBlocks) > h.Geo().badMax - 30)
      return true;
  }
  return false;
}

TEST_P(FixedLayouts, KeepTheLayoutInvariants) {
  const LayoutParam p = GetParam();
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SchemeHarness h;
    h.ContextSet(std::to_string(p.scheme) + "/" + harness::PatternName(p.pattern) + "/" +
                 std::to_string(seed));
    SetPalm(h.Host());
    SetMtk(h);
    ASSERT_NE(h.Build(p.scheme), nullptr);
    h.PowerUp(harness::MakePattern(p.pattern, h.Geo(), seed));
    const uint8_t failing = h.FailedDuts();
    if (p.scheme == 93 && PalmOsOverflows(h)) {
      EXPECT_EQ(RaiseOf([&] { h.CheckLayout(failing); }).code, 40u) << h.Context();
      continue;
    }
    h.CheckLayout(failing);
    if (p.pattern == Pattern::None) h.CheckImagePages(0, h.Geo().imageBlocks);
  }
}

std::vector<LayoutParam> LayoutParams() {
  std::vector<LayoutParam> out;
  for (uint32_t s : {93u, 203u, 213u}) {
    for (Pattern p : harness::AllPatterns()) out.push_back({s, p});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(SchemesByPattern, FixedLayouts, ::testing::ValuesIn(LayoutParams()),
                         [](const ::testing::TestParamInfo<LayoutParam>& i) {
                           return "S" + std::to_string(i.param.scheme) + "_" +
                                  harness::PatternName(i.param.pattern);
                         });

// ---- 93: reserves, translation, power-up check ----------------------------------

TEST(Palm, ReservesAreDeselectedAndGoToTheHighestBlockGoodEverywhere) {
  SchemeHarness h;
  SetPalm(h.Host());
  BadBlockMgr* s = h.Build(93);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{{5}, {}, {4095}, {4094, 4093}}}));
  for (uint32_t b = 0; b < 400; ++b) {
    const bool reserve = (b >= 90 && b < 100) || (b >= 280 && b < 300);
    EXPECT_EQ(h.Host().SectorSelected(1, b), !reserve) << b;
    if (reserve) {
      EXPECT_EQ(Translate(s, b), (V{4092, 4092, 4092, 4092})) << b;
    }
  }
  // DUT 0's bad block 5 pushes the boot code up by one; each partition skips
  // from its own start.
  EXPECT_EQ(Translate(s, 89), (V{90, 89, 89, 89}));
  EXPECT_EQ(Translate(s, 4), (V{4, 4, 4, 4}));
  EXPECT_EQ(Translate(s, 100), (V{100, 100, 100, 100}));
  EXPECT_EQ(Translate(s, 300), (V{300, 300, 300, 300}));
  EXPECT_EQ(s->NumBlocksProgGet(), 4096u - 80u + 30u);
  EXPECT_EQ(s->NumBlocksReadGet(), 4096u - 80u + 30u);
  EXPECT_NE(plat::DebugPortText().find("BCPMAXBB=#10, TPMAXBB=#20,TPBS=#100,OPBS=#300\n"), std::string::npos);
}

TEST(Palm, ImageBlocksLimitTheBlockCount) {
  harness::Geometry g;
  g.imgBlocks = 500;
  SchemeHarness h(g);
  SetPalm(h.Host());
  ASSERT_NE(h.Build(93), nullptr);
  EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 500u);
}

TEST(Palm, ReserveWithNoBlockGoodEverywhereAboveTheImageRaises) {
  SchemeHarness h;
  SetPalm(h.Host());
  BadBlockMgr* s = h.Build(93);
  ASSERT_NE(s, nullptr);
  // Blocks 4046..4095 (the 50 above the logical blocks) bad on some DUT.
  BadBlocks bad;
  for (uint32_t b = 4046; b < 4096; ++b) bad[b % 2 == 0 ? 1 : 3].push_back(b);
  h.PowerUp(bad);
  const sim::HostRaise r = RaiseOf([&] { Translate(s, 95); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "Too many BadBlocks ERROR: Please use another chip to load!");
}

TEST(Palm, SkipPastTheDeviceRaises40OnAnyDut) {
  SchemeHarness h;
  SetPalm(h.Host());
  BadBlockMgr* s = h.Build(93);
  ASSERT_NE(s, nullptr);
  h.ActiveMaskSet(0x1);
  BadBlocks bad;
  for (uint32_t b = 4000; b < 4060; ++b) bad[3].push_back(b);  // 60 in the OS partition, spare 50
  h.PowerUp(bad);
  EXPECT_EQ(RaiseOf([&] { Translate(s, 4045); }).code, 40u);
}

struct PalmCheck {
  const char* name;
  BadBlocks bad;
  std::vector<std::string> lines;
  uint8_t failing;
};

TEST(Palm, PowerUpFailsDutsShortInBootCodeOrTokens) {
  const PalmCheck cases[] = {
      {"WithinReserves", {{V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, V{100, 120}, {}, {}}}, {}, 0},
      {"BootCode",
       {{{}, V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {}}},
       {"There are too many bad blocks#11 in bootcode partition on DUT1 \n"},
       0x2},
      // A bad tokens start block counts for the tokens partition; DUT 3 fails
      // the boot code first and its tokens count is not looked at.
      {"TokensStartCountsForTokens",
       {{{},
         {},
         V{99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
           110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120},
         V{1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  100, 101, 102, 103, 104,
           105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120}}},
       {"There are too many bad blocks#21 in tokens partition on DUT2 \n",
        "There are too many bad blocks#11 in bootcode partition on DUT3 \n"},
       0xC},
      // The OS image partition is only held to the overall limit.
      {"OsImageUnchecked",
       {{V{300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311}, {}, {}, {}}},
       {},
       0},
  };
  for (const PalmCheck& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h;
    SetPalm(h.Host());
    ASSERT_NE(h.Build(93), nullptr);
    EXPECT_FALSE(h.PowerUp(c.bad));
    EXPECT_EQ(h.FailedDuts(), c.failing);
    EXPECT_EQ(h.LogLines("There are too many"), c.lines);
  }
}

TEST(Palm, StopAnswerEndsThePowerUpAfterCheckingEveryDut) {
  SchemeHarness h;
  SetPalm(h.Host(), 0, 0);
  ASSERT_NE(h.Build(93), nullptr);
  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_TRUE(h.PowerUp({{V{5}, {}, {}, V{150}}}));
  EXPECT_EQ(h.LogLines("There are too many").size(), 2u);
}

struct PalmError {
  const char* name;
  const char* missing;  // setting left out, or null
  uint32_t bootMax, tokMax, tokStart, osStart;
  const char* message;
};

TEST(Palm, SettingsErrors) {
  const PalmError cases[] = {
      {"NoBootMax", "PMP: BootCode Parition MaxBB", 10, 20, 100, 300,
       "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
      {"NoTokMax", "PMP: Tokens Parition MaxBB", 10, 20, 100, 300,
       "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
      {"NoTokStart", "PMP: Tokens Parition Physical Block starts", 10, 20, 100, 300,
       "Missed PMP: Tokens Parition Physical Block starts'"},
      {"NoOsStart", "PMP: OS Image Parition Physical Block starts", 10, 20, 100, 300,
       "Missed PMP: OS Image Parition Physical Block starts'"},
      {"BootReserveAboveTokensStart", nullptr, 101, 20, 100, 300,
       "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
      {"TokensReserveFillsTokens", nullptr, 10, 200, 100, 300,
       "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
      // An OS start below the tokens start leaves no tokens partition; the
      // 32-bit difference would have let it pass.
      {"OsStartBelowTokens", nullptr, 10, 20, 300, 100,
       "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
  };
  for (const PalmError& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h;
    SetPalm(h.Host(), c.bootMax, c.tokMax, c.tokStart, c.osStart);
    if (c.missing != nullptr) h.Host().SettingRemove(c.missing);
    const sim::HostRaise r = RaiseOf([&] { h.Build(93); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, c.message);
  }
}

// ---- 203: the fixed two-partition maps ----------------------------------------

TEST(Phoenix, BootImageOnTheFirstGoodBlocksOfZeroToSeven) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(203);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, V{1}, V{1, 2, 3, 9}, {}}}));
  const uint32_t expect[][4] = {
      {0, 0, 0, 0}, {1, 2, 4, 1}, {2, 3, 5, 2}, {3, 4, 6, 3}, {8, 8, 8, 8}, {9, 9, 10, 9}, {10, 10, 11, 10},
  };
  for (uint32_t l = 0; l < 7; ++l) EXPECT_EQ(Translate(s, l), V(expect[l], expect[l] + 4)) << l;
  // The file-system length defaults to the device less the limit and the
  // eight boot blocks: image blocks 0 .. 4011 are programmed.
  const uint32_t len = 4096 - 80 - 8;
  EXPECT_TRUE(h.Host().SectorSelected(1, len + 3));
  EXPECT_FALSE(h.Host().SectorSelected(1, len + 4));
  EXPECT_FALSE(h.Host().SectorSelected(1, 4095));
  EXPECT_EQ(s->NumBlocksProgGet(), 4096u);
  // Entries pushed past the device are unmapped, never beyond it.
  EXPECT_EQ(Translate(s, 4095), (V{kNone, kNone, kNone, kNone}));
  EXPECT_TRUE(
      h.LogHas("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
               "function under "
               "16bit mode.\n"));
  EXPECT_NE(plat::DebugPortText().find("*******StdNand was built at "), std::string::npos);
}

struct PhoenixCase {
  const char* name;
  uint32_t len;  // file-system length
  uint32_t bad;  // bad blocks from block 100 on DUT 0
  bool fails;
};

TEST(Phoenix, FileSystemAllowanceIsItsSpareBelowTwentyElseTheLimit) {
  const PhoenixCase cases[] = {
      {"Spare22AllowsLimit", 4096 - 30, 22, false},
      // The limit allows 25, but three image blocks would find no block.
      {"Spare22LosesBlocks", 4096 - 30, 25, true},
      {"Spare19AllowsNineteen", 4096 - 27, 19, false},
      {"Spare19TwentyBad", 4096 - 27, 20, true},
  };
  for (const PhoenixCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h;
    h.Host().SettingSet("Phoenix FileSystem Partition Length", c.len);
    ASSERT_NE(h.Build(203), nullptr);
    BadBlocks bad;
    for (uint32_t i = 0; i < c.bad; ++i) bad[0].push_back(100 + i);
    h.PowerUp(bad);
    EXPECT_EQ(h.FailedDuts(), c.fails ? 0x1 : 0x0);
    EXPECT_EQ(h.LogHas("Not enough blocks in partition 1 on skt 4 \n"), c.fails);
  }
}

TEST(Phoenix, BootShortOfBlocksIsReportedAndLeftUnmapped) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(203);
  ASSERT_NE(s, nullptr);
  h.PowerUp({{{}, {}, V{1, 2, 3, 4, 5}, {}}});
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Not enough blocks in partition 0 on skt 2 \n"));
  // Image block 3 would land on block 8, image block 4's.
  EXPECT_EQ(Translate(s, 2), (V{2, 2, 7, 2}));
  EXPECT_EQ(Translate(s, 3), (V{3, 3, kNone, 3}));
  EXPECT_EQ(Translate(s, 4), (V{8, 8, 8, 8}));
}

// ---- 213: packed partitions -----------------------------------------------------

TEST(MtkMtd, PackedDataFindTheirPartitions) {
  SchemeHarness h;
  const uint32_t bb = BlockMainBytes(h);
  h.Host().SettingSet("Partition 0 Physical Start", 0);
  h.Host().SettingSet("Partition 0 Data Size", 3 * bb);
  h.Host().SettingSet("Partition 2 Physical Start", 100 * bb + 5);
  h.Host().SettingSet("Partition 2 Data Size", 5 * bb + bb / 2);  // one and a half blocks count as one
  BadBlockMgr* s = h.Build(213);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, V{1}, V{50, 101}, {}}}));
  EXPECT_EQ(h.LogLines("Partition #"),
            (std::vector<std::string>{"Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#3\n",
                                      "Partition #2: PhyStartBlock#100, DataStartBlock#3, DataBlocks#5\n"}));
  EXPECT_TRUE(h.LogHas("Please note data blocks should be continuously allocated, NO padding data!!!!\n"));
  EXPECT_TRUE(h.LogHas("Please note FW >= 5.35.00 required!!!!\n"));
  for (uint32_t b = 0; b < 4096; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 8) << b;
  // Bad blocks anywhere below move the block: skipped from block 0.
  EXPECT_EQ(Translate(s, 0), (V{0, 0, 0, 0}));
  EXPECT_EQ(Translate(s, 1), (V{1, 2, 1, 1}));
  EXPECT_EQ(Translate(s, 3), (V{100, 101, 102, 100}));
  EXPECT_EQ(Translate(s, 7), (V{104, 105, 106, 104}));
  plat::DebugPortClear();
  EXPECT_EQ(RaiseOf([&] { Translate(s, 8); }).code, 40u);
  EXPECT_NE(plat::DebugPortText().find("blk = #8, doesn't belongs to any partition!\n"), std::string::npos);
}

TEST(MtkMtd, PastTheDeviceRaisesOnInactiveDutsToo) {
  SchemeHarness h;
  const uint32_t bb = BlockMainBytes(h);
  h.Host().SettingSet("Partition 0 Physical Start", 4090 * bb);
  h.Host().SettingSet("Partition 0 Data Size", 6 * bb);
  BadBlockMgr* s = h.Build(213);
  ASSERT_NE(s, nullptr);
  h.PowerUp({{{}, {}, {}, V{10}}});
  h.ActiveMaskSet(0x7);
  EXPECT_EQ(Translate(s, 4), (V{4094, 4094, 4094, 4095}));
  plat::DebugPortClear();
  EXPECT_EQ(RaiseOf([&] { Translate(s, 5); }).code, 40u);
  EXPECT_NE(plat::DebugPortText().find(
                "blk = #5, dut = #3, translated_block_nums#4096 OVER RANGE as >= #4096 blcks\n"),
            std::string::npos);
}

// ---- Destruction -----------------------------------------------------------------

TEST(FixedLayouts, DestructorsPrintTheirLinesAndReturnEverything) {
  const std::pair<uint32_t, const char*> cases[] = {
      {93, "BBMgr_PalmMP: dtor\nBadBlockMgr: dtor\n"},
      {203, "BBMgr_PhoenixSkipType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
      {213, "BBMgr_MTK_MTD_MP: dtor\nBadBlockMgr: dtor\n"},
  };
  const char* const ctor[] = {"BBMgr_PalmMP: contruct\n", "BBMgr_PhoenixSkipType: construct\n",
                              "BBMgr_MTK_MTD_MP: ctor\n"};
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    SchemeHarness h;
    SetPalm(h.Host());
    plat::DebugPortClear();
    ASSERT_NE(h.Build(c.first), nullptr);
    EXPECT_NE(plat::DebugPortText().find(ctor[i++]), std::string::npos);
    h.PowerUp({});
    plat::DebugPortClear();
    h.Destroy();
    EXPECT_EQ(plat::DebugPortText().rfind(c.second, 0), 0u) << plat::DebugPortText();
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
    EXPECT_EQ(pPSCurPtrNum, 0);
  }
}

}  // namespace
