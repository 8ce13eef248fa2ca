// Scheme 236: a boot area under the NR relocation table (scheme 108) and a
// FlashFX 4.1 area (scheme 210) behind it, both built through the registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/FlashAlg.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/soc/Common.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using soc1::Bytes;
using soc1::RaiseOf;
using soc1::Translate;
using soc1::V;

constexpr uint32_t kPage = 2112;

// M = 6, R = 5 on the 4096-block device of this build.
BadBlockMgr* Build(SchemeHarness& h) {
  h.Host().SettingSet("MON: Number of Reserved blocks", 5);
  return h.Build(236);
}

using soc1::PageAt;

TEST(MonahansFx41, AreasAndTheirSubSchemes) {
  SchemeHarness h;
  BadBlockMgr* s = Build(h);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(h.LogHas("Bad blocking scheme = Monahans BBM"));
  EXPECT_TRUE(h.LogHas("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
  EXPECT_TRUE(
      h.LogHas("Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 "
               "blocks for BB(at the end of the chip)\n"));
  // 6 boot blocks, 3990 FlashFX data blocks and its 2 map blocks.
  EXPECT_EQ(s->NumBlocksProgGet(), 3998u);
  EXPECT_TRUE(h.Host().SectorSelected(1, 3996));
  EXPECT_TRUE(h.Host().SectorSelected(1, 3997));
  for (int b : {0, 5}) EXPECT_EQ(s->QueryExpOnChipECCState(b), 0) << b;
  for (int b : {6, 3997}) EXPECT_EQ(s->QueryExpOnChipECCState(b), 15) << b;

  const BadBlocks bad = {{{}, V{100}, V{3, 4000}, {}}};
  EXPECT_FALSE(h.PowerUp(bad));
  h.CheckLayout();
  // DUT 1: the NR table holds (100, 4095); the FlashFX area replaces its
  // block 94 by its block 4082, below its map blocks 4083 and 4084.
  EXPECT_EQ(Translate(s, 100), (V{100, 4088, 100, 100}));
  EXPECT_EQ(Translate(s, 3), (V{3, 3, 4095, 3}));
  EXPECT_EQ(Translate(s, 3996)[0], 4089u);
  EXPECT_EQ(Translate(s, 3997)[0], 4090u);
  const Bytes table = soc1::PageOf(h, 0, 63).Of(1, 8);
  EXPECT_EQ(table, (Bytes{'R', 'N', 0, 1, 0, 100, 0x0F, 0xFF}));

  const sim::HostRaise r = RaiseOf([&] { Translate(s, 4091); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.line, 486);
  EXPECT_EQ(r.message, "BlockNumTranslate() blk over range!");
}

TEST(MonahansFx41, MapBlockPagesCarryTheirSpareMarks) {
  // The map page as scheme 210 builds it on its own window.
  harness::Geometry window;
  window.devBlocks = window.imgBlocks = 4085;
  SchemeHarness plain(window);
  ASSERT_NE(plain.Build(210), nullptr);
  EXPECT_FALSE(plain.PowerUp({{{}, V{94}, {}, {}}}));
  Bytes scratch;

  SchemeHarness h;
  ASSERT_NE(Build(h), nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, V{100}, {}, {}}}));
  for (uint32_t copy = 0; copy < 2; ++copy) {
    const soc1::PageOut mine = PageAt(h, 3996 + copy, 0, scratch);
    const soc1::PageOut theirs = PageAt(plain, 3990 + copy, 0, scratch);
    ASSERT_EQ(mine.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) {
      Bytes want = theirs.Of(d, kPage);
      const Bytes marks = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
      std::copy(marks.begin(), marks.end(), want.begin() + 2048);
      EXPECT_EQ(mine.Of(d, kPage), want) << copy << "/" << d;
    }
    // The map blocks' other pages are the image's.
    Bytes data;
    const soc1::PageOut other = PageAt(h, 3996 + copy, 1, data);
    EXPECT_EQ(other.Of(2, kPage), Bytes(data.begin() + kPage, data.begin() + 2 * kPage));
  }
  const sim::HostRaise r = RaiseOf([&] { PageAt(h, 3998, 0, scratch); });
  EXPECT_EQ(r.code, 40u);
  EXPECT_EQ(r.line, 398);
}

TEST(MonahansFx41, BadBlocksFailInTheSubSchemes) {
  SchemeHarness h;
  BadBlockMgr* s = Build(h);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, {}, V{10, 20, 30, 40, 50, 60}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Found too many bad blocks: 6, on DUT2, max allowed is 5 \n"));
  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_TRUE(h.PowerUp({{{}, {}, V{10, 20, 30, 40, 50, 60}, {}}}));
  h.Destroy();
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

TEST(MonahansFx41, SettingChecks) {
  harness::Geometry big;
  big.mainWords = 2048;
  big.spareWords = 32;
  SchemeHarness wide(big);
  wide.Host().SettingSet("MON: Number of Reserved blocks", 5);
  sim::HostRaise r = RaiseOf([&] { wide.Build(236); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.line, 185);
  EXPECT_EQ(r.file, "BBMgr_Monahans_FX41_MIX");
  EXPECT_EQ(r.message, "Only 2048 page devices supportted by this BBM now");

  // The boot area's scheme asks for its reserve itself.
  SchemeHarness h;
  r = RaiseOf([&] { h.Build(236); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.file, "BBMgr_Monahans");
  EXPECT_EQ(r.message, "Missed Special Feature 'MON: Number of Reserved blocks'");
}

}  // namespace
