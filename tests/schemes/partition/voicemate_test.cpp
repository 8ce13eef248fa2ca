// Schemes 51 and 65 "Voicemate2": the fixed region maps with their floating
// runs, the management page with its check codes, and the address tables
// rewritten per DUT.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "schemes/partition/BBMgr_Voicemate2.h"
#include "schemes/partition/BBMgr_Voicemate2_1_27.h"
#include "schemes/partition/Voicemate2Layout.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using V = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kDev = 2048;

// 2048 blocks of two 2112-byte pages: the fixed regions fit, the work space
// stays small.
harness::Geometry Geo() {
  harness::Geometry g;
  g.devBlocks = kDev;
  g.imgBlocks = kDev;
  g.pagesPerBlk = 2;
  return g;
}
constexpr uint32_t kBlockBytes = 2 * 2112;
constexpr uint32_t kAbs = 2 * 2048;  // address block size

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

// A whole-device image of empty table entries; tables are set per test.
struct Rig {
  explicit Rig(uint32_t scheme, uint32_t languages = 4, uint32_t slots = 0,
               const harness::Geometry& g = Geo())
      : h(g), number(scheme) {
    image.assign(size_t{kDev} * kBlockBytes, 0xFF);
    if (scheme == 65) h.Host().SettingSet("Voicemate2 - language cnt", languages);
    if (slots == 0) slots = scheme == 51 ? 100 : 20 + 30 * languages;
    h.Host().WorkSpaceSizeSet(slots * kBlockBytes);
  }
  void Put(uint32_t block, uint32_t offset, uint32_t v) {
    plat::PutBE32(&image[size_t{block} * kBlockBytes + offset], v);
  }
  uint32_t ImageAt(uint32_t block, uint32_t offset) const {
    return plat::GetBE32(&image[size_t{block} * kBlockBytes + offset]);
  }
  BadBlockMgr* Build() {
    h.Host().ImageSet(image);
    return h.Build(number);
  }
  // The page data DUT d gets for a page of a logical block.
  const unsigned char* Page(uint32_t block, uint32_t page, int dut) {
    ImagePageInfo info = h.Slice(block, 1);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
    h.Scheme()->PageDataGet(block, page, mode, data, info);
    return mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut];
  }
  uint32_t At(uint32_t block, uint32_t offset, int dut) {
    return plat::GetBE32(Page(block, offset / 2112, dut) + offset % 2112);
  }
  uint32_t Entry(int dut, uint32_t i) { return plat::GetBE32(Page(0, 0, dut) + vm2::EntryOffset(i)) / kAbs; }

  SchemeHarness h;
  uint32_t number;
  Bytes image;
};

// On every active DUT: selected logical blocks on distinct good blocks of
// the device; a block its region has no room for is unmapped.
void CheckMap(Rig& r, uint8_t skip) {
  std::set<uint32_t> used[4];
  for (uint32_t l = 0; l < kDev; ++l) {
    if (!r.h.Host().SectorSelected(1, l)) continue;
    const V p = Translate(r.h.Scheme(), l);
    for (int d = 0; d < 4; ++d) {
      if ((skip >> d) & 1) continue;
      if (p[d] == kNone) continue;
      const auto& bad = r.h.Bad()[d];
      ASSERT_LT(p[d], kDev) << r.h.Context() << " DUT " << d << " logical " << l;
      ASSERT_FALSE(std::count(bad.begin(), bad.end(), p[d])) << r.h.Context() << " DUT " << d << " " << l;
      ASSERT_TRUE(used[d].insert(p[d]).second) << r.h.Context() << " DUT " << d << " shares " << p[d];
    }
  }
}

TEST(Voicemate2, CheckCodeGoldens) {
  const uint8_t four[4] = {0x61, 0x62, 0x63, 0x00};
  EXPECT_EQ(vm2::CheckCode(four, 4), 0x000F0003u);
  Bytes half(128, 0xFF);
  EXPECT_EQ(vm2::CheckCode(half.data(), 128), 0u);
  // One set bit in byte 5: column bits 0, 2, 4; line bits for index 5 =
  // 0000101 (odd halves of bits 0 and 2, even halves of the others).
  Bytes one(128, 0);
  one[5] = 0x01;
  EXPECT_EQ(vm2::CheckCode(one.data(), 128), 0x00151566u);
  EXPECT_EQ(vm2::SwapByte(0x01), 0x80);
  EXPECT_EQ(vm2::SwapByte(0xCA), 0x53);
}

TEST(Voicemate2, NoBadBlocks) {
  Rig r(51);
  BadBlockMgr* s = r.Build();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(r.h.PowerUp({}));
  EXPECT_EQ(s->NumBlocksProgGet(), kDev);
  const uint32_t a0 = kDev - 1524;
  for (uint32_t n = 0; n < kDev; ++n) {
    const uint32_t p = (n >= 82 && n <= 192) ? 192 : n;
    ASSERT_EQ(Translate(s, n), (V{p, p, p, p})) << n;
  }
  EXPECT_TRUE(r.h.Host().SectorSelected(1, 65));
  for (uint32_t b = 80; b < 195; ++b) EXPECT_EQ(r.h.Host().SectorSelected(1, b), b < 82 || b > 191) << b;
  EXPECT_EQ(RaiseOf([&] { Translate(s, kDev); }).code, 40u);

  const unsigned char* page = r.Page(0, 0, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page), 10), "Voicemate2");
  const V head = {1,  65, 65, 67, 67, 69, 69,  71,  71,  73,  73,  75,         75,
                  77, 77, 79, 79, 82, 82, 193, 193, 449, 449, 513, kDev - 330, kDev};
  for (uint32_t i = 0; i < head.size(); ++i) EXPECT_EQ(r.Entry(3, i), head[i]) << i;
  for (uint32_t m = 0; m < 3; ++m) {
    const uint32_t a = a0 + 398 * m;
    const V area = {a, a + 2, a + 68, a + 68, a + 69, a + 398};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(r.Entry(3, 100 + 6 * m + k), area[k]) << m << "/" << k;
  }
  // The check codes cover their halves with their own bytes still 0xFF.
  Bytes half(page, page + 128);
  for (int i = 124; i < 128; ++i) half[i] = 0xFF;
  EXPECT_EQ(plat::GetBE32(page + 124), vm2::CheckCode(half.data(), 128));
  EXPECT_EQ(page[124], 0);
  half.assign(page + 128, page + 256);
  for (int i = 124; i < 128; ++i) half[i] = 0xFF;
  EXPECT_EQ(plat::GetBE32(page + 252), vm2::CheckCode(half.data(), 128));
  for (uint32_t i = 114; i < 124; ++i) EXPECT_EQ(page[i], 0xFF) << i;
  for (uint32_t i = 200; i < 252; ++i) EXPECT_EQ(page[i], 0xFF) << i;
  for (uint32_t i = 256; i < 2112; ++i) ASSERT_EQ(page[i], 0xFF) << i;
  // The page goes to page 0 of logical blocks 0 and 65 only.
  EXPECT_EQ(r.Page(65, 0, 3), page);
  EXPECT_NE(r.Page(65, 1, 3), page);
  EXPECT_NE(r.Page(0, 1, 3), page);
}

TEST(Voicemate2, BadBlocksMoveTheFloatingRuns) {
  Rig r(51);
  BadBlockMgr* s = r.Build();
  ASSERT_NE(s, nullptr);
  const uint32_t a1 = kDev - 1524 + 398;
  // DUT 0: pair and triple moved by 66; DUT 1: the triple by 80; DUT 2: a
  // bad block in 1-64 and at the start of area 1; DUT 3: in the tail.
  EXPECT_FALSE(r.h.PowerUp({{V{66}, V{80}, V{5, a1 + 1}, V{kDev - 3}}}));
  EXPECT_EQ(Translate(s, 65), (V{67, 65, 65, 65}));
  EXPECT_EQ(Translate(s, 66), (V{68, 66, 66, 66}));
  EXPECT_EQ(Translate(s, 78), (V{80, 78, 78, 78}));
  EXPECT_EQ(Translate(s, 79), (V{81, 81, 79, 79}));
  EXPECT_EQ(Translate(s, 81), (V{83, 83, 81, 81}));
  EXPECT_EQ(r.Entry(0, 2), 67u);
  EXPECT_EQ(r.Entry(0, 15), 81u);
  EXPECT_EQ(r.Entry(1, 16), 81u);
  EXPECT_EQ(r.Entry(1, 17), 84u);
  EXPECT_EQ(r.Entry(1, 18), 84u);
  EXPECT_EQ(r.Entry(1, 14), 77u);
  // Region 1-64 one block short on DUT 2: its last image block has no place.
  EXPECT_EQ(Translate(s, 63), (V{63, 63, 64, 63}));
  EXPECT_EQ(Translate(s, 64), (V{64, 64, kNone, 64}));
  EXPECT_EQ(r.Entry(2, 0), 1u);
  // Area 1 on DUT 2: pairs at a1+2 and a1+4, then skipping from a1+6.
  EXPECT_EQ(Translate(s, a1), (V{a1, a1, a1 + 2, a1}));
  EXPECT_EQ(Translate(s, a1 + 3), (V{a1 + 3, a1 + 3, a1 + 5, a1 + 3}));
  EXPECT_EQ(Translate(s, a1 + 4), (V{a1 + 4, a1 + 4, a1 + 6, a1 + 4}));
  EXPECT_EQ(Translate(s, a1 + 65), (V{a1 + 65, a1 + 65, a1 + 67, a1 + 65}));
  EXPECT_EQ(Translate(s, a1 + 66), (V{a1 + 66, a1 + 66, kNone, a1 + 66}));
  EXPECT_EQ(r.Entry(2, 106), a1 + 2);
  EXPECT_EQ(r.Entry(2, 107), a1 + 4);
  // The tail one block short on DUT 3: the last image block is left out
  // there instead of ending the job.
  EXPECT_EQ(Translate(s, kDev - 2), (V{kDev - 2, kDev - 2, kDev - 2, kDev - 1}));
  EXPECT_EQ(Translate(s, kDev - 1), (V{kDev - 1, kDev - 1, kDev - 1, kNone}));
  // Bad-block entries from byte 256.
  EXPECT_EQ(r.Entry(2, 200), 5u);
  EXPECT_EQ(r.Entry(2, 201), a1 + 1);
  EXPECT_EQ(plat::GetBE32(r.Page(0, 0, 2) + 264), kNone);
  CheckMap(r, 0);
}

TEST(Voicemate2, BadBlockEntriesWrapAfterTwoHundred) {
  harness::Geometry g = Geo();
  g.badMax = 210;
  Rig r(51, 4, 0, g);
  ASSERT_NE(r.Build(), nullptr);
  V bad;
  for (uint32_t b = 0; b < 203; ++b) bad.push_back(600 + b);
  EXPECT_FALSE(r.h.PowerUp({{bad, {}, {}, {}}}));
  EXPECT_EQ(r.Entry(0, 200), 800u);  // list entry 200 over entry 0
  EXPECT_EQ(r.Entry(0, 202), 802u);
  EXPECT_EQ(r.Entry(0, 203), 603u);
  EXPECT_EQ(r.Entry(0, 399), 799u);
}

TEST(Voicemate2, AddressTablesFollowEachDutsBlocks) {
  Rig r(51);
  const uint32_t a0 = kDev - 1524;
  // Area 0's first table: into the gap, into a skipped region, empty, and
  // into block 70 (a pair block, unchanged without bad blocks).
  r.Put(a0, 0, 100 * kAbs + 0x10);
  r.Put(a0, 4, 300 * kAbs + 0x20);
  r.Put(a0, 8, kNone);
  r.Put(a0, 2112 + 12, 70 * kAbs);  // on the table block's second page
  r.Put(a0 + 68, 16, 600 * kAbs);
  // Block 79: everything into the triple's last block.
  r.Put(79, 0, 10 * kAbs + 0x123);
  r.Put(79, 4, 81 * kAbs + 0x44);
  r.Put(79, 8, 83 * kAbs + 0x44);
  BadBlockMgr* s = r.Build();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(r.h.PowerUp({{{}, V{200, 595}, V{80}, V{192}}}));

  const V gap = {192, 192, 192, 100};  // block 192 is bad on DUT 3
  const V skipped = {300, 301, 300, 300};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(r.At(a0, 0, d), gap[d] * kAbs + 0x10);
    EXPECT_EQ(r.At(a0, 4, d), skipped[d] * kAbs + 0x20);
    EXPECT_EQ(r.At(a0, 8, d), kNone);
    EXPECT_EQ(r.At(a0, 2112 + 12, d), 70 * kAbs);
    EXPECT_EQ(r.At(a0 + 68, 16, d), d == 1 ? 601 * kAbs : 600 * kAbs);
    // The code block holds each new entry's code; others keep the image.
    for (uint32_t o : {0u, 4u}) {
      const uint32_t v = r.At(a0, o, d);
      if (v == r.ImageAt(a0, o)) {
        EXPECT_EQ(r.At(a0 + 2, o, d), kNone);
      } else {
        uint8_t b[4];
        plat::PutBE32(b, v);
        EXPECT_EQ(r.At(a0 + 2, o, d), vm2::CheckCode(b, 4));
      }
    }
    const uint32_t t2 = d == 2 ? 83 : 81;
    EXPECT_EQ(r.At(79, 0, d), t2 * kAbs + 0x123);
    EXPECT_EQ(r.At(79, 4, d), t2 * kAbs + 0x44);
    EXPECT_EQ(r.At(79, 8, d), t2 * kAbs + 0x44);
    EXPECT_EQ(r.At(80, 0, d) >> 24, 0u);
  }
  EXPECT_EQ(r.At(80, 8, 2), kNone);  // already in DUT 2's block 83
  // The image itself is untouched; a second power-up starts from it again.
  EXPECT_EQ(r.h.Host().Image()[size_t{a0} * kBlockBytes], 0);
  EXPECT_FALSE(r.h.PowerUp({}));
  EXPECT_EQ(r.At(a0, 4, 1), 300 * kAbs + 0x20);
  EXPECT_EQ(r.At(a0 + 2, 4, 1), kNone);
  EXPECT_EQ(r.At(79, 0, 2), 81 * kAbs + 0x123);
}

TEST(Voicemate2, RandomBadBlocksKeepTheMapSound) {
  for (harness::Pattern p : harness::AllPatterns()) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      for (uint32_t scheme : {51u, 65u}) {
        Rig r(scheme, 4);
        r.h.ContextSet(std::to_string(scheme) + "/" + harness::PatternName(p) + "/" + std::to_string(seed));
        ASSERT_NE(r.Build(), nullptr);
        r.h.PowerUp(harness::MakePattern(p, r.h.Geo(), seed));
        CheckMap(r, r.h.FailedDuts());
      }
    }
  }
}

// A region's bad blocks push its last image block out of the region on that
// DUT: erased, nothing is lost; holding data, the DUT cannot take the image
// and is reported with the block.
TEST(Voicemate2, BlockPushedOutOfItsRegionFailsTheDutWhenItHoldsData) {
  const struct {
    uint32_t scheme;
    std::array<V, 4> bad;
    uint32_t dataBlock;  // image block given data (0: none)
    uint8_t failing;
    std::string line;  // the event-log line, or empty
  } cases[] = {
      {51, {V{}, V{}, V{5}, V{}}, 64, 0x4, "Image block 64 has no block in its region on DUT2 \n"},
      {51, {V{}, V{}, V{5}, V{}}, 0, 0, ""},
      {51, {V{}, V{}, V{5}, V{}}, 63, 0, ""},
      {51,
       {V{}, V{}, V{}, V{kDev - 3}},
       kDev - 1,
       0x8,
       "Image block " + std::to_string(kDev - 1) + " has no block in its region on DUT1 \n"},
      {65, {V{}, V{5}, V{}, V{}}, 64, 0x2, "Image block 64 has no block in its region on DUT3 \n"},
      {65, {V{}, V{5}, V{}, V{}}, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scheme) + " data in " + std::to_string(c.dataBlock));
    Rig r(c.scheme, 4);
    if (c.dataBlock != 0) r.Put(c.dataBlock, 100, 0x12345678);
    ASSERT_NE(r.Build(), nullptr);
    r.h.PowerUp(c.bad);
    EXPECT_EQ(r.h.FailedDuts(), c.failing);
    if (!c.line.empty()) {
      EXPECT_TRUE(r.h.LogHas(c.line)) << r.h.Context();
    }
  }
}

TEST(Voicemate2, WorkSpaceAndDeviceRefused) {
  {
    Rig r(51, 4, 99);
    EXPECT_EQ(RaiseOf([&] { r.Build(); }).code, 545u);
  }
  {
    Rig r(65, 4, 139);
    EXPECT_EQ(RaiseOf([&] { r.Build(); }).code, 545u);
  }
}

// ---- Scheme 65 ----------------------------------------------------------------

TEST(Voicemate2Languages, CountIsMandatoryAndFourOrFive) {
  for (uint32_t n : {3u, 6u}) {
    Rig r(65, n, 200);
    const sim::HostRaise e = RaiseOf([&] { r.Build(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message, "Parameter out of range: Voicemate2 - language cnt ");
    EXPECT_EQ(e.file, "BBMgr_Voicemate2_1_27");
  }
  Rig r(65);
  r.h.Host().SettingRemove("Voicemate2 - language cnt");
  const sim::HostRaise e = RaiseOf([&] { r.Build(); });
  EXPECT_EQ(e.code, 553u);
  EXPECT_EQ(e.message, "Missing parameter: Voicemate2 - language cnt");
}

TEST(Voicemate2Languages, NoBadBlocks) {
  Rig r(65, 4);
  r.Put(80, 0, 10 * kAbs + 8);
  r.Put(84, 0, 10 * kAbs + 8);
  const uint32_t a0 = kDev - 1592;
  r.Put(a0 + 1, 0, 100 * kAbs);
  BadBlockMgr* s = r.Build();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(r.h.PowerUp({{V{}, V{66}, V{}, V{}}}));
  for (uint32_t n = 0; n < kDev; ++n) {
    const uint32_t p = (n >= 88 && n <= 128) ? 128 : n;
    ASSERT_EQ(Translate(s, n)[0], p) << n;
  }
  for (uint32_t b = 86; b < 130; ++b) EXPECT_EQ(r.h.Host().SectorSelected(1, b), b < 88 || b > 127) << b;
  const V head = {1,  65, 65, 66, 68, 68, 70, 70, 72,  72,  74,  74,  76, 76,
                  78, 78, 80, 80, 84, 84, 88, 88, 129, 129, 385, 385, 449};
  for (uint32_t i = 0; i < head.size(); ++i) EXPECT_EQ(r.Entry(0, i), head[i]) << i;
  for (uint32_t i = 118; i < 124; ++i) EXPECT_EQ(r.Page(0, 0, 0)[i], 0xFF) << i;
  for (uint32_t m = 0; m < 4; ++m) EXPECT_EQ(r.Entry(0, 100 + 6 * m + 5), a0 + 398 * (m + 1)) << m;
  EXPECT_EQ(plat::GetBE32(r.Page(0, 0, 0) + vm2::EntryOffset(124)), kNone);  // no fifth area
  // DUT 1, bad 66: X0 = 65, the pairs from 67, Q = 81, R = 85.
  EXPECT_EQ(Translate(s, 65), (V{65, 65, 65, 65}));
  EXPECT_EQ(Translate(s, 66), (V{66, 67, 66, 66}));
  EXPECT_EQ(Translate(s, 80), (V{80, 81, 80, 80}));
  EXPECT_EQ(Translate(s, 87), (V{87, 88, 87, 87}));
  EXPECT_EQ(r.Entry(1, 3), 67u);
  EXPECT_EQ(r.Entry(1, 17), 81u);
  EXPECT_EQ(r.Entry(1, 21), 89u);
  // Tables 80 and 84 move into Q + 2 and R + 2; area tables follow the map.
  EXPECT_EQ(r.At(80, 0, 0), 82 * kAbs + 8);
  EXPECT_EQ(r.At(80, 0, 1), 83 * kAbs + 8);
  EXPECT_EQ(r.At(84, 0, 0), 86 * kAbs + 8);
  EXPECT_EQ(r.At(84, 0, 1), 87 * kAbs + 8);
  EXPECT_EQ(r.At(a0 + 1, 0, 0), 128 * kAbs);
  uint8_t b[4];
  plat::PutBE32(b, 128 * kAbs);
  EXPECT_EQ(r.At(a0 + 3, 0, 0), vm2::CheckCode(b, 4));
  // The last area ends at the device's end.
  EXPECT_EQ(Translate(s, kDev - 1), (V{kDev - 1, kDev - 1, kDev - 1, kDev - 1}));
  r.h.Destroy();
  EXPECT_EQ(r.h.Host().MemOutstandingBlocks(), 0u);
}

}  // namespace
