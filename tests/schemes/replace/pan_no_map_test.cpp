// Schemes 127 and 169: the boot area from the geometry table, its logical
// bad blocks replaced from the top of the area downward, and the two socket
// checks.
#include <gtest/gtest.h>

#include <string>

#include "tests/schemes/replace/Common.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using repl2::RaiseOf;
using repl2::Translate;
using repl2::V;

// 2048 main-area words of 8 bits, 64 pages per block: A = 512, R = 32.
harness::Geometry Pan(uint32_t mainWords = 2048, uint32_t pages = 64, unsigned char width = 8) {
  harness::Geometry g;
  g.devBlocks = 2048;
  g.imgBlocks = 2048;
  g.pagesPerBlk = pages;
  g.badMax = 40;
  g.mainWords = mainWords;
  g.spareWords = 64;
  g.width = width;
  return g;
}

// The parameter is the scheme number passed to Build, so each TEST_P body must hold for both
// schemes; where the two differ, the plain TEST at the end builds each by number.
class PanNoMap : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PanNoMap, BootAreaFromTheGeometryTable) {
  struct Case {
    uint32_t mainWords, pages, logical;
  };
  for (const Case& c : {Case{2048, 64, 480}, Case{512, 32, 992}, Case{4096, 64, 240}}) {
    SchemeHarness h(Pan(c.mainWords, c.pages));
    BadBlockMgr* s = h.Build(GetParam());
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(h.PowerUp({}));
    EXPECT_EQ(s->NumBlocksProgGet(), c.logical);
    EXPECT_EQ(s->NumBlocksReadGet(), c.logical);
    // V(4, b) is four copies of b, one per DUT; braces would make a two-element list instead.
    for (uint32_t b = 0; b < c.logical; ++b) ASSERT_EQ(Translate(s, b), V(4, b)) << b;
    EXPECT_TRUE(h.Host().SectorSelected(1, c.logical - 1));
    for (uint32_t b = c.logical; b < 2048; ++b) ASSERT_FALSE(h.Host().SectorSelected(1, b)) << b;
  }
}

TEST_P(PanNoMap, ReplacementsFromTheTopOfTheBootArea) {
  SchemeHarness h(Pan());
  BadBlockMgr* s = h.Build(GetParam());
  ASSERT_NE(s, nullptr);
  // Replacements run down from 511 and pass over bad candidates. DUT 0: 3 takes 511, 510 is bad,
  // so 4 takes 509. DUT 1: 3, 4 take 511, 510, then 509 is bad, so 5 takes 508. DUT 2's bad blocks
  // move nothing, as neither is the home of a logical block below 480.
  const BadBlocks bad = {{V{3, 4, 510}, V{3, 4, 5, 509}, V{511, 1000}, V{}}};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
  h.CheckImagePages(0, 4);
  EXPECT_EQ(Translate(s, 3), (V{511, 511, 3, 3}));
  EXPECT_EQ(Translate(s, 4), (V{509, 510, 4, 4}));
  EXPECT_EQ(Translate(s, 5), (V{5, 508, 5, 5}));
}

TEST_P(PanNoMap, ReserveExhaustedRaisesAfterTheSocketReport) {
  SchemeHarness h(Pan());
  BadBlockMgr* s = h.Build(GetParam());
  ASSERT_NE(s, nullptr);
  V many;
  // Blocks 1 to 33 all lie in the mapped part, one more than the 32 reserve blocks can replace.
  for (uint32_t b = 1; b <= 33; ++b) many.push_back(b);
  const sim::HostRaise r = RaiseOf([&] { h.PowerUp({{V{}, many, V{}, V{}}}); });
  EXPECT_EQ(r.code, 40u);
  EXPECT_EQ(r.message, "Too many bad blocks in Device");
  EXPECT_EQ(h.FailedDuts(), 0x2);
  EXPECT_EQ(h.LogLines("Too many bad blocks in ").size(), 1u);
}

TEST_P(PanNoMap, GeometryNotInTheTableRaises) {
  // The first geometry has the same 2048 main bytes per page as the default, but as 1024 words of
  // 16 bits, so a matching byte size is not enough.
  for (harness::Geometry g : {Pan(1024, 64, 16), Pan(2048, 32)}) {
    SchemeHarness h(g);
    const sim::HostRaise r = RaiseOf([&] { h.Build(GetParam()); });
    EXPECT_EQ(r.code, 40u);
    EXPECT_EQ(r.message, "Device with these parameters is not found in table");
  }
  harness::Geometry small = Pan();
  // 400 blocks cannot hold the 512-block boot area, although the page geometry itself is in the
  // table.
  small.devBlocks = small.imgBlocks = 400;
  SchemeHarness h(small);
  EXPECT_EQ(RaiseOf([&] { h.Build(GetParam()); }).code, 40u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, PanNoMap, ::testing::Values(127u, 169u));

TEST(PanNoMapChecks, SchemesCountDifferentBlocks) {
  V above;
  for (uint32_t b = 600; b < 633; ++b) above.push_back(b);  // 33 blocks, all above the boot area
  {
    SchemeHarness h(Pan());
    ASSERT_NE(h.Build(127), nullptr);
    EXPECT_FALSE(h.PowerUp({{above, V{}, V{}, V{}}}));
    EXPECT_EQ(h.FailedDuts(), 0x1);
    // Socket numbers in the log run against the DUT index: DUT 0 is SKT4 and DUT 3 is SKT1.
    EXPECT_TRUE(h.LogHas("Too many bad blocks in SKT4 (33 bad blks)"));
  }
  {
    SchemeHarness h(Pan());
    ASSERT_NE(h.Build(169), nullptr);
    EXPECT_FALSE(h.PowerUp({{above, V{}, V{}, V{}}}));
    EXPECT_EQ(h.FailedDuts(), 0);
  }
  {
    // The boot-area allowance comes from the setting when it is present.
    SchemeHarness h(Pan());
    // The limit is inclusive and ignores blocks above the area: DUT 2 has 7 and 8 inside and
    // passes, while DUT 3 has three inside and fails, giving mask 0x8.
    h.Host().SettingSet("# of Allowable Bad Blocks in Boot Area", 2);
    ASSERT_NE(h.Build(169), nullptr);
    EXPECT_FALSE(h.PowerUp({{V{}, V{}, V{7, 8, 900}, V{7, 8, 9}}}));
    EXPECT_EQ(h.FailedDuts(), 0x8);
    EXPECT_TRUE(h.LogHas("Too many bad blocks in Boot Storage Area of SKT1 (3 bad blks)"));
  }
  {
    SchemeHarness h(Pan());
    h.Host().FailPolicySet(sim::FailPolicy::Stop);
    ASSERT_NE(h.Build(127), nullptr);
    // The same bad blocks made PowerUp return false above; the Stop policy turns the socket
    // failure into a true result.
    EXPECT_TRUE(h.PowerUp({{above, V{}, V{}, V{}}}));
  }
}

}  // namespace
