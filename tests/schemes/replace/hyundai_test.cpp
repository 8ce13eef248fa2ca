// Scheme 218: one-to-one image with a reserve below the two last blocks and
// a per-socket table page in page 0 of those blocks.
#include <gtest/gtest.h>

#include <string>

#include "schemes/replace/BBMgr_HyundaiTelecom.h"
#include "tests/schemes/replace/TableTestCommon.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using namespace repl1;

// Two pages per block keep a whole-device image small.
harness::Geometry Device(uint32_t blocks, uint32_t imageBlocks = 0, unsigned char width = 16) {
  harness::Geometry g;
  g.devBlocks = blocks;
  g.imgBlocks = blocks;
  g.pagesPerBlk = 2;
  g.width = width;
  if (width == 8) g.mainWords = 512, g.spareWords = 16;
  g.imageBlocks = imageBlocks == 0 ? blocks : imageBlocks;
  g.imgBlocks = g.imageBlocks;
  return g;
}

Bytes Ecc(const uint8_t* data) {
  return LineColumnCode(data, true);
}

// The table page of a socket: signature, count, entries, parity in spare 6-8.
Bytes TablePage(const harness::Geometry& g, uint16_t count,
                const std::vector<std::pair<uint16_t, uint16_t>>& e) {
  Bytes p(g.PageBytes(), 0xFF);
  p[0] = 0x81, p[1] = 0x7E, p[2] = static_cast<uint8_t>(count), p[3] = static_cast<uint8_t>(count >> 8);
  for (size_t i = 0; i < e.size(); ++i) {
    p[4 + 4 * i] = static_cast<uint8_t>(e[i].first);
    p[5 + 4 * i] = static_cast<uint8_t>(e[i].first >> 8);
    p[6 + 4 * i] = static_cast<uint8_t>(e[i].second);
    p[7 + 4 * i] = static_cast<uint8_t>(e[i].second >> 8);
  }
  const Bytes ecc = Ecc(p.data());
  const uint32_t spare = g.mainWords * (g.width / 8u);
  for (int k = 0; k < 3; ++k) p[spare + 6 + k] = ecc[k];
  return p;
}

TEST(Hyundai, ParityOfItsGoldenSectors) {
  uint8_t ecc[3];
  const Bytes zeros(512, 0);
  BBMgrHYUNDAI::Calculate_ECC(zeros.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xFF, 0xFF, 0xFF}));
  Bytes msg(512);
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
  BBMgrHYUNDAI::Calculate_ECC(msg.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 3), Ecc(msg.data()));
  Bytes one(512, 0);
  one[0] = 1;  // LP even bits, CP0/2/4 set: every line parity of index 0
  BBMgrHYUNDAI::Calculate_ECC(one.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xAA, 0xAA, 0xAA}));
}

TEST(Hyundai, NoBadBlocksWritesEmptyTablesAndLeavesTheReserveOut) {
  SchemeHarness h(Device(2048));
  ASSERT_NE(h.Build(218), nullptr);
  EXPECT_TRUE(h.LogHas("Device Total Blocks=2048, Reserved Area Blocks = 40"));
  EXPECT_TRUE(h.LogHas("User Block Start=0"));
  EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 2048u);
  EXPECT_EQ(h.Scheme()->m_blk_bad_max, 40u);
  EXPECT_FALSE(h.PowerUp({}));
  for (uint32_t b = 2000; b < 2048; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 2006 || b > 2045) << b;
  h.CheckLayout();
  EXPECT_EQ(Translate(h.Scheme(), 2047), (V{2047, 2047, 2047, 2047}));

  ImagePageInfo info = h.Slice(2046, 2);
  const Bytes table = TablePage(h.Geo(), 0, {});
  for (uint32_t b : {2046u, 2047u}) {
    for (int d = 0; d < 4; ++d) EXPECT_EQ(PageOf(h, b, 0, d, info), table) << b << " DUT " << d;
    EXPECT_EQ(PageOf(h, b, 1, 0, info), ImagePage(h, b, 1));
  }
  h.CheckImagePages(0, 4);
}

struct Case {
  const char* name;
  std::vector<uint32_t> bad;  // on DUT 1
  V map;                      // of logical 5 and 100 on DUT 1
  uint16_t count;
  std::vector<std::pair<uint16_t, uint16_t>> entries;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class HyundaiReplace : public ::testing::TestWithParam<Case> {};

TEST_P(HyundaiReplace, HandsOutReplacementsFromTheReserveTop) {
  const Case& c = GetParam();
  SchemeHarness h(Device(2048, 4));
  ASSERT_NE(h.Build(218), nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, c.bad, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Translate(h.Scheme(), 5), (V{5, c.map[0], 5, 5}));
  EXPECT_EQ(Translate(h.Scheme(), 100), (V{100, c.map[1], 100, 100}));
  h.CheckLayout();
  ImagePageInfo info = h.Slice(0, 4);
  EXPECT_EQ(PageOf(h, 2046, 0, 1, info), TablePage(h.Geo(), c.count, c.entries));
  EXPECT_EQ(PageOf(h, 2047, 0, 1, info), TablePage(h.Geo(), c.count, c.entries));
  EXPECT_EQ(PageOf(h, 2047, 0, 2, info), TablePage(h.Geo(), 0, {}));
  // Past the image the table blocks' other pages stay unwritten.
  EXPECT_TRUE(PageOf(h, 2046, 1, 1, info).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, HyundaiReplace,
    ::testing::Values(
        Case{"TwoBad", {5, 100}, {2045, 2044}, 2, {{5, 2045}, {100, 2044}}},
        Case{"TopOfReserveBad", {5, 100, 2045}, {2044, 2043}, 3, {{5, 2044}, {100, 2043}, {2045, 0}}},
        Case{"ReserveStartBad", {5, 100, 2006}, {2045, 2044}, 3, {{5, 2045}, {100, 2044}, {2006, 2043}}}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST(Hyundai, BadTableBlockFailsTheSocketAndKeepsTheTableMapped) {
  SchemeHarness h(Device(1024, 4));
  ASSERT_NE(h.Build(218), nullptr);
  h.PowerUp({{{}, {}, {}, V{5, 1023}}});
  EXPECT_EQ(h.FailedDuts(), 0x8);
  EXPECT_TRUE(h.LogHas("Not enough blocks for bad block table area 1023 on DUT1 \n"));
  EXPECT_EQ(Translate(h.Scheme(), 1022), (V{1022, 1022, 1022, 1022}));
  EXPECT_EQ(Translate(h.Scheme(), 1023), (V{1023, 1023, 1023, 1023}));
  for (uint32_t b = 1002; b < 1022; ++b) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  // The table lists no table block.
  ImagePageInfo info = h.Slice(0, 4);
  EXPECT_EQ(PageOf(h, 1022, 0, 3, info), TablePage(h.Geo(), 1, {{5, 1021}}));
}

TEST(Hyundai, LargerDevicesKeepTheTableInTheirLastBlocks) {
  SchemeHarness h(Device(4096, 4));
  ASSERT_NE(h.Build(218), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{1022}, {}, {}, {}}}));
  // Blocks 1022 and 1023 hold image blocks; the table is in 4094 and 4095.
  EXPECT_EQ(Translate(h.Scheme(), 1023), (V{1023, 1023, 1023, 1023}));
  EXPECT_EQ(Translate(h.Scheme(), 1022), (V{4093, 1022, 1022, 1022}));
  EXPECT_EQ(Translate(h.Scheme(), 4094), (V{4094, 4094, 4094, 4094}));
  EXPECT_EQ(Translate(h.Scheme(), 4095), (V{4095, 4095, 4095, 4095}));
  h.CheckLayout();
}

TEST(Hyundai, UsedUpReserveFailsTheSocketAndLeavesTheRestUnmapped) {
  SchemeHarness h(Device(1024, 4));
  ASSERT_NE(h.Build(218), nullptr);
  // 20 user-area blocks bad, the two lowest reserve candidates bad too: the
  // reserve 1003..1021 gives 17 replacements.
  V bad;
  for (uint32_t b = 1; b <= 18; ++b) bad.push_back(10 * b);
  bad.push_back(1003), bad.push_back(1004);
  h.PowerUp({{{}, {}, bad, {}}});
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Not enough blocks in reserved area on DUT2 \n"));
  EXPECT_EQ(Translate(h.Scheme(), 10)[2], 1021u);
  EXPECT_EQ(Translate(h.Scheme(), 170)[2], 1005u);
  EXPECT_EQ(Translate(h.Scheme(), 180)[2], kNone);
  EXPECT_EQ(Translate(h.Scheme(), 1003)[2], kNone);
  h.CheckLayout(0x4);
  // Never into the user area, never onto block 0.
  for (uint32_t l = 0; l < 1002; ++l) {
    const uint32_t p = Translate(h.Scheme(), l)[2];
    if (p != l) {
      EXPECT_TRUE(p == kNone || (p > 1002 && p < 1022)) << l << " -> " << p;
    }
  }
}

TEST(Hyundai, SmallDeviceHasNoReserveAndFailsAnyBadBlock) {
  SchemeHarness h(Device(512, 4));
  ASSERT_NE(h.Build(218), nullptr);
  EXPECT_EQ(h.Scheme()->m_blk_bad_max, 0u);
  h.PowerUp({{{}, V{7}, {}, {}}});
  EXPECT_EQ(h.FailedDuts(), 0x2);
}

TEST(Hyundai, SecondPowerUpForgetsTheFirstDevices) {
  SchemeHarness h(Device(2048, 4));
  ASSERT_NE(h.Build(218), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{5, 100, 200}, {}, {}, {}}}));
  EXPECT_FALSE(h.PowerUp({{V{300}, {}, {}, {}}}));
  ImagePageInfo info = h.Slice(0, 4);
  EXPECT_EQ(PageOf(h, 2046, 0, 0, info), TablePage(h.Geo(), 1, {{300, 2045}}));
  EXPECT_EQ(Translate(h.Scheme(), 5), (V{5, 5, 5, 5}));
  EXPECT_EQ(Translate(h.Scheme(), 300), (V{2045, 300, 300, 300}));
}

TEST(Hyundai, EightBitPagesKeepTheSpareInsideThePage) {
  SchemeHarness h(Device(1024, 4, 8));
  ASSERT_NE(h.Build(218), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{9}, {}, {}, {}}}));
  ImagePageInfo info = h.Slice(0, 4);
  EXPECT_EQ(PageOf(h, 1022, 0, 0, info), TablePage(h.Geo(), 1, {{9, 1021}}));
}

// 256-byte pages: the code over bytes 0-511 takes the bytes past the page as
// erased, and the spare keeps its first 8 bytes.
TEST(Hyundai, PageShorterThanTheCodedBytes) {
  harness::Geometry g = Device(1024, 4, 8);
  g.mainWords = 256;
  g.spareWords = 8;
  SchemeHarness h(g);
  ASSERT_NE(h.Build(218), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{9}, {}, {}, {}}}));
  ImagePageInfo info = h.Slice(0, 4);
  Bytes sector(512, 0xFF);
  const Bytes head = {0x81, 0x7E, 0x01, 0x00, 0x09, 0x00, 0xFD, 0x03};
  std::copy(head.begin(), head.end(), sector.begin());
  const Bytes ecc = Ecc(sector.data());
  Bytes want(sector.begin(), sector.begin() + 264);
  want[256 + 6] = ecc[0];
  want[256 + 7] = ecc[1];
  EXPECT_EQ(PageOf(h, 1022, 0, 0, info), want);
}

TEST(Hyundai, ImageLargerThanTheDeviceIsRefused) {
  harness::Geometry g = Device(1024, 4);
  g.imgBlocks = 1025;  // more than the device
  SchemeHarness h(g);
  const sim::HostRaise r = RaiseOf([&] { h.Build(218); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "Image blks exceed device blks");
  EXPECT_EQ(r.file, "BBMgr_HyundaiTelecom");
}

class HyundaiLayout : public ::testing::TestWithParam<harness::Pattern> {};

TEST_P(HyundaiLayout, KeepsTheLayoutInvariants) {
  for (uint32_t seed = 1; seed <= 2; ++seed) {
    SchemeHarness h(Device(4096, 4));
    h.ContextSet(std::string(harness::PatternName(GetParam())) + "/" + std::to_string(seed));
    ASSERT_NE(h.Build(218), nullptr);
    h.PowerUp(harness::MakePattern(GetParam(), h.Geo(), seed));
    h.CheckLayout(h.FailedDuts());
    h.CheckImagePages(0, 4, h.FailedDuts());
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, HyundaiLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<harness::Pattern>& i) {
                           return harness::PatternName(i.param);
                         });

TEST(Hyundai, ReturnsItsHostBuffers) {
  SchemeHarness h(Device(1024, 4));
  const size_t before = h.Host().MemOutstandingBlocks();
  ASSERT_NE(h.Build(218), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{9}, {}, {}, {}}}));
  h.Destroy();
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), before);
}

}  // namespace
