// Scheme 275: the fixed map shifted by one block, replacements from the top
// of the reserve, and the table page with its record, pairs and BCH-4
// spare data in physical block 0.
#include <gtest/gtest.h>

#include <string>

#include "schemes/replace/BBMgr_RBA_LGE25.h"
#include "tests/schemes/replace/Common.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using repl2::BlockSlice;
using repl2::Bytes;
using repl2::PageOf;
using repl2::RaiseOf;
using repl2::Translate;
using repl2::V;

// 2048 blocks of 4 pages, 2048 + 64 bytes on an 8-bit bus.
harness::Geometry Lge(uint32_t dev = 2048) {
  harness::Geometry g;
  g.devBlocks = dev;
  g.imgBlocks = dev;
  g.pagesPerBlk = 4;
  g.badMax = 80;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  return g;
}

// Logical block 1976 is the table block, which the map places in physical block 0. The result is
// main and spare bytes together, so spare data starts at offset 2048.
Bytes TablePage(SchemeHarness& h, int dut) {
  BlockSlice slice(h.Geo(), 1976);
  return PageOf(h.Scheme(), 1976, 0, dut, slice.info, h.Geo().PageBytes());
}

// Least significant byte first, as the table stores its numbers: 2046 (0x7FE) becomes FE 07 00 00.
Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

TEST(RbaLge25, NoBadBlocksFixedMapAndRecord) {
  SchemeHarness h(Lge());
  BadBlockMgr* s = h.Build(275);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(h.LogHas("Device Total Blocks=2048, Reserved Area Blocks = 64"));
  EXPECT_TRUE(h.LogHas("User Block Start=1"));
  // Of the 64 reserved blocks, 1984 to 2047, the lowest is the home of logical block 1983, which
  // leaves 63 for replacements.
  EXPECT_EQ(s->m_blk_bad_max, 63u);
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(s->NumBlocksProgGet(), 1984u);
  // Each logical block sits one higher than its number because physical block 0 holds the table.
  // Logical 1976 is the exception, so physical 1977 has no logical block in this map.
  for (uint32_t b = 0; b < 1976; ++b) ASSERT_EQ(Translate(s, b), V(4, b + 1)) << b;
  EXPECT_EQ(Translate(s, 1976), V(4, 0));
  for (uint32_t b = 1977; b < 1984; ++b) EXPECT_EQ(Translate(s, b), V(4, b + 1)) << b;
  h.CheckLayout();
  h.CheckImagePages(0, 4);
  EXPECT_TRUE(h.Host().SectorSelected(1, 1976));
  for (uint32_t b = 1984; b < 2048; ++b) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;

  const Bytes p = TablePage(h, 0);
  // After four fixed bytes come two little-endian words: the reserve blocks used so far, here 0,
  // and the next candidate, here 0x7FF = 2047.
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 12),
            (Bytes{0xA7, 0xA5, 0x92, 0x81, 0, 0, 0, 0, 0xFF, 0x07, 0x00, 0x00}));
  EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 2048), Bytes(2036, 0));
  // An all-zero sector's spare: nine 0xFF bytes and its BCH parity.
  const Bytes zeroSpare = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19};
  for (uint32_t sct = 1; sct < 4; ++sct) {
    EXPECT_EQ(Bytes(p.begin() + 2048 + 16 * sct, p.begin() + 2064 + 16 * sct), zeroSpare) << sct;
  }
  // Sector 0 holds the record, so its parity must differ from that of an all-zero sector.
  EXPECT_NE(Bytes(p.begin() + 2048, p.begin() + 2064), zeroSpare);
  // The table block's other pages are not programmed.
  BlockSlice slice(h.Geo(), 1976);
  EXPECT_TRUE(PageOf(s, 1976, 1, 0, slice.info, 16).empty());
}

TEST(RbaLge25, ReplacementsFromTheTopAndTheirPairs) {
  SchemeHarness h(Lge());
  BadBlockMgr* s = h.Build(275);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{}, V{10, 2047}, V{10, 1977, 2040}, V{}}}));
  h.CheckLayout();
  // Physical 10 is the home of logical 9. DUT 1 gets 2046 because its 2047 is bad; DUT 2 gets
  // 2047.
  EXPECT_EQ(Translate(s, 9), (V{10, 2046, 2047, 10}));
  EXPECT_EQ(Translate(s, 1976), V(4, 0));
  EXPECT_EQ(Translate(s, 1975), V(4, 1976));
  const Bytes p = TablePage(h, 1);
  // The count is 2 with a single pair, since the bad 2047 that was passed over is counted along
  // with 2046, which was used. The next candidate is then 2045 (0x7FD). The pair follows at offset
  // 12 as bad block, then replacement.
  Bytes want = {0xA7, 0xA5, 0x92, 0x81, 2, 0, 0, 0, 0xFD, 0x07, 0, 0};
  for (uint32_t v : {10u, 2046u}) {
    const Bytes b = Le32(v);
    want.insert(want.end(), b.begin(), b.end());
  }
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 20), want);
  EXPECT_EQ(Bytes(p.begin() + 20, p.begin() + 28), Bytes(8, 0));
  // DUT 2: 1977, whose logical block is the table's, is replaced all the
  // same; the reserve block 2040 counts once, unwalked.
  const Bytes p2 = TablePage(h, 2);
  EXPECT_EQ(Bytes(p2.begin() + 4, p2.begin() + 12), (Bytes{2, 0, 0, 0, 0xFD, 0x07, 0, 0}));
  EXPECT_EQ(Bytes(p2.begin() + 20, p2.begin() + 28), (Bytes{0xB9, 0x07, 0, 0, 0xFE, 0x07, 0, 0}));

  // A later power-up with fewer bad blocks leaves no pair of the earlier one.
  EXPECT_FALSE(h.PowerUp({}));
  const Bytes again = TablePage(h, 1);
  EXPECT_EQ(Bytes(again.begin() + 4, again.begin() + 12), (Bytes{0, 0, 0, 0, 0xFF, 0x07, 0, 0}));
  EXPECT_EQ(Bytes(again.begin() + 12, again.begin() + 28), Bytes(16, 0));
  // The translation is rebuilt as well: logical 9 on DUT 1 is back at its home block 10.
  EXPECT_EQ(Translate(s, 9)[1], 10u);
}

TEST(RbaLge25, BadBlockZeroAndBlock1984AreReported) {
  SchemeHarness h(Lge());
  // Two sockets fail in this test, and this policy lets power-up carry on so that both reports and
  // the remaining layout can be checked.
  h.Host().FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
  BadBlockMgr* s = h.Build(275);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{0}, V{}, V{}, V{1984, 2000}}}));
  EXPECT_TRUE(h.LogHas("Block 0 is bad on Skt4"));
  EXPECT_TRUE(h.LogHas("0 block is bad block on DUT4 \n"));
  EXPECT_TRUE(h.LogHas("1984 block is bad block on DUT1 \n"));
  // Bits 0 and 3. The log counts the other way, so DUT 0 appears as 4 and DUT 3 as 1. Neither
  // block can be replaced: 0 holds the table and 1984 lies in the reserved area.
  EXPECT_EQ(h.FailedDuts(), 0x9);
  h.CheckLayout(0x9);
  // Block 1984 is never a replacement: 2000's reserve neighbours pass it by.
  const Bytes p3 = TablePage(h, 3);
  EXPECT_EQ(Bytes(p3.begin() + 4, p3.begin() + 12), (Bytes{0, 0, 0, 0, 0xFF, 0x07, 0, 0}));
}

TEST(RbaLge25, FullReserveNeverReachesBlock1984) {
  SchemeHarness h(Lge());
  BadBlockMgr* s = h.Build(275);
  ASSERT_NE(s, nullptr);
  V bad;
  // Physical blocks 20, 40 and so on to 1260 use up the reserve exactly. The first takes 2047 and
  // the 63rd takes 2047 - 62 = 1985, one above the block that logical 1983 needs.
  for (uint32_t b = 1; b <= 63; ++b) bad.push_back(b * 20);  // 63 user blocks
  EXPECT_FALSE(h.PowerUp({{bad, V{}, V{}, V{}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
  EXPECT_EQ(Translate(s, 19)[0], 2047u);
  EXPECT_EQ(Translate(s, 63 * 20 - 1)[0], 1985u);
  EXPECT_EQ(Translate(s, 1983)[0], 1984u);
}

TEST(RbaLge25, GeometryChecks) {
  struct Case {
    uint32_t dev, img;
    const char* message;
  };
  // Each case trips a different check: an image one block too long, a device with nothing left
  // after the block 0 offset, and a device of 1984 blocks, too few once 64 are reserved.
  for (const Case& c :
       {Case{2048, 2049, "Image blks exceed device blks"}, Case{1, 1, "UBA area exceeds device size."},
        Case{1984, 1984, "Device too small for the reserved area"}}) {
    harness::Geometry g = Lge(c.dev);
    // Lge makes the image as long as the device, so only the first case has to differ here.
    g.imgBlocks = c.img;
    SchemeHarness h(g);
    const sim::HostRaise r = RaiseOf([&] { h.Build(275); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.file, "BBMgr_RBA_LGE25");
  }
  SchemeHarness h(Lge());
  // The first allocation succeeds and the second fails, so Build raises with part of its memory
  // already taken.
  h.Host().MemFailNth(2);
  EXPECT_EQ(RaiseOf([&] { h.Build(275); }).message, "Allocation of RBA buffers Failed.");
}

}  // namespace
