// Schemes 95 and 112: six special blocks, the partition and EPIA pages,
// block maps of up to four sectors and the version 2.2 page placements.
#include <gtest/gtest.h>

#include <string>

#include "platform/DebugPort.h"
#include "schemes/gbbm/BBMgr_GBBM22_SMDImageFormat.h"
#include "tests/schemes/gbbm/Common.h"

namespace {

using namespace gbbmtest;

void Parts(SchemeHarness& h, uint32_t n) {
  h.Host().SettingSet("NumOfPartEntry", n);
  for (uint32_t k = 1; k <= n; ++k) {
    const std::string p = "Partition " + std::to_string(k) + " ";
    h.Host().SettingSet(p + "ID", 0x100 + k);
    h.Host().SettingSet(p + "Attribute", 0x200 + k);
    h.Host().SettingSet(p + "Start", 0x300 + k);
    h.Host().SettingSet(p + "Length", 0x400 + k);
  }
}

SchemeHarness& Ready(SchemeHarness& h, uint32_t number, uint32_t rbaStart, uint32_t rbaCount,
                     uint32_t unlocked, uint32_t parts = 2) {
  AreasSet(h, rbaStart, rbaCount, 0, unlocked);
  Parts(h, parts);
  h.Host().SettingSet("EPIAID", 0x11223344);
  h.Host().SettingSet("EPIASize", 0x1000);
  h.Host().SettingSetText("EPIAInf1", "first half");
  h.Host().SettingSetText("EPIAInf2", std::string(300, 'x'));
  EXPECT_NE(h.Build(number), nullptr);
  return h;
}

BBMgr_GBBM22_SMDImageFormat* S(SchemeHarness& h) {
  return static_cast<BBMgr_GBBM22_SMDImageFormat*>(h.Scheme());
}

Bytes Partition(uint32_t n) {
  Bytes b = Cat({Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'}, Le32(0x00011000), Le32(n)});
  for (uint32_t k = 1; k <= n; ++k)
    b = Cat({b, Le32(0x100 + k), Le32(0x200 + k), Le32(0x300 + k), Le32(0x400 + k)});
  return b;
}

const Bytes kLargeSpare = Cat({Ff(5), Bytes{0xFE}, Ff(10)});

// A large-page quarter carrying the inverted code of its sector.
Bytes EccQuarter(const Bytes& page, uint32_t k, const Bytes& pattern = kLargeSpare) {
  Bytes q = pattern;
  const Bytes e = Ecc3(page.data() + 512 * k, true);
  std::copy(e.begin(), e.end(), q.begin() + 8);
  return q;
}

TEST(Gbbm22, SpecialBlocksAndSmallPagesOfTheWorkedExample) {
  SchemeHarness h(Geo(4096, 512, 16, 8, 32, 1));
  Ready(h, 95, 4000, 96, 512);
  BadBlockMgr* s = h.Scheme();
  EXPECT_EQ(s->NumBlocksProgGet(), 4006u);
  EXPECT_EQ(s->NumBlocksReadGet(), 4000u);
  EXPECT_EQ(s->m_blk_bad_max, 90u);
  ASSERT_FALSE(h.PowerUp({V{5, 700}, V{}, V{}, V{}}));
  const uint32_t want[6] = {4000, 4001, 4002, 4003, 4095, 4094};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(Translate(s, 4000 + k), V(4, want[k])) << k;
  EXPECT_EQ(RaiseOf([&] { Translate(s, 4006); }).code, 40u);
  EXPECT_EQ(Translate(s, 5), (V{4093, 5, 5, 5}));
  EXPECT_EQ(Translate(s, 700), (V{4004, 700, 700, 700}));

  ImagePageInfo info = h.Slice(0, 1);
  const Bytes upcb = PageOf(h, 4002, 1, info).bytes[0];
  EXPECT_EQ(upcb, Cat({PcbHead("ULOCKPCH", 4003), Ff(492), Le24(4000 * 32), Bytes{0xFE, 0xFF, 0xFF},
                       Ecc3(upcb.data(), false), Bytes{0, 0}, Ff(5)}));
  const Bytes lpcb = PageOf(h, 4004, 0, info).bytes[0];
  EXPECT_EQ(Slice(lpcb, 0, 20), PcbHead("LOCKPCHD", 4094));
  EXPECT_EQ(Slice(lpcb, 512, 3), Le24(4095 * 32));
  EXPECT_EQ(PageOf(h, 4004, 3, info).bytes[0], Cat({Partition(2), Ff(512 - 48 + 16)}));
  const Bytes umap = PageOf(h, 4002, 4, info).bytes[0];
  EXPECT_EQ(Slice(umap, 0, 512), Cat({MapBytes({{700, 4}}), Ff(504)}));
  EXPECT_EQ(Slice(umap, 512, 3), Le24(4000 * 32 + 2));
  const Bytes lmap = PageOf(h, 4004, 31, info).bytes[0];
  EXPECT_EQ(lmap, Cat({MapBytes({{5, 93}}), Ff(504), Bytes{0xFE, 0xFF, 0xFF}, Ecc3(lmap.data(), false),
                       Bytes{0, 0}, Ff(8)}));
  // The second UPCB page is built, but a small page never carries it.
  EXPECT_EQ(Bytes(S(h)->m_UPCB2_page_p[0], S(h)->m_UPCB2_page_p[0] + 20), PcbHead("ULOCKPCH", 4002));
  for (uint32_t k : {0u, 1u, 3u, 5u}) {
    for (uint32_t pg : {0u, 2u, 4u}) {
      const Got g = PageOf(h, 4000 + k, pg, info);
      EXPECT_EQ(g.mode, k < 2 ? BadBlockMgr::DATA_MODE_COMMON : BadBlockMgr::DATA_MODE_PER_DUT);
      EXPECT_EQ(g.bytes[2], Ff(528)) << k << " " << pg;
    }
  }
  EXPECT_EQ(PageOf(h, 4002, 2, info).bytes[1], Ff(528));
  for (uint32_t b = 4000; b < 4006; ++b)
    EXPECT_TRUE(h.Host().SectorSelected(1, b) && h.Host().SectorSelected(0, b));
}

TEST(Gbbm22, PartitionEntriesFromTheNumberedSettings) {
  for (uint32_t n : {0u, 31u}) {
    SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
    Ready(h, 95, 200, 56, 100, n);
    ASSERT_FALSE(h.PowerUp({}));
    ImagePageInfo info = h.Slice(0, 1);
    const Bytes p = PageOf(h, 204, 2, info).bytes[3];
    EXPECT_EQ(Slice(p, 0, 512), Cat({Partition(n), Ff(n == 0 ? 496 : 0)}));
    EXPECT_EQ(Slice(p, 512, 16), Ff(16));
  }
  {
    SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
    Parts(h, 31);
    h.Host().SettingRemove("Partition 17 Start");
    EXPECT_EQ(RaiseOf([&] { h.Build(95); }).message, "Missing parameter: Partition 17 Start");
  }
  {
    SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
    Parts(h, 32);
    EXPECT_EQ(RaiseOf([&] { h.Build(95); }).code, 553u);
  }
}

// 16-bit pages of 1024 words: the map's two sectors in page 1 and the
// sectors' codes in the quarters; 254 listed blocks fit, 255 do not.
TEST(Gbbm22, LargePagesHoldTwoMapSectors) {
  SchemeHarness h(Geo(1024, 1024, 32, 16, 4, 1));
  h.Host().JobParamSet(8, 1);
  Ready(h, 95, 700, 324, 350);
  V bad;
  for (uint32_t b = 1; b <= 254; ++b) bad.push_back(b);
  ASSERT_FALSE(h.PowerUp({bad, V{}, V{}, V{}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  ImagePageInfo info = h.Slice(0, 1);
  const Bytes p0 = PageOf(h, 702, 0, info).bytes[0];
  const Bytes u = Cat({PcbHead("ULOCKPCH", 703), Ff(492)});
  EXPECT_EQ(p0, Cat({u, u, Ff(1024), EccQuarter(p0, 0), EccQuarter(p0, 1), Ff(32)}));
  std::vector<std::pair<uint32_t, uint32_t>> s0, s1;
  for (uint32_t b = 1; b <= 254; ++b) (b <= 127 ? s0 : s1).push_back({b, 1021 - b + 1 - 700});
  const Bytes m0 = Cat({MapBytes(s0), Ff(0)});
  const Bytes m1 = Cat({MapBytes(s1), Ff(0)});
  const Bytes p1 = PageOf(h, 704, 1, info).bytes[0];
  EXPECT_EQ(Slice(p1, 0, 2048), Cat({m0, m0, m1, m1}));
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Slice(p1, 2048 + 16 * k, 16), EccQuarter(p1, k)) << k;
  const Bytes l = PageOf(h, 704, 0, info).bytes[0];
  EXPECT_EQ(Slice(l, 0, 20), PcbHead("LOCKPCHD", 1022));
  EXPECT_EQ(Slice(l, 1024, 512), Slice(Cat({Partition(2), Ff(512)}), 0, 512));
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Slice(l, 2048 + 16 * k, 16), EccQuarter(l, k)) << k;
  for (uint32_t k : {0u, 1u, 3u, 5u}) EXPECT_EQ(PageOf(h, 700 + k, 0, info).bytes[1], Ff(2112));

  bad.push_back(255);
  h.Host().ClearRecords();
  ASSERT_FALSE(h.PowerUp({bad, V{}, V{}, V{}}));
  EXPECT_EQ(h.FailedDuts(), 0x1);
  EXPECT_TRUE(h.LogHas("Map table is too small for 255 blocks on DUT1 \n"));
}

TEST(Gbbm22, EpiaPageOn2048WordPages) {
  SchemeHarness h(Geo(256, 2048, 64, 8, 4, 1));
  Ready(h, 95, 200, 56, 100);
  ASSERT_FALSE(h.PowerUp({V{}, V{201}, V{}, V{}}));
  ImagePageInfo info = h.Slice(0, 1);
  const Bytes epia = Cat({Le32(0x11223344), Le32(0x1000),
                          Bytes{'f', 'i', 'r', 's', 't', ' ', 'h', 'a', 'l', 'f'}, Ff(242), Bytes(252, 'x')});
  for (uint32_t k : {2u, 3u}) {
    const Bytes p = PageOf(h, 200 + k, 0, info).bytes[1];
    const Bytes u = Cat({PcbHead("ULOCKPCH", k == 2 ? 204 : 203), Ff(492)});
    EXPECT_EQ(Slice(p, 0, 2048), Cat({u, u, epia, epia})) << k;
    for (uint32_t q = 0; q < 4; ++q) EXPECT_EQ(Slice(p, 2048 + 16 * q, 16), EccQuarter(p, q)) << k << q;
    const Bytes m = PageOf(h, 200 + k, 1, info).bytes[1];
    EXPECT_EQ(Slice(m, 0, 8), Cat({MapBytes({}), Ff(4)}));
  }
  EXPECT_EQ(PageOf(h, 205, 0, info).bytes[0], Ff(2112));
}

TEST(Gbbm22, SmallPagesOnA16BitBus) {
  SchemeHarness h(Geo(256, 512, 16, 16, 8, 1));
  Ready(h, 95, 200, 56, 100);
  ASSERT_FALSE(h.PowerUp({V{3}, V{}, V{}, V{}}));
  ImagePageInfo info = h.Slice(0, 1);
  const Bytes spare = Swapped(Cat({Ff(5), Bytes{0xFE}, Ff(15), Bytes{0xFE}, Ff(10)}));
  const Bytes u = Swapped(Cat({PcbHead("ULOCKPCH", 203), Ff(492)}));
  EXPECT_EQ(PageOf(h, 202, 0, info).bytes[0], Cat({u, u, spare}));
  const Bytes m = Swapped(Cat({MapBytes({{3, 53}}), Ff(504)}));
  EXPECT_EQ(PageOf(h, 204, 3, info).bytes[0], Cat({m, m, spare}));
  EXPECT_EQ(PageOf(h, 204, 4, info).bytes[0], Ff(1056));
  const Bytes part = PageOf(h, 204, 1, info).bytes[0];
  EXPECT_EQ(Slice(part, 0, 512), Slice(part, 512, 512));
}

TEST(Gbbm22, SmallMapSectorFullFailsTheDut) {
  // 128 blocks of one partition do not fit the one map sector of a small page.
  SchemeHarness h(Geo(512, 512, 16, 8, 4, 1));
  Ready(h, 95, 300, 212, 200);
  V bad;
  for (uint32_t b = 1; b <= 128; ++b) bad.push_back(b);
  ASSERT_FALSE(h.PowerUp({V{}, bad, V{}, V{}}));
  EXPECT_EQ(h.FailedDuts(), 0x2);
  EXPECT_TRUE(h.LogHas("Map table is too small for 128 blocks on DUT2 \n"));
}

TEST(Gbbm22, SelectionWorkSpaceAndLayout) {
  {
    harness::Geometry g = Geo(256, 512, 16, 8, 8, 1);
    SchemeHarness h(g);
    h.Host().SectorSelectAll(1, false);
    h.Host().SectorSelectAll(0, false);
    h.Host().SettingSet("UBA area: Start block", 0);
    AreasSet(h, 200, 56, 10, 100);
    Parts(h, 0);
    h.Host().SettingSet("EPIAID", 0);
    h.Host().SettingSet("EPIASize", 0);
    ASSERT_NE(h.Build(95), nullptr);
    // The special blocks by their logical numbers, after 190 image blocks.
    for (uint32_t b = 185; b < 200; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b >= 190 && b < 196) << b;
  }
  {
    SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
    h.Host().WorkSpaceSizeSet(28 * 528 - 1);
    AreasSet(h, 200, 56, 0, 100);
    Parts(h, 0);
    EXPECT_EQ(RaiseOf([&] { h.Build(95); }).code, 545u);
  }
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SchemeHarness h;
    Ready(h, 95, 4000, 96, 1000);
    ASSERT_FALSE(h.PowerUp(harness::MakePattern(harness::Pattern::AtMax, h.Geo(), seed)));
    EXPECT_EQ(h.FailedDuts(), 0);
    h.CheckLayout();
  }
}

TEST(Gbbm22Amax, PagesRebuiltAtTheStartOfEachPass) {
  SchemeHarness h(Geo(256, 1024, 32, 16, 4, 256));
  Ready(h, 112, 200, 56, 100);
  ASSERT_FALSE(h.PowerUp({V{7, 150}, V{}, V{}, V{}}));
  ImagePageInfo info = h.Slice(0, 256);
  const Bytes upcb = PageOf(h, 202, 0, info).bytes[0];
  const Bytes map = PageOf(h, 202, 1, info).bytes[0];
  auto lines = [] {
    const std::string t = plat::DebugPortText();
    size_t n = 0;
    for (size_t at = t.find(" m_first_UPCB_blk[0] = 202"); at != std::string::npos;
         at = t.find(" m_first_UPCB_blk[0] = 202", at + 1)) {
      ++n;
    }
    return n;
  };
  const size_t before = lines();
  for (int pass = 0; pass < 2; ++pass) {
    PageOf(h, 0, 0, info);
    EXPECT_EQ(lines(), before + pass + 1);
    EXPECT_EQ(PageOf(h, 202, 0, info).bytes[0], upcb);
    EXPECT_EQ(PageOf(h, 202, 1, info).bytes[0], map);
  }
  PageOf(h, 1, 0, info);
  PageOf(h, 0, 1, info);
  EXPECT_EQ(lines(), before + 2);
  h.CheckImagePages(0, 8);
  EXPECT_EQ(RaiseOf([&] { PageOf(h, 0, 4, info); }).file, "BBMgr_GBBM22_AMAX");
}

TEST(Gbbm22Amax, FailedDutReportedAgainAtEachPass) {
  SchemeHarness h(Geo(1024, 1024, 32, 16, 4, 1));
  Ready(h, 112, 700, 324, 350);
  V bad;
  for (uint32_t b = 1; b <= 255; ++b) bad.push_back(b);
  ASSERT_FALSE(h.PowerUp({V{}, V{}, bad, V{}}));
  EXPECT_EQ(h.LogLines("Map table is too small for 255 blocks on DUT3").size(), 1u);
  ImagePageInfo info = h.Slice(0, 1);
  PageOf(h, 0, 0, info);
  EXPECT_EQ(h.LogLines("Map table is too small for 255 blocks on DUT3").size(), 2u);
  EXPECT_EQ(h.Host().FailReports().size(), 2u);
  h.Destroy();
  EXPECT_NE(plat::DebugPortText().find("BBMgr_GBBM22_AMAX: dtor\n"), std::string::npos);
  EXPECT_EQ(plat::DebugPortText().find("BBMgr_GBBM22_SMDImageFormat: dtor"), std::string::npos);
}

}  // namespace
