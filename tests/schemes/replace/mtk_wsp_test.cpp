// Scheme 148: user area one to one with replacements from the reserve, the
// two table blocks on the highest good blocks, and their next-free, bit-mask
// and list pages with the chunk parity code.
#include <gtest/gtest.h>

#include <string>

#include "schemes/replace/BBMgr_MTK_WSP.h"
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

// 2048 blocks of 8 pages; 8-bit bus with 2048 + 64 bytes unless told.
harness::Geometry Wsp(unsigned char width = 8, uint32_t mainWords = 2048, uint32_t spareWords = 64) {
  harness::Geometry g;
  g.devBlocks = 2048;
  g.imgBlocks = 2048;
  g.pagesPerBlk = 8;
  g.mainWords = mainWords;
  g.spareWords = spareWords;
  g.width = width;
  return g;
}

BadBlockMgr* Build(SchemeHarness& h, uint32_t t = 20, uint32_t k = 256) {
  h.Host().SettingSet("Bad Block Table Size", t);
  h.Host().SettingSet("Bit Mask Table Size", k);
  return h.Build(148);
}

// The chunk code read plainly from its definition.
uint32_t RefCode(const uint8_t* chunk, bool odd) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 11; ++i) {
    uint32_t x = 0;
    for (uint32_t p = 0; p < 2048; ++p) {
      if ((((p >> i) & 1) != 0) == odd) x ^= (chunk[p / 8] >> (p % 8)) & 1u;
    }
    v |= x << i;
  }
  return v;
}

void ExpectCode(const Bytes& page, uint32_t mainBytes) {
  for (uint32_t j = 0; j < 8; ++j) {
    const uint32_t at = mainBytes + 16 * (j / 2) + 8 + 4 * (j % 2);
    const uint32_t o = RefCode(page.data() + 256 * j, true), e = RefCode(page.data() + 256 * j, false);
    EXPECT_EQ(page[at] | page[at + 1] << 8, o) << "chunk " << j;
    EXPECT_EQ(page[at + 2] | page[at + 3] << 8, e) << "chunk " << j;
  }
}

TEST(MtkWsp, NoBadBlocksGivesTheBlankTables) {
  SchemeHarness h(Wsp());
  BadBlockMgr* s = Build(h);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
  EXPECT_EQ(Translate(s, 0), (V{0, 0, 0, 0}));
  EXPECT_EQ(Translate(s, 2025), (V{2025, 2025, 2025, 2025}));
  EXPECT_EQ(Translate(s, 2047), (V{2047, 2047, 2047, 2047}));
  EXPECT_EQ(Translate(s, 2046), (V{2046, 2046, 2046, 2046}));
  for (uint32_t b = 2020; b < 2048; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 2026 || b >= 2046) << b;
  h.CheckLayout();
  h.CheckImagePages(0, 4);

  const harness::Geometry g = h.Geo();
  for (uint32_t blk : {2046u, 2047u}) {
    BlockSlice slice(g, blk);
    Bytes p0 = PageOf(s, blk, 0, 2, slice.info, g.PageBytes());
    ASSERT_EQ(p0.size(), g.PageBytes());
    Bytes img = slice.Page(g, blk, 0);
    EXPECT_EQ(p0[12], 0xEA);
    EXPECT_EQ(p0[13], 0x07);
    EXPECT_TRUE(std::equal(p0.begin(), p0.begin() + 12, img.begin()));
    EXPECT_TRUE(std::equal(p0.begin() + 14, p0.begin() + 2048, img.begin() + 14));
    ExpectCode(p0, 2048);
    Bytes p3 = PageOf(s, blk, 3, 0, slice.info, g.PageBytes());
    ASSERT_EQ(p3.size(), g.PageBytes());
    EXPECT_EQ(Bytes(p3.begin(), p3.begin() + 256), Bytes(256, 0xFF));
    EXPECT_EQ(p3[256], slice.Page(g, blk, 3)[256]);
    Bytes p4 = PageOf(s, blk, 4, 0, slice.info, g.PageBytes());
    ASSERT_EQ(p4.size(), g.PageBytes());
    EXPECT_EQ(Bytes(p4.begin(), p4.begin() + 20), Bytes(20, 0xFF));
    const Bytes img4 = slice.Page(g, blk, 4);
    EXPECT_EQ(Bytes(p4.begin() + 20, p4.begin() + 2048), Bytes(img4.begin() + 20, img4.begin() + 2048));
    // Pages 1, 2 and those after the list are the image's, for all sockets.
    for (uint32_t pg : {1u, 2u, 5u, 7u}) {
      BadBlockMgr::DATA_MODE_E mode;
      EXPECT_EQ(PageOf(s, blk, pg, 1, slice.info, g.PageBytes(), &mode), slice.Page(g, blk, pg));
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    }
  }
  // The reserve is never handed data.
  BlockSlice reserve(g, 2030);
  EXPECT_TRUE(PageOf(s, 2030, 0, 0, reserve.info, g.PageBytes()).empty());
}

TEST(MtkWsp, ReplacementsMaskAndList) {
  SchemeHarness h(Wsp());
  BadBlockMgr* s = Build(h);
  ASSERT_NE(s, nullptr);
  const BadBlocks bad = {{V{}, V{10, 500}, V{10, 2026}, V{2047}}};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
  EXPECT_EQ(Translate(s, 10), (V{10, 2026, 2027, 10}));
  EXPECT_EQ(Translate(s, 500), (V{500, 2027, 500, 500}));
  EXPECT_EQ(Translate(s, 2047), (V{2047, 2047, 2047, 2046}));
  EXPECT_EQ(Translate(s, 2046), (V{2046, 2046, 2046, 2045}));

  const harness::Geometry g = h.Geo();
  BlockSlice slice(g, 2047);
  const uint8_t next[4][2] = {{0xEA, 0x07}, {0xEC, 0x07}, {0xEC, 0x07}, {0xEA, 0x07}};
  for (int d = 0; d < 4; ++d) {
    Bytes p0 = PageOf(s, 2047, 0, d, slice.info, g.PageBytes());
    EXPECT_EQ(p0[12], next[d][0]) << d;
    EXPECT_EQ(p0[13], next[d][1]) << d;
  }
  Bytes mask = PageOf(s, 2047, 3, 1, slice.info, g.PageBytes());
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t want = i == 1 ? 0xFB : i == 62 ? 0xEF : 0xFF;
    EXPECT_EQ(mask[i], want) << i;
  }
  ExpectCode(mask, 2048);
  Bytes list = PageOf(s, 2047, 4, 1, slice.info, g.PageBytes());
  EXPECT_EQ(Bytes(list.begin(), list.begin() + 6), (Bytes{0x0A, 0x00, 0xF4, 0x01, 0xFF, 0xFF}));
  // A listed reserve block keeps its bit and stays off the list.
  EXPECT_EQ(PageOf(s, 2047, 3, 2, slice.info, g.PageBytes())[1], 0xFB);
  Bytes list2 = PageOf(s, 2047, 4, 2, slice.info, g.PageBytes());
  EXPECT_EQ(Bytes(list2.begin(), list2.begin() + 4), (Bytes{0x0A, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(PageOf(s, 2047, 3, 2, slice.info, g.PageBytes())[253], 0xFF);
}

TEST(MtkWsp, ListLongerThanItsBytesFailsTheSocket) {
  SchemeHarness h(Wsp());
  BadBlockMgr* s = Build(h, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{}, V{3, 4, 5}, V{3, 4}, V{}}}));
  EXPECT_EQ(h.FailedDuts(), 0x2);
  EXPECT_TRUE(h.LogHas("Bad block Table overflow : 3 bad blocks on DUT2 \n"));
  h.CheckLayout(0x2);
}

TEST(MtkWsp, SixteenBitBusExchangesTheBuiltPage) {
  SchemeHarness h(Wsp(16, 1024, 32));
  BadBlockMgr* s = Build(h);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{10}, V{}, V{}, V{}}}));
  const harness::Geometry g = h.Geo();
  BlockSlice slice(g, 2046);
  Bytes p0 = PageOf(s, 2046, 0, 0, slice.info, g.PageBytes());
  EXPECT_EQ(p0[12], 0x07);
  EXPECT_EQ(p0[13], 0xEB);
  Bytes img = slice.Page(g, 2046, 0);
  EXPECT_EQ(p0[11], img[11]);
  EXPECT_EQ(p0[14], img[14]);
  // The code is over the exchanged page and lands exchanged.
  Bytes mask = PageOf(s, 2046, 3, 0, slice.info, g.PageBytes());
  EXPECT_EQ(mask[0], 0xFB);
  EXPECT_EQ(mask[1], 0xFF);
  Bytes swapped(mask);
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  ExpectCode(swapped, 2048);
}

TEST(MtkWsp, SmallPagesCarryNoCode) {
  SchemeHarness h(Wsp(8, 512, 16));
  BadBlockMgr* s = Build(h, 20, 256);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  const harness::Geometry g = h.Geo();
  BlockSlice slice(g, 2047);
  Bytes p3 = PageOf(s, 2047, 3, 0, slice.info, g.PageBytes());
  Bytes img = slice.Page(g, 2047, 3);
  EXPECT_EQ(Bytes(p3.begin() + 256, p3.end()), Bytes(img.begin() + 256, img.end()));
}

TEST(MtkWsp, SettingsAndGeometryAreChecked) {
  struct Case {
    const char* what;
    uint32_t t, k, img;
    bool dropT;
    const char* message;
  };
  const Case cases[] = {
      {"missing", 20, 256, 2048, true, "Missing parameter: Bad Block Table Size"},
      {"image", 20, 256, 2049, false, "Image blks exceed device blks"},
      {"short image", 20, 256, 2000, false, "Image blks differ from device blks"},
      {"reserve", 2047, 256, 2048, false, "RBA area exceeds device size."},
      {"whole device", 2046, 256, 2048, false, "UBA start block is in RBA area."},
      {"huge", 0xFFFFFFFFu, 256, 2048, false, "RBA area exceeds device size."},
      {"mask", 20, 253, 2048, false, "Bit Mask Table Size does not fit the user area or page"},
      {"list pages", 5000, 1024, 8192, false, "Bad Block Table Size exceeds the table block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::Geometry g = Wsp();
    if (c.img == 8192) g.devBlocks = 8192;
    g.imgBlocks = c.img;
    SchemeHarness h(g);
    h.Host().SettingSet("Bad Block Table Size", c.t);
    h.Host().SettingSet("Bit Mask Table Size", c.k);
    if (c.dropT) h.Host().SettingRemove("Bad Block Table Size");
    const sim::HostRaise r = RaiseOf([&] { h.Build(148); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.file, "BBMgr_MTK_WSP");
  }
}

TEST(MtkWsp, OutOfRangeBlocksAndPagesRaise) {
  SchemeHarness h(Wsp());
  BadBlockMgr* s = Build(h);
  ASSERT_NE(s, nullptr);
  h.PowerUp({});
  EXPECT_EQ(RaiseOf([&] { Translate(s, 2048); }).code, 40u);
  BlockSlice slice(h.Geo(), 2047);
  EXPECT_EQ(RaiseOf([&] { PageOf(s, 2047, 8, 0, slice.info, 16); }).code, 40u);
}

}  // namespace
