// Skip schemes with boot data: 84 "Skip with DPS" (the image's last four
// blocks on the four highest good blocks with a boot table rewritten per
// socket) and 267 "Skip Avaya" (a partition header in page 0 of block 0).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ecc/BchM13.h"
#include "platform/ByteOrder.h"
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

// ---- 84 Skip with DPS ------------------------------------------------------------

// The device the format is made for: 8-bit bus, 2112-byte pages; two pages
// per block keep the image small.
harness::Geometry DpsGeo() {
  harness::Geometry g;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  g.pagesPerBlk = 2;
  g.imageBlocks = 4016;
  return g;
}

uint32_t TableAt(uint32_t i) {
  return i <= 8 ? 104 + 48 * i : 120 + 48 * i;
}

TEST(Dps, LastFourBlocksOnTheHighestGoodBlocks) {
  SchemeHarness h(DpsGeo());
  BadBlockMgr* s = h.Build(84);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->NumBlocksProgGet(), 4016u);
  EXPECT_EQ(s->NumBlocksReadGet(), 4012u);
  EXPECT_FALSE(h.PowerUp({{V{}, V{4095}, V{4092, 4094}, V{1, 2}}}));
  EXPECT_EQ(Translate(s, 4012), (V{4092, 4091, 4090, 4092}));
  EXPECT_EQ(Translate(s, 4013), (V{4093, 4092, 4091, 4093}));
  EXPECT_EQ(Translate(s, 4014), (V{4094, 4093, 4093, 4094}));
  EXPECT_EQ(Translate(s, 4015), (V{4095, 4094, 4095, 4095}));
  EXPECT_EQ(Translate(s, 4011), (V{4011, 4011, 4011, 4013}));
  h.CheckLayout();

  ASSERT_EQ(s->HasSpecialBBmark(), 1);
  const unsigned short* t = s->GetSpecialBBmark();
  for (int i = 0; i < 55; ++i) EXPECT_EQ(t[i], i == 0 || i == 53 ? 3 : i == 54 ? 15 : 0) << i;
}

TEST(Dps, BootPageRewrittenPerSocket) {
  SchemeHarness h(DpsGeo());
  Bytes image = h.Host().Image();
  const size_t page0 = size_t{4013} * 2 * 2112;
  uint8_t* p = &image[page0];
  plat::PutLE32(p + 52, 5);
  const uint32_t entries[16] = {10, 20, 30, 25, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 4090};
  for (uint32_t i = 0; i < 16; ++i) plat::PutLE32(p + TableAt(i), entries[i]);
  // Sector 2: one set bit, bit 0 of data byte 0; sector 3: all ones.
  memset(p + 2 * 528, 0, 512);
  p[2 * 528] = 0x01;
  memset(p + 3 * 528, 0xFF, 512);
  h.Host().ImageSet(image);
  BadBlockMgr* s = h.Build(84);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{}, V{5, 6}, V{4089, 4095}, V{15, 25}}}));

  const uint32_t head[4][3] = {{10, 20, 30}, {12, 22, 32}, {10, 20, 30}, {10, 21, 32}};
  const uint32_t v52[4] = {5, 7, 5, 5}, last[4] = {4090, 4090, 4088, 4090};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    const unsigned char* q = PageFor(h, 4013, 0, d);
    EXPECT_EQ(plat::GetLE32(q + 52), v52[d]);
    EXPECT_EQ(plat::GetLE32(q + 68), h.Bad()[d].size());
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(plat::GetLE32(q + TableAt(i)), head[d][i]) << i;
    for (uint32_t i = 3; i < 15; ++i) EXPECT_EQ(plat::GetLE32(q + TableAt(i)), entries[i]) << i;
    EXPECT_EQ(plat::GetLE32(q + TableAt(15)), last[d]);
    EXPECT_EQ(Bytes(q + 2 * 528 + 518, q + 2 * 528 + 521), (Bytes{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(Bytes(q + 3 * 528 + 518, q + 3 * 528 + 521), (Bytes{0xFF, 0xFF, 0xFF}));
    // Everything else is the image's page.
    EXPECT_EQ(memcmp(q + 521, p + 521, 528 - 521), 0);
    EXPECT_EQ(memcmp(q + 2 * 528, p + 2 * 528, 518), 0);
  }
  // Only page 0 of the last four logical blocks is rewritten.
  EXPECT_EQ(PageFor(h, 4013, 1, 0), h.Host().Image().data() + page0 + 2112);
  EXPECT_EQ(PageFor(h, 4011, 0, 0), h.Host().Image().data() + size_t{4011} * 2 * 2112);
}

TEST(Dps, SixteenBitBusRefused) {
  harness::Geometry g = DpsGeo();
  g.width = 16;
  g.mainWords = 1024;
  g.spareWords = 32;
  g.imageBlocks = 4;
  SchemeHarness h(g);
  const sim::HostRaise r = RaiseOf([&] { h.Build(84); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "device data width specified niether 16 nor 8!?");
}

// ---- 267 Skip Avaya --------------------------------------------------------------

constexpr uint32_t kBs = 0x20000;  // 64 pages of 2048 main bytes

// Nine contiguous partitions of ten blocks, eight image blocks each.
void AvayaParts(SchemeHarness& h) {
  for (uint32_t k = 1; k <= 9; ++k) {
    const std::string n = "QMP Partition " + std::to_string(k) + " ";
    h.Host().SettingSet(n + "Start", 10 * (k - 1));
    h.Host().SettingSet(n + "End", 10 * k - 1);
    h.Host().SettingSet(n + "Length", 8);
  }
}

TEST(Avaya, HeaderRecordsPerSocket) {
  SchemeHarness h;
  AvayaParts(h);
  BadBlockMgr* s = h.Build(267);
  ASSERT_NE(s, nullptr);
  for (uint32_t b = 0; b < 100; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 88 && b % 10 < 8) << b;
  EXPECT_FALSE(h.Host().SectorSelected(1, 4095));
  EXPECT_FALSE(h.PowerUp({{V{}, V{3}, V{}, V{}}}));

  static const char* const kNames[9] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                        "k1",    "root0", "root1", "AvayaFS"};
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    const unsigned char* q = PageFor(h, 0, 0, d);
    EXPECT_EQ(Bytes(q, q + 8), (Bytes{0xAD, 0xF1, 0x05, 0xB0, 9, 0, 0, 0}));
    // DUT 1 (block 3 bad): the first partition spans 11 blocks, the others
    // follow it.
    const uint32_t shift = d == 1 ? 1 : 0;
    for (uint32_t k = 0; k < 9; ++k) {
      const unsigned char* r = q + 8 + 28 * k;
      EXPECT_EQ(plat::GetLE32(r), k == 0 ? 0 : (10 * k + shift) * kBs) << k;
      EXPECT_EQ(plat::GetLE32(r + 4), 8 * kBs) << k;
      EXPECT_EQ(plat::GetLE32(r + 8), (k == 0 ? 10 + shift : 10) * kBs) << k;
      char name[17] = {};
      memcpy(name, r + 12, 16);
      EXPECT_STREQ(name, kNames[k]);
      EXPECT_EQ(r[12 + strlen(kNames[k])], 0);
    }
    for (int i = 260; i < 428; ++i) ASSERT_EQ(q[i], 0) << i;
    for (int i = 428; i < 2048; ++i) ASSERT_EQ(q[i], 0xFF) << i;
    // Spare: 0xFF, 0x85 0x19, then each quarter's 13 BCH bytes.
    EXPECT_EQ(Bytes(q + 2048, q + 2051), (Bytes{0xFF, 0x85, 0x19}));
    codeparams cp;
    decparams dp;
    initialize_BCH(&cp, &dp);
    uint8_t parity[13];
    bch_compute_checks(&cp, q, parity);
    EXPECT_EQ(Bytes(q + 2051, q + 2064), Bytes(parity, parity + 13));
    for (int j = 1; j < 4; ++j) {
      EXPECT_EQ(Bytes(q + 2048 + 3 + 16 * j, q + 2048 + 6 + 16 * j), (Bytes{0x10, 0xAE, 0xD1})) << j;
      EXPECT_EQ(q[2048 + 16 * j], 0xFF);
      EXPECT_EQ(q[2048 + 16 * j + 1], 0xFF);
    }
  }
  // Other pages are the image's.
  EXPECT_EQ(PageFor(h, 0, 1, 0), h.Host().Image().data() + 2112);
}

TEST(Avaya, PartitionsMustBeContiguous) {
  SchemeHarness h;
  AvayaParts(h);
  h.Host().SettingSet("QMP Partition 2 Start", 11);
  EXPECT_EQ(RaiseOf([&] { h.Build(267); }).code, 40u);
  EXPECT_TRUE(h.LogHas("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!"));
  EXPECT_TRUE(h.LogHas("Partition 1 start 11 not contiguous with Parition 0 end 9\n"));
}

TEST(Avaya, UnsetEndStopsThePowerUp) {
  SchemeHarness h;
  AvayaParts(h);
  h.Host().SettingRemove("QMP Partition 9 End");
  ASSERT_NE(h.Build(267), nullptr);
  const sim::HostRaise r = RaiseOf([&] { h.PowerUp({}); });
  EXPECT_EQ(r.code, 40u);
  EXPECT_EQ(r.message,
            "QMP Partition 9 End is not set: the header's record \"AvayaFS\" needs partitions 1 to 9");
}

}  // namespace
