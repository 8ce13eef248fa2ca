// Scheme 111 "Samsung PocketMory Filesystem": banks, partition roles, the
// VFL context page with its spare codes, and the maps of partitions 2 to 7.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "schemes/ftl/BBMgr_SAM_PocketMory.h"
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

BBMgr_SAMSUNG_Pocketmory* Pm(SchemeHarness& h) {
  return static_cast<BBMgr_SAMSUNG_Pocketmory*>(h.Scheme());
}

// Start, end, length of partitions 1 to 7 within a bank of 2048 blocks.
const uint32_t kLayout[7][3] = {{1, 9, 8},       {10, 13, 1},     {16, 31, 12},     {32, 999, 900},
                                {1000, 1007, 8}, {1008, 1199, 0}, {1200, 2047, 800}};

void Settings(SchemeHarness& h, uint32_t option0) {
  for (uint32_t n = 0; n < 7; ++n) {
    const std::string p = "PocketMory " + std::to_string(n + 1) + " ";
    h.Host().SettingSet(p + "Start", kLayout[n][0]);
    h.Host().SettingSet(p + "End", kLayout[n][1]);
    h.Host().SettingSet(p + "Length", kLayout[n][2]);
    h.Host().SettingSet(p + "Option", n == 0 ? option0 : 0);
  }
}

// Two pages per block keep the image of the first 1001 blocks small.
harness::Geometry Geo() {
  harness::Geometry g;
  g.pagesPerBlk = 2;
  g.imageBlocks = 1001;
  return g;
}

TEST(PocketMory, CodeGoldens) {
  uint8_t ecc[7];
  Bytes ones(512, 0xFF), zeros(512, 0);
  BBMgr_SAMSUNG_Pocketmory::enc_reg(ones.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 7), (Bytes{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
  BBMgr_SAMSUNG_Pocketmory::enc_reg(zeros.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 7), Bytes(7, 0));
}

TEST(PocketMory, BanksAndDivisorFromTheFirstOption) {
  const struct {
    uint32_t option, banks;
  } cases[] = {{0, 1}, {0x01000000, 2}, {0x10000000, 2}, {0x11000000, 4}, {0x00010000, 1}};
  for (const auto& c : cases) {
    SchemeHarness h(Geo());
    Settings(h, c.option);
    ASSERT_NE(h.Build(111), nullptr);
    EXPECT_EQ(Pm(h)->m_dwTotBankNum, c.banks) << c.option;
    EXPECT_EQ(Pm(h)->m_bankStart[c.banks - 1], (c.banks - 1) * (4096 / c.banks)) << c.option;
    EXPECT_EQ(Pm(h)->m_bankOffset[c.banks - 1], (c.banks - 1) * 2048) << c.option;
  }
  // Gaps are deselected; logical block 0 and the context block selected.
  SchemeHarness h(Geo());
  Settings(h, 0);
  ASSERT_NE(h.Build(111), nullptr);
  for (uint32_t b : {0u, 1u, 8u, 10u, 16u, 27u, 1000u, 1007u, 1200u})
    EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {9u, 11u, 15u, 28u, 31u, 2000u, 2047u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
}

TEST(PocketMory, MapsOfThePartitions) {
  SchemeHarness h(Geo());
  Settings(h, 0);
  h.Host().SettingSet("PocketMory 7 End", 4095);
  h.Host().SettingSet("PocketMory 7 Length", 2800);
  BadBlockMgr* s = h.Build(111);
  ASSERT_NE(s, nullptr);
  // DUT 0: bad 40 in partition 4; DUT 1: bad 18 in partition 3 and 3000 in
  // partition 7; DUT 2: the TOC's first block; DUT 3: the first context
  // candidate.
  EXPECT_FALSE(h.PowerUp({{V{40}, V{18, 3000}, V{10}, V{1000}}}));
  EXPECT_EQ(Translate(s, 40), (V{1008, 40, 40, 40}));
  EXPECT_EQ(Translate(s, 16), (V{16, 16, 16, 16}));
  EXPECT_EQ(Translate(s, 18), (V{18, 20, 18, 18}));
  EXPECT_EQ(Translate(s, 19), (V{19, 21, 19, 19}));
  EXPECT_EQ(Translate(s, 10), (V{10, 10, 11, 10}));
  // A bad block past the middle of the device is replaced too.
  EXPECT_EQ(Translate(s, 3000), (V{3000, 1008, 3000, 3000}));
  EXPECT_EQ(Translate(s, 1000), (V{1000, 1000, 1000, 1001}));
  EXPECT_EQ(Translate(s, 5), (V{5, 5, 5, 5}));
  // A reserve block holding a bad block's data is left out of its own
  // logical block there.
  EXPECT_EQ(Translate(s, 1008), (V{0xFFFFFFFFu, 0xFFFFFFFFu, 1008, 1008}));
  EXPECT_EQ(Translate(s, 1009), (V{1009, 1009, 1009, 1009}));
}

TEST(PocketMory, ContextPageAndItsSpare) {
  SchemeHarness h(Geo());
  Settings(h, 0);
  ASSERT_NE(h.Build(111), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{40, 1000}, V{}, V{}, V{}}}));
  ImagePageInfo info = h.Slice(1000, 1);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {};
  h.Scheme()->PageDataGet(1000, 0, mode, data, info);
  ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const unsigned char* p = data[0];
  EXPECT_EQ(plat::GetLE32(p), 0u);
  for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(plat::GetLE16(p + 4 + 2 * k), 1200 + k);
  for (uint32_t i = 24; i < 134; ++i) EXPECT_EQ(p[i], 0xFF) << i;
  EXPECT_EQ(plat::GetLE32(p + 136), 0xFFFFFFFFu);
  EXPECT_EQ(plat::GetLE32(p + 140), 0u);  // candidate 1: (1 + 3) mod 4
  EXPECT_EQ(plat::GetLE16(p + 144), 2u);  // 40 and 1000
  EXPECT_EQ(plat::GetLE16(p + 150), 2u);
  EXPECT_EQ(plat::GetLE16(p + 152), 40u);
  EXPECT_EQ(plat::GetLE16(p + 154), 0u);
  EXPECT_EQ(p[1752], 0xFB);                                   // block 40: byte 0, bit 2
  EXPECT_EQ(Bytes(p + 2008, p + 2012), (Bytes{0, 0, 0, 0}));  // the second block of a byte stands
  for (uint32_t i = 2012; i < 2048; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(Translate(h.Scheme(), 1000)[0], 1001u);
  // Spare: head, kind 00, four sector codes, the code of the spare bytes.
  const unsigned char* sp = p + 2048;
  EXPECT_EQ(Bytes(sp, sp + 9), (Bytes{0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  for (uint32_t s = 0; s < 4; ++s) {
    uint8_t ecc[7];
    BBMgr_SAMSUNG_Pocketmory::enc_reg(p + 512 * s, ecc);
    EXPECT_EQ(Bytes(sp + 16 + 8 * s, sp + 23 + 8 * s), Bytes(ecc, ecc + 7)) << s;
    EXPECT_EQ(sp[23 + 8 * s], 0);
  }
  Bytes block(512, 0xFF);
  memcpy(block.data(), sp + 4, 44);
  uint8_t ecc[7];
  BBMgr_SAMSUNG_Pocketmory::enc_reg(block.data(), ecc);
  EXPECT_EQ(Bytes(sp + 48, sp + 55), Bytes(ecc, ecc + 7));
  EXPECT_EQ(Bytes(sp + 56, sp + 64), Bytes(sp + 48, sp + 56));
  // The other DUTs have their own contexts.
  EXPECT_EQ(plat::GetLE16(data[1] + 144), 0u);
  EXPECT_EQ(plat::GetLE32(data[1] + 140), 3u);
}

TEST(PocketMory, BlankImagePagesAreLeftOut) {
  SchemeHarness h(Geo());
  Bytes image = h.Host().Image();
  memset(&image[size_t{2} * 2 * 2112], 0xFF, 2112);
  h.Host().ImageSet(image);
  Settings(h, 0);
  ASSERT_NE(h.Build(111), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  ImagePageInfo info = h.Slice(2, 1);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {};
  h.Scheme()->PageDataGet(2, 0, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0], nullptr);
  h.Scheme()->PageDataGet(2, 1, mode, data, info);
  EXPECT_NE(data[0], nullptr);
}

TEST(PocketMory, SettingsAndSystemBlocks) {
  {
    SchemeHarness h(Geo());
    const sim::HostRaise r = RaiseOf([&] { h.Build(111); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "Missing parameter: PocketMory 1 Start");
  }
  {
    SchemeHarness h(Geo());
    Settings(h, 0);
    h.Host().SettingSet("PocketMory 7 End", 4097);
    EXPECT_EQ(RaiseOf([&] { h.Build(111); }).message, "Partition End Address exceeds device size.");
  }
  {
    SchemeHarness h(Geo());
    Settings(h, 0x01000000);
    ASSERT_NE(h.Build(111), nullptr);
    EXPECT_FALSE(h.PowerUp({{V{}, V{2048}, V{}, V{}}}));
    EXPECT_EQ(h.FailedDuts(), 0x2);
    EXPECT_TRUE(h.LogHas("System block is bad, 2048 bad block in socket 3 \n"));
    // The other sockets are mapped: bank 1 starts on block 2048.
    EXPECT_EQ(Translate(h.Scheme(), 2048 + 5)[0], 2048u + 5);
  }
}

}  // namespace
