// HiFFS map-block schemes: 214 (two map copies, replacements from the top of
// the reserved area) and 163 (boot area, map copies of several pages with
// their spare codes).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "schemes/ftl/BBMgr_HiFFS_ADI.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::SchemeHarness;
using V = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

sim::HostRaise RaiseOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const sim::HostRaise& r) {
    return r;
  }
  ADD_FAILURE() << "no raise";
  return sim::HostRaise(0, 0, "", nullptr);
}

V Translate(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {0, 0, 0, 0};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

const unsigned char* PageFor(SchemeHarness& h, uint32_t block, uint32_t page, int dut) {
  ImagePageInfo info = h.Slice(block, 1);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  h.Scheme()->PageDataGet(block, page, mode, data, info);
  return mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut];
}

// 512 blocks of two pages, the image as large as the device.
harness::Geometry Small(uint32_t badMax = 80) {
  harness::Geometry g;
  g.devBlocks = 512;
  g.imgBlocks = 512;
  g.pagesPerBlk = 2;
  g.badMax = badMax;
  g.imageBlocks = 512;
  return g;
}

uint32_t Entry(const unsigned char* page, uint32_t i) {
  return plat::GetLE32(page + 12 + 4 * i);
}

uint32_t Sum(const unsigned char* page) {
  uint32_t s = 0;
  for (uint32_t o = 0; o < 508; o += 4) s += plat::GetLE32(page + o);
  return s;
}

// ---- 214 -----------------------------------------------------------------------

TEST(TdHiffs, LimitAbove120Refused) {
  SchemeHarness h(Small(121));
  const sim::HostRaise r = RaiseOf([&] { h.Build(214); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "Too many bad block allowed");
  EXPECT_TRUE(
      h.LogHas("ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #121\n"));
}

TEST(TdHiffs, MapPagesAndReplacements) {
  SchemeHarness h(Small());
  BadBlockMgr* s = h.Build(214);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(
      h.LogHas("The two sectors(#431, #430) of sector table are reserved as 'BBM map blocks' and there "
               "should be empty in "
               "your data file\n"));
  for (uint32_t b : {0u, 429u, 430u, 431u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {432u, 511u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  // DUT 1: two bad image blocks; DUT 2: the top block bad too; DUT 3: the
  // area's first block bad.
  EXPECT_FALSE(h.PowerUp({{V{}, V{10, 11}, V{10, 511}, V{430}}}));
  EXPECT_EQ(Translate(s, 10), (V{10, 511, 510, 10}));
  EXPECT_EQ(Translate(s, 11), (V{11, 510, 11, 11}));
  EXPECT_EQ(Translate(s, 430), (V{430, 430, 430, 431}));
  EXPECT_EQ(Translate(s, 431), (V{431, 431, 431, 432}));
  h.CheckLayout();

  const uint32_t kFree = 0x00FFFFFF, kMap = 0x00FFFFFC, kBad = 0x00FFFFF9;
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    // Logical 430 carries the first copy (byte 4 = 1), logical 431 the second.
    Bytes first(PageFor(h, 430, 0, d), PageFor(h, 430, 0, d) + 2112);
    const unsigned char* second = PageFor(h, 431, 0, d);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 12),
              (Bytes{0x0E, 0xC7, 0xB3, 0x5D, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(second[4], 0);
    EXPECT_EQ(plat::GetLE32(&first[508]), Sum(first.data()));
    EXPECT_EQ(plat::GetLE32(second + 508), Sum(second));
    EXPECT_EQ(plat::GetLE32(second + 508), Sum(first.data()) - 1);
    for (uint32_t i = 0; i < 2112; ++i) {
      if (i == 4 || (i >= 508 && i <= 511)) continue;
      ASSERT_EQ(first[i], second[i]) << i;
    }
    for (uint32_t i = 492; i < 508; ++i) EXPECT_EQ(first[i], 0) << i;
    for (uint32_t i = 512; i < 2112; ++i) ASSERT_EQ(first[i], 0xFF) << i;
    for (uint32_t i = 82; i < 120; ++i) EXPECT_EQ(Entry(first.data(), i), 0xFFFFFFFFu) << i;
    V want(82, kFree);
    want[0] = want[1] = kMap;
    if (d == 1) want[81] = 10, want[80] = 11;
    if (d == 2) want[81] = kBad, want[80] = 10;
    if (d == 3) want[0] = kBad, want[2] = kMap;
    for (uint32_t i = 0; i < 82; ++i) EXPECT_EQ(Entry(first.data(), i), want[i]) << i;
  }
  // Other pages of the map blocks are the image's.
  EXPECT_EQ(PageFor(h, 430, 1, 0), h.Host().Image().data() + (430 * 2 + 1) * 2112);
}

TEST(TdHiffs, AreaEntriesPastTheMapPageAreLeftOut) {
  // 120 allowed: the area has 122 blocks but the page 120 entries.
  SchemeHarness h(Small(120));
  BadBlockMgr* s = h.Build(214);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{10, 11, 12}, V{}, V{}, V{}}}));
  EXPECT_EQ(Translate(s, 10)[0], 511u);
  const unsigned char* p = PageFor(h, 390, 0, 0);
  EXPECT_EQ(Entry(p, 119), 12u);  // block 509
  for (uint32_t i = 492; i < 508; ++i) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(plat::GetLE32(p + 508), Sum(p));
}

TEST(TdHiffs, RandomBadBlocksKeepTheLayout) {
  for (harness::Pattern p : harness::AllPatterns()) {
    SchemeHarness h(Small());
    h.ContextSet(harness::PatternName(p));
    ASSERT_NE(h.Build(214), nullptr);
    h.PowerUp(harness::MakePattern(p, h.Geo(), 3));
    h.CheckLayout(h.FailedDuts());
  }
}

// ---- 163 -----------------------------------------------------------------------

harness::Geometry Adi(uint32_t badMax = 20) {
  harness::Geometry g;
  g.devBlocks = 1024;
  g.imgBlocks = 1024;
  g.pagesPerBlk = 2;
  g.badMax = badMax;
  g.imageBlocks = 1024;
  return g;
}

BBMgr_ADI_HiFFS* AdiOf(SchemeHarness& h) {
  return static_cast<BBMgr_ADI_HiFFS*>(h.Scheme());
}

TEST(AdiHiffs, TwoOnePageCopiesAtTheAreaStart) {
  SchemeHarness h(Adi());
  h.Host().SettingSet("HiFFS Version", 0);
  h.Host().SettingSet("BootCode SizeBlock", 8);
  h.Host().JobParamSet(8, 1);
  BadBlockMgr* s = h.Build(163);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(AdiOf(h)->m_rbaStart, 1002u);
  EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
  EXPECT_TRUE(h.Host().SectorSelected(1, 1002));
  EXPECT_TRUE(h.Host().SectorSelected(0, 1003));
  // DUT 3: the second copy's block and the next are bad: the copy passes
  // over both.
  EXPECT_FALSE(h.PowerUp({{V{}, V{100}, V{1002}, V{1003, 1004}}}));
  EXPECT_EQ(Translate(s, 1002), (V{1002, 1002, 1003, 1002}));
  EXPECT_EQ(Translate(s, 1003), (V{1003, 1003, 1004, 1005}));
  // A bad image block goes to the last device block, the top table word.
  EXPECT_EQ(Translate(s, 100), (V{100, 1023, 100, 100}));
  h.CheckLayout();
  for (uint32_t copy = 0; copy < 2; ++copy) {
    for (int d = 0; d < 4; ++d) {
      SCOPED_TRACE(std::to_string(copy) + "/" + std::to_string(d));
      const unsigned char* p = PageFor(h, 1002 + copy, 0, d);
      EXPECT_EQ(Bytes(p, p + 12),
                (Bytes{0x0E, 0xC7, 0xB3, 0x5D, static_cast<uint8_t>(copy), 0, 0, 0, 0, 0, 0, 0}));
      V want(22, 0x00FFFFFF);
      want[0] = want[1] = 0x00FFFFFC;
      if (d == 1) want[21] = 100;
      // DUT 2: the first copy's block is bad; the copies move up, and the
      // bad block takes a replacement from the top like any other.
      if (d == 2) want[0] = 0x00FFFFF9, want[2] = 0x00FFFFFC, want[21] = 1002;
      if (d == 3) want[1] = want[2] = 0x00FFFFF9, want[3] = 0x00FFFFFC, want[21] = 1003;
      for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(Entry(p, i), want[i]) << i;
      for (uint32_t i = 22; i < 120; ++i) EXPECT_EQ(Entry(p, i), 0xFFFFFFFFu) << i;
      EXPECT_EQ(plat::GetLE32(p + 508), Sum(p));
      // Spare: FF x 8, the code of the first 512 bytes, the spare code.
      uint8_t ecc[3];
      AdiOf(h)->MakeECC(p, ecc);
      EXPECT_EQ(Bytes(p + 2048, p + 2064), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, ecc[0],
                                                  ecc[1], ecc[2], 0xFF, 0xFF, 0xFF, 0x00, 0xFF}));
    }
  }
  EXPECT_EQ(plat::GetLE32(PageFor(h, 1002, 0, 0) + 4), 0u);
  EXPECT_EQ(plat::GetLE32(PageFor(h, 1003, 0, 0) + 4), 1u);
  // One page per copy: the next page is blank.
  const unsigned char* blank = PageFor(h, 1002, 1, 0);
  for (uint32_t i = 0; i < 2112; ++i) ASSERT_EQ(blank[i], 0xFF) << i;
  // With the host's byte-order parameter 0 a 16-bit page is exchanged in pairs.
  h.Host().JobParamSet(8, 0);
  const unsigned char* swapped = PageFor(h, 1002, 0, 0);
  EXPECT_EQ(Bytes(swapped, swapped + 4), (Bytes{0xC7, 0x0E, 0x5D, 0xB3}));
}

TEST(AdiHiffs, CodeGoldens) {
  SchemeHarness h(Adi());
  h.Host().SettingSet("HiFFS Version", 2);
  h.Host().SettingSet("BootCode SizeBlock", 8);
  ASSERT_NE(h.Build(163), nullptr);
  Bytes sector(512, 0);
  uint8_t ecc[3];
  AdiOf(h)->MakeECC(sector.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xFF, 0xFF, 0xFF}));
  sector[0] = 0x01;
  AdiOf(h)->MakeECC(sector.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xAA, 0xAA, 0xAA}));
  // Byte 1 alone: its index sets LP1, so the 16-bit packing moves it into
  // byte 2 bit 3 (8-bit: byte 2 bit 5).
  sector[0] = 0;
  sector[1] = 0x01;
  AdiOf(h)->MakeECC(sector.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xAA, 0xAA, 0xA6}));
  const uint8_t ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  BBMgr_ADI_HiFFS::ECC_SpareGen(ones, ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xFF, 0xFF, 0x00}));
  const uint8_t one[6] = {0x01, 0, 0, 0, 0, 0};
  BBMgr_ADI_HiFFS::ECC_SpareGen(one, ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xF8, 0xDC, 47}));
}

TEST(AdiHiffs, ThreePagesPerCopyAndTheBootArea) {
  SchemeHarness h(Adi(298));
  h.Host().SettingSet("HiFFS Version", 2);
  h.Host().SettingSet("BootCode SizeBlock", 6);
  h.Host().JobParamSet(8, 1);
  BadBlockMgr* s = h.Build(163);
  ASSERT_NE(s, nullptr);
  for (uint32_t b = 0; b < 9; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 6 || b == 8) << b;
  EXPECT_FALSE(h.PowerUp({{V{5}, V{}, V{}, V{}}}));
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Translate(s, i)[0], i < 5 ? i : i + 1) << i;
  const uint32_t copy1 = AdiOf(h)->m_imageBlkCnt + 1;
  EXPECT_EQ(plat::GetLE32(PageFor(h, copy1, 2, 1) + 4), 5u);  // dwSequence = page + 3 m
  EXPECT_EQ(plat::GetLE32(PageFor(h, copy1, 2, 1) + 8), 2u);
  EXPECT_EQ(Entry(PageFor(h, copy1, 2, 1), 59), 0x00FFFFFFu);  // entry 299
  EXPECT_EQ(Entry(PageFor(h, copy1, 2, 1), 60), 0xFFFFFFFFu);
}

TEST(AdiHiffs, BootAreaShortAndMissingSetting) {
  {
    SchemeHarness h(Adi());
    h.Host().SettingSet("HiFFS Version", 2);
    h.Host().SettingSet("BootCode SizeBlock", 7);
    ASSERT_NE(h.Build(163), nullptr);
    h.PowerUp({{V{}, V{}, V{2, 3}, V{}}});
    EXPECT_EQ(h.FailedDuts(), 0x4);
    EXPECT_TRUE(h.LogHas(
        "There are too many bad blocks in boot partition on the device need:1 blocks of padding on DUT2 \n"));
  }
  {
    SchemeHarness h(Adi());
    h.Host().SettingSet("BootCode SizeBlock", 7);
    const sim::HostRaise r = RaiseOf([&] { h.Build(163); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "Missing parameter: HiFFS Version");
  }
}

TEST(AdiHiffs, RandomBadBlocksKeepTheLayout) {
  for (harness::Pattern p : harness::AllPatterns()) {
    SchemeHarness h(Adi(40));
    h.ContextSet(harness::PatternName(p));
    h.Host().SettingSet("HiFFS Version", 3);
    h.Host().SettingSet("BootCode SizeBlock", 8);
    ASSERT_NE(h.Build(163), nullptr);
    h.PowerUp(harness::MakePattern(p, h.Geo(), 5));
    h.CheckLayout(h.FailedDuts());
  }
}

}  // namespace
