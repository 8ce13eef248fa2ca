// FlashFX 3.0 variants: scheme 142 (map appended from the top, 6-byte
// sector code in the map pages) and scheme 141 (two boot partitions with
// padding before a FlashFX 3.0 file-system partition).
#include <gtest/gtest.h>

#include <string>

#include "ecc/PxaParity6.h"
#include "schemes/ftl/BBMgr_Datalight_v3_MVECC.h"
#include "schemes/ftl/BBMgr_TI_XL_FFX3.h"
#include "tests/schemes/ftl/Common.h"

namespace {

using namespace ftl1;
using harness::Pattern;
using harness::SchemeHarness;

constexpr uint32_t kFree = 0xFFFFFFFFu, kBad = 0x7FFFFFFEu, kMap = 0x7FFFFFFFu;
constexpr uint32_t B = 4096;

// The map page of a DUT and copy, in device byte order.
Bytes MapPage(SchemeHarness& h, uint32_t d, int dut, int copy) {
  return Unswap(PageOf(h, d + copy, 0)[dut], h.Geo().width == 16);
}

uint32_t Entry(const Bytes& page, uint32_t k) {
  return LE32(page, 32 + 4 * k);
}

V Entries(const Bytes& page, uint32_t n) {
  V v;
  for (uint32_t k = 0; k < n; ++k) v.push_back(Entry(page, k));
  return v;
}

struct MvCase {
  const char* name;
  V bad;
  V entries;       // the map's first entries
  uint32_t lower;  // lower map block
  uint32_t for10;  // physical block of logical 10
};

class MvMap : public ::testing::TestWithParam<MvCase> {};

TEST_P(MvMap, AppendsFromTheTop) {
  const MvCase& c = GetParam();
  SchemeHarness h;
  BadBlockMgr* s = h.Build(142);
  ASSERT_NE(s, nullptr);
  const uint32_t d = static_cast<BBMgrDatalight_v3MVECC*>(s)->m_data_blks;
  EXPECT_EQ(d, 4000u);
  EXPECT_FALSE(h.PowerUp({{{}, c.bad, {}, {}}}));
  EXPECT_EQ(Entries(MapPage(h, d, 1, 0), static_cast<uint32_t>(c.entries.size())), c.entries);
  EXPECT_EQ(Translate(s, d), (V{B - 2, c.lower, B - 2, B - 2}));
  EXPECT_EQ(Translate(s, d + 1)[1], c.lower + 1);
  EXPECT_EQ(Translate(s, 10), (V{10, c.for10, 10, 10}));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MvMap,
    ::testing::Values(MvCase{"TopBad", V{B - 1}, V{kBad, kMap, kMap, kFree}, B - 3, 10},
                      MvCase{"GoodTopGivenUp", V{10, B - 2},
                             V{kBad, kBad, kMap, kMap, 0x80000000u + 10, kFree}, B - 4, B - 5},
                      MvCase{"CandidatePassesABadBlock", V{10, B - 3},
                             V{kMap, kMap, kBad, 0x80000000u + 10, kFree}, B - 2, B - 4}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(MvEcc, SectorCodesInTheSpareOfBothCopies) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    SchemeHarness h(wide ? harness::Geometry() : Narrow());
    ASSERT_NE(h.Build(142), nullptr);
    EXPECT_FALSE(h.PowerUp({{V{10}, {}, {}, {}}}));
    for (int copy = 0; copy < 2; ++copy) {
      const Bytes p = MapPage(h, 4000, 0, copy);
      for (uint32_t s = 0; s < 4; ++s) {
        // In device order the sector's little-endian words give the code.
        uint8_t e[6];
        ECC_Monahans_6BYTE(p.data() + 512 * s, e, 1);
        EXPECT_EQ(Bytes(p.begin() + 2048 + 40 + 6 * s, p.begin() + 2048 + 46 + 6 * s), Bytes(e, e + 6)) << s;
      }
      for (uint32_t i = 2048; i < 2048 + 40; ++i) ASSERT_EQ(p[i], 0xFF) << i;
      EXPECT_EQ(Entry(p, 2), 0x80000000u + 10);
    }
  }
}

TEST(MvEcc, SmallPagesGetNoCodeBeyondTheirSpare) {
  harness::Geometry g;
  g.mainWords = 512;
  g.spareWords = 16;
  g.width = 8;
  SchemeHarness h(g);
  ASSERT_NE(h.Build(142), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  const Bytes p = MapPage(h, 4000, 0, 0);
  EXPECT_EQ(p.size(), 528u);
  EXPECT_EQ(Bytes(p.begin() + 512, p.end()), Bytes(16, 0xFF));
  EXPECT_EQ(LE16(p, 22), 512u);
}

TEST(MvEcc, ReplacementsBelowTheReserveFailTheDut) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(142);
  ASSERT_NE(s, nullptr);
  // Every second top block bad: each gives up a good block with it, so 94
  // bad blocks need more than the 96 reserved blocks.
  V bad;
  for (uint32_t i = 0; i < 46; ++i) bad.push_back(100 + i);
  for (uint32_t b = B - 2; bad.size() < 94; b -= 2) bad.push_back(b);
  std::sort(bad.begin(), bad.end());
  EXPECT_FALSE(h.PowerUp({{{}, {}, bad, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Replacement blocks run out of the reserved area on DUT3 \n"));
  for (uint32_t l = 100; l < 146; ++l) {
    const uint32_t p = Translate(s, l)[2];
    EXPECT_TRUE(p == kNone || p >= 4000) << l << " -> " << p;
  }
}

// ---- Scheme 141 ----------------------------------------------------------------

BBMgr_TI_XL_FFX3* Ti(SchemeHarness& h) {
  return static_cast<BBMgr_TI_XL_FFX3*>(h.Scheme());
}

TEST(TiFfx3, DefaultPartitionsAndHeader) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(141);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(h.LogHas("1st ptn, start at blk #0, total #52 blks\n"));
  EXPECT_TRUE(h.LogHas("2nd ptn, start at blk #53, total #56 blks\n"));
  EXPECT_TRUE(h.LogHas("FFX ptn, start at blk #165\n"));
  for (uint32_t b = 0; b < 170; ++b) {
    EXPECT_EQ(h.Host().SectorSelected(1, b), b < 52 || (b >= 53 && b < 109) || b >= 165) << b;
  }
  EXPECT_EQ(Ti(h)->m_rba_size, 80u);
  const uint32_t d = Ti(h)->m_data_blks;
  EXPECT_EQ(d, 4016u);
  // Bad blocks: 20 in image 1, 60 in image 2, 52 in image 1's padding
  // (DUT 1), 165 and 300 in the file system.
  EXPECT_FALSE(h.PowerUp({{V{20, 165, 300}, V{52, 60}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Translate(s, 19), (V{19, 19, 19, 19}));
  EXPECT_EQ(Translate(s, 20), (V{21, 20, 20, 20}));
  EXPECT_EQ(Translate(s, 51), (V{52, 51, 51, 51}));
  EXPECT_EQ(Translate(s, 60), (V{60, 61, 60, 60}));
  EXPECT_EQ(Translate(s, 108), (V{108, 109, 108, 108}));
  EXPECT_EQ(Translate(s, 165), (V{B - 3, 165, 165, 165}));
  EXPECT_EQ(Translate(s, 300), (V{B - 4, 300, 300, 300}));
  EXPECT_EQ(Translate(s, d), (V{B - 2, B - 2, B - 2, B - 2}));

  const Bytes p = MapPage(h, d, 0, 0);
  EXPECT_EQ(LE32(p, 8), 3839u);
  EXPECT_EQ(LE32(p, 16), 3839u);
  EXPECT_EQ(LE16(p, 12), 0x8000u);
  EXPECT_EQ(LE16(p, 20), 0x8000u);
  EXPECT_EQ(LE16(p, 26), 0x805Cu);
  EXPECT_EQ(LE16(p, 28), 0x805Cu);
  EXPECT_EQ(Entries(p, 5), (V{kMap, kMap, 0x80000000u, 0x80000087u, kFree}));
  EXPECT_EQ(Bytes(p.begin() + 2048, p.end()), Bytes(64, 0xFF));
  h.CheckLayout();
}

TEST(TiFfx3, PaddingExhaustedFailsTheDut) {
  SchemeHarness h;
  ASSERT_NE(h.Build(141), nullptr);
  V many2;
  for (uint32_t b = 60; b < 117; ++b) many2.push_back(b);  // 57 > 56 blocks of padding
  EXPECT_FALSE(h.PowerUp({{V{20, 30}, {}, many2, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x5);
  EXPECT_TRUE(
      h.LogHas("There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT4 \n"));
  EXPECT_TRUE(h.LogHas(
      "There are too many bad blocks in Image 2 on the device need:57 blocks of padding on DUT2 \n"));
}

TEST(TiFfx3, SettingsChecked) {
  struct Case {
    uint32_t s1, s2, fs, z1, z2;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {0, 53, 165, 52, 56, nullptr},
      {53, 53, 165, 52, 56, "Image 1 followed by 2 then File System"},
      {0, 200, 165, 52, 56, "Image 1 followed by 2 then File System"},
      {0, 53, 165, 54, 56, "Image code size exceeds its partition"},
      {0, 53, 165, 52, 113, "Image code size exceeds its partition"},
  };
  for (const Case& c : cases) {
    SchemeHarness h;
    h.Host().SettingSet("TI Parition: 1st Image Start Block", c.s1);
    h.Host().SettingSet("TI Partition: 2nd Image Start Block", c.s2);
    h.Host().SettingSet("TI Partition: FS Image Start Block", c.fs);
    h.Host().SettingSet("TI Partition: 1st Image Code Size (blocks)", c.z1);
    h.Host().SettingSet("TI Partition: 2nd Image Code Size (blocks)", c.z2);
    if (c.message == nullptr) {
      EXPECT_NE(h.Build(141), nullptr);
      continue;
    }
    const sim::HostRaise r = RaiseOf([&] { h.Build(141); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(TiFfx3, BadBlockBelowAMovedFirstImageFailsTheDut) {
  SchemeHarness h;
  h.Host().SettingSet("TI Parition: 1st Image Start Block", 4);
  h.Host().SettingSet("TI Partition: 1st Image Code Size (blocks)", 40);
  ASSERT_NE(h.Build(141), nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, V{2}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x2);
  h.CheckLayout(0x2);
}

class Ffx3Layout : public ::testing::TestWithParam<Pattern> {};

TEST_P(Ffx3Layout, KeepsTheLayoutInvariants) {
  for (uint32_t number : {141u, 142u}) {
    SchemeHarness h;
    h.ContextSet(std::string(harness::PatternName(GetParam())) + "/" + std::to_string(number));
    ASSERT_NE(h.Build(number), nullptr);
    h.PowerUp(harness::MakePattern(GetParam(), h.Geo(), number));
    h.CheckLayout(h.FailedDuts());
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, Ffx3Layout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const auto& i) { return std::string(harness::PatternName(i.param)); });

}  // namespace
