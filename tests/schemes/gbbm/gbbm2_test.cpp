// Scheme 33: image from the UBA start, replacements from both ends of the
// RBA, UPCB#1, UPCB#2 and the LPCB with control pages and block maps.
#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "schemes/gbbm/BBMgr_GBBM2.h"
#include "tests/schemes/gbbm/Common.h"

namespace {

using namespace gbbmtest;

void Os(SchemeHarness& h) {
  h.Host().SettingSet("OS: Start block", 7);
  h.Host().SettingSet("OS: Number of blocks", 9);
}

// 8-bit small pages: 512 + 16 bytes, 32 pages per block; RBA 224..255,
// unlocked area from 128.
harness::Geometry Small() {
  return Geo(256, 512, 16, 8, 32, 256);
}
// 16-bit large pages: 2048 + 64 bytes, 8 pages per block.
harness::Geometry Large() {
  return Geo(256, 1024, 32, 16, 8, 256);
}

SchemeHarness& Ready(SchemeHarness& h, uint32_t rbaStart = 224, uint32_t rbaCount = 32,
                     uint32_t unlocked = 128) {
  AreasSet(h, rbaStart, rbaCount, 0, unlocked);
  Os(h);
  EXPECT_NE(h.Build(33), nullptr);
  return h;
}

TEST(Gbbm2, ReplacementsAndSpecialBlocksOfTheWorkedExample) {
  harness::Geometry g = Geo(4096, 512, 16, 8, 32, 1);
  SchemeHarness h(g);
  Ready(h, 4000, 96, 512);
  BadBlockMgr* s = h.Scheme();
  EXPECT_EQ(s->NumBlocksProgGet(), 4003u);
  EXPECT_EQ(s->NumBlocksReadGet(), 4000u);
  // DUT 2: the RBA start and the last block bad; DUT 3: a bad RBA block.
  ASSERT_FALSE(h.PowerUp({V{5, 700}, V{}, V{4000, 4095}, V{4050}}));
  EXPECT_EQ(Translate(s, 5), (V{4094, 5, 5, 5}));
  EXPECT_EQ(Translate(s, 700), (V{4002, 700, 700, 700}));
  EXPECT_EQ(Translate(s, 3999), (V{3999, 3999, 3999, 3999}));
  EXPECT_EQ(Translate(s, 4000), (V{4000, 4000, 4001, 4000}));
  EXPECT_EQ(Translate(s, 4001), (V{4001, 4001, 4002, 4001}));
  EXPECT_EQ(Translate(s, 4002), (V{4095, 4095, 4094, 4095}));
  EXPECT_EQ(h.Host().Raises().size(), 0u);
  EXPECT_EQ(RaiseOf([&] { Translate(s, 4003); }).code, 40u);

  ImagePageInfo info = h.Slice(0, 1);
  const Got upcb = PageOf(h, 4000, 0, info);
  EXPECT_EQ(upcb.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int d = 0; d < 4; ++d) {
    const Bytes& p = upcb.bytes[d];
    EXPECT_EQ(Slice(p, 0, 512), Cat({PcbHead("ULOCKPCH", d == 2 ? 4002 : 4001), Ff(492)})) << d;
    // The address is the configured RBA start's page, whatever UPCB#1 is.
    EXPECT_EQ(Slice(p, 512, 16),
              Cat({Le24(4000 * 32), Bytes{0xFE, 0xFF, 0xFF}, Ecc3(p.data(), false), Bytes{0, 0}, Ff(5)}))
        << d;
  }
  const Got lpcb = PageOf(h, 4002, 1, info);
  const Bytes& l2 = lpcb.bytes[2];
  EXPECT_EQ(Slice(l2, 0, 512), Cat({PcbHead("LOCKPCHD", 4094), Ff(492)}));
  EXPECT_EQ(Slice(l2, 512, 3), Le24(4095 * 32));
  const Got unlocked = PageOf(h, 4000, 4, info);
  const Bytes& u0 = unlocked.bytes[0];
  EXPECT_EQ(Slice(u0, 0, 512), Cat({MapBytes({{700, 2}}), Ff(504)}));
  EXPECT_EQ(Slice(u0, 512, 16),
            Cat({Le24(4000 * 32 + 2), Bytes{0xFE, 0xFF, 0xFF}, Ecc3(u0.data(), false), Bytes{0, 0}, Ff(5)}));
  const Got locked = PageOf(h, 4002, 31, info);
  const Bytes& k0 = locked.bytes[0];
  EXPECT_EQ(Slice(k0, 0, 512), Cat({MapBytes({{5, 94}}), Ff(504)}));
  EXPECT_EQ(Slice(k0, 512, 16), Cat({Bytes{0xFE, 0xFF, 0xFF}, Ecc3(k0.data(), false), Bytes{0, 0}, Ff(8)}));
  // A bad RBA block is its own replacement and in no map.
  EXPECT_EQ(Slice(locked.bytes[3], 0, 8), Cat({MapBytes({}), Ff(4)}));
  EXPECT_EQ(Slice(unlocked.bytes[3], 0, 8), Cat({MapBytes({}), Ff(4)}));
  for (uint32_t pg : {2u, 3u}) EXPECT_EQ(PageOf(h, 4000, pg, info).bytes[1], Ff(528));
  for (uint32_t pg : {0u, 5u, 31u}) EXPECT_EQ(PageOf(h, 4001, pg, info).bytes[3], Ff(528));
  EXPECT_EQ(RaiseOf([&] { PageOf(h, 4002, 32, info); }).code, 40u);
  EXPECT_EQ(RaiseOf([&] { PageOf(h, 4003, 0, info); }).code, 40u);
}

TEST(Gbbm2, SmallPageLpcbKeepsTheImagesPagesTwoAndThree) {
  SchemeHarness h(Small());
  Ready(h);
  ASSERT_FALSE(h.PowerUp({V{3, 130}, V{}, V{}, V{}}));
  h.CheckLayout();
  ImagePageInfo info = h.Slice(0, 256);
  h.CheckImagePages(0, 224);
  for (uint32_t pg : {2u, 3u}) {
    const Got g = PageOf(h, 226, pg, info);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(g.bytes[0], ImagePage(h, 226, pg));
  }
  // The special blocks are selected for program and erase.
  for (uint32_t b : {224u, 225u, 226u})
    EXPECT_TRUE(h.Host().SectorSelected(0, b) && h.Host().SectorSelected(1, b));
}

// 16-bit large pages with and without the host's byte exchange.
class Gbbm2Large : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Gbbm2Large, ControlAndMapPagesInTheFirstTwoSectors) {
  const bool swap = GetParam() == 0;
  SchemeHarness h(Large());
  h.Host().JobParamSet(8, GetParam());
  Ready(h);
  ASSERT_FALSE(h.PowerUp({V{5, 130}, V{}, V{}, V{}}));
  auto bus = [&](Bytes b) { return swap ? Swapped(b) : b; };
  const Bytes spare = Cat({Ff(5), Bytes{0xFE}, Ff(10)});
  ImagePageInfo info = h.Slice(0, 256);

  const Bytes upcb = PageOf(h, 224, 0, info).bytes[0];
  const Bytes sector = bus(Cat({PcbHead("ULOCKPCH", 225), Ff(492)}));
  EXPECT_EQ(Slice(upcb, 0, 2), swap ? (Bytes{'L', 'U'}) : (Bytes{'U', 'L'}));
  EXPECT_EQ(upcb, Cat({sector, sector, Ff(1024), bus(spare), bus(spare), Ff(32)}));

  const Bytes map = PageOf(h, 224, 1, info).bytes[0];
  const Bytes ms = bus(Cat({MapBytes({{130, 2}}), Ff(504)}));
  const Bytes empty = bus(Cat({MapBytes({}), Ff(508)}));
  EXPECT_EQ(Slice(map, 0, 4), swap ? (Bytes{0xFC, 0xFE, 0x00, 0x01}) : (Bytes{0xFE, 0xFC, 0x01, 0x00}));
  EXPECT_EQ(map, Cat({ms, ms, empty, empty, bus(spare), bus(spare), bus(spare), bus(spare)}));

  // The LPCB's page 0 is the image's page with the control page over its
  // first two sectors and quarters.
  const Bytes lpcb = PageOf(h, 226, 0, info).bytes[0];
  const Bytes img = ImagePage(h, 226, 0);
  const Bytes ls = bus(Cat({PcbHead("LOCKPCHD", 255), Ff(492)}));
  EXPECT_EQ(lpcb, Cat({ls, ls, Slice(img, 1024, 1024), bus(spare), bus(spare), Slice(img, 2048 + 32, 32)}));
  const Bytes lmap = PageOf(h, 226, 1, info).bytes[0];
  EXPECT_EQ(Slice(lmap, 0, 512), bus(Cat({MapBytes({{5, 30}}), Ff(504)})));
  for (uint32_t b : {224u, 225u, 226u}) EXPECT_EQ(PageOf(h, b, 2, info).bytes[1], Ff(2112)) << b;

  // A second power-up builds the same pages.
  ASSERT_FALSE(h.PowerUp({V{5, 130}, V{}, V{}, V{}}));
  EXPECT_EQ(PageOf(h, 224, 0, info).bytes[0], upcb);
  EXPECT_EQ(PageOf(h, 226, 1, info).bytes[0], lmap);
  h.CheckImagePages(0, 224);
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, Gbbm2Large, ::testing::Values(0u, 1u));

TEST(Gbbm2, LayoutHoldsForBadBlockPatterns) {
  for (harness::Pattern p : {harness::Pattern::None, harness::Pattern::Random, harness::Pattern::ClusterStart,
                             harness::Pattern::ClusterEnd, harness::Pattern::AtMax}) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SchemeHarness h;
      Ready(h, 4000, 96, 1200);
      h.ContextSet(std::string(harness::PatternName(p)) + " seed " + std::to_string(seed));
      ASSERT_FALSE(h.PowerUp(harness::MakePattern(p, h.Geo(), seed)));
      EXPECT_EQ(h.FailedDuts(), 0) << h.Context();
      h.CheckLayout();
    }
  }
}

TEST(Gbbm2, SettingsAndAreasAreChecked) {
  struct Case {
    uint32_t img, rbaStart, rbaCount, uba, unlocked;
    const char* msg;
  };
  const Case cases[] = {
      {257, 224, 32, 0, 128, "Image blks exceed device blks"},
      {256, 224, 32, 256, 128, "UBA area exceeds device size."},
      {256, 230, 32, 0, 128, "RBA area exceeds device size."},
      {256, 200, 32, 0, 128, "RBA area is not at the end of the device"},
      {256, 224, 32, 224, 230, "UBA start block is in RBA area."},
      {256, 224, 32, 64, 32, "Start of second partition is below UBA start"},
      {256, 224, 32, 0, 224, "Start of second partition overlaps with RBA area"},
      {40, 224, 32, 16, 20, "Image blks fewer than UBA start plus RBA blks"},
      {256, 254, 2, 0, 128, "RBA area too small for the special blocks."},
  };
  for (const Case& c : cases) {
    harness::Geometry g = Small();
    g.imgBlocks = c.img;
    g.imageBlocks = 1;
    SchemeHarness h(g);
    AreasSet(h, c.rbaStart, c.rbaCount, c.uba, c.unlocked);
    Os(h);
    const sim::HostRaise r = RaiseOf([&] { h.Build(33); });
    EXPECT_EQ(r.code, 553u) << c.msg;
    EXPECT_EQ(r.message, c.msg);
    EXPECT_EQ(r.file, "BBMgr_GBBM2");
  }
  for (const char* name : {"OS: Number of blocks", "UBA area: Start block", "Unlocked area: Start block"}) {
    SchemeHarness h(Small());
    AreasSet(h, 224, 32, 0, 128);
    Os(h);
    h.Host().SettingRemove(name);
    EXPECT_EQ(RaiseOf([&] { h.Build(33); }).message, std::string("Missing parameter: ") + name);
  }
  SchemeHarness h(Small());
  Ready(h, 224, 32, 100);
  EXPECT_TRUE(h.LogHas("m_usRBAStartNo=224, m_usRBABlkAmount=32"));
  EXPECT_TRUE(h.LogHas("m_usUBAStartNo=0"));
  EXPECT_TRUE(h.LogHas("m_UnlockedAreaStartBlk=100"));
  EXPECT_EQ(h.Scheme()->m_blk_bad_max, 29u);
}

TEST(Gbbm2, SocketsFailedForTooManyBadBlocks) {
  {
    // RBA of 3 blocks: no bad block is allowed.
    SchemeHarness h(Small());
    Ready(h, 253, 3, 128);
    EXPECT_FALSE(h.PowerUp({V{}, V{17}, V{}, V{}}));
    EXPECT_EQ(h.FailedDuts(), 0x2);
    EXPECT_TRUE(h.LogHas("To many bad blocks on Skt3, need:2 blocks"));
  }
  {
    // 128 listed bad blocks do not fit the map sector.
    harness::Geometry g = Small();
    g.devBlocks = g.imgBlocks = 512;
    g.imageBlocks = 1;
    SchemeHarness h(g);
    Ready(h, 312, 200, 200);
    V bad;
    for (uint32_t b = 1; b <= 128; ++b) bad.push_back(b);
    EXPECT_FALSE(h.PowerUp({V{}, V{}, V{}, bad}));
    EXPECT_EQ(h.FailedDuts(), 0x8);
    EXPECT_TRUE(h.LogHas("Map table is too small for 128 blocks on DUT4 \n"));
    bad.pop_back();
    h.Host().ClearRecords();
    EXPECT_FALSE(h.PowerUp({V{}, V{}, V{}, bad}));
    EXPECT_EQ(h.Host().FailReports().size(), 0u);
  }
  {
    harness::Geometry g = Small();
    SchemeHarness h(g);
    h.Host().FailPolicySet(sim::FailPolicy::Stop);
    Ready(h, 253, 3, 128);
    EXPECT_TRUE(h.PowerUp({V{9}, V{}, V{}, V{}}));
  }
}

TEST(Gbbm2, UnsupportedPageSizes) {
  {
    SchemeHarness h(Geo(256, 2048, 64, 8, 4, 1));
    Ready(h);
    ASSERT_FALSE(h.PowerUp({}));
    ImagePageInfo info = h.Slice(0, 1);
    const sim::HostRaise r = RaiseOf([&] { PageOf(h, 224, 0, info); });
    EXPECT_EQ(r.code, 552u);
    EXPECT_EQ(r.message, "Under development.");
  }
  {
    SchemeHarness h(Geo(256, 256, 8, 8, 4, 1));
    Ready(h);
    const sim::HostRaise r = RaiseOf([&] { h.PowerUp({}); });
    EXPECT_EQ(r.code, 552u);
    EXPECT_EQ(r.message, "Under development.");
  }
}

}  // namespace

namespace {

// 1024 words on an 8-bit bus: the large layout keeps to the page, sectors
// and quarters that lie outside it are left out.
TEST(Gbbm2, LargeLayoutKeepsToASmallerPage) {
  for (uint32_t scheme : {33u, 28u}) {
    SchemeHarness h(Geo(256, 1024, 32, 8, 4, 256));
    AreasSet(h, 224, 32, 0, 128);
    h.Host().SettingSet("OS: Start block", 0);
    h.Host().SettingSet("OS: Number of blocks", 0);
    h.Host().SettingSet("LPCB location in image file", 0);
    ASSERT_NE(h.Build(scheme), nullptr);
    ASSERT_FALSE(h.PowerUp({V{5}, V{}, V{}, V{}}));
    ImagePageInfo info = h.Slice(0, 256);
    const Bytes spare = Cat({Ff(5), Bytes{0xFE}, Ff(10)});
    const Bytes l = Cat({PcbHead("LOCKPCHD", 255), Ff(492)});
    EXPECT_EQ(PageOf(h, 226, 0, info).bytes[0], Cat({l, l, spare, spare})) << scheme;
    const Bytes m = Cat({MapBytes({{5, 30}}), Ff(504)});
    EXPECT_EQ(PageOf(h, 226, 1, info).bytes[0], Cat({m, m, spare, spare})) << scheme;
  }
}

}  // namespace
