// Scheme 118 "Pantech Bad Block Management": the three region walks, the
// OKNFS system block with the bad blocks met, and its Reed-Solomon sectors
// in pages 0-7 of logical block 0.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ecc/RsM10SysBlock.h"
#include "platform/ByteOrder.h"
#include "schemes/ftl/BBMgr_PantechH9_Skip.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::SchemeHarness;
using V = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = 0xFFFFFFFFu;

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

BBMgr_PantechH9_Skip* Pantech(SchemeHarness& h) {
  return static_cast<BBMgr_PantechH9_Skip*>(h.Scheme());
}

void Sizes(SchemeHarness& h, uint32_t boot, uint32_t data1, uint32_t data2) {
  h.Host().SettingSet(BBMgr_PantechH9_Skip::m_sBootDMSSSize, boot);
  h.Host().SettingSet(BBMgr_PantechH9_Skip::m_sData1Size, data1);
  h.Host().SettingSet(BBMgr_PantechH9_Skip::m_sData2Size, data2);
}

// Count and entries of a partition's list in a DUT's system block.
V List(SchemeHarness& h, int dut, uint32_t m) {
  const unsigned char* l = Pantech(h)->m_sysBlock_p[dut] + 0x0A00 + 0x800 * m;
  V out;
  for (uint32_t i = 0; i < plat::GetLE32(l + 8); ++i) out.push_back(plat::GetLE32(l + 12 + 4 * i));
  return out;
}

TEST(Pantech, RegionsWithoutBadBlocks) {
  SchemeHarness h;
  Sizes(h, 100, 200, 1000);
  BadBlockMgr* s = h.Build(118);
  ASSERT_NE(s, nullptr);
  for (uint32_t b : {0u, 99u, 384u, 583u, 1024u, 2023u, 2047u})
    EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {100u, 383u, 584u, 1023u, 2024u, 2046u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  EXPECT_FALSE(h.PowerUp({}));
  for (uint32_t l : {0u, 99u, 384u, 583u, 1024u, 4015u}) EXPECT_EQ(Translate(s, l), (V{l, l, l, l})) << l;
  // Deselected padding lies nowhere (read walks it); selected, it raises.
  EXPECT_EQ(Translate(s, 100), (V{kNone, kNone, kNone, kNone}));
  EXPECT_EQ(Translate(s, 1023), (V{kNone, kNone, kNone, kNone}));
  h.Host().SectorSelect(1, 100, true);
  const sim::HostRaise r = RaiseOf([&] { Translate(s, 100); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "A bad block (unused) padding sector is being translated.");

  const unsigned char* sys = Pantech(h)->m_sysBlock_p[1];
  EXPECT_STREQ(reinterpret_cast<const char*>(sys), "OKNFS_SYS_FAT_100S");
  EXPECT_STREQ(reinterpret_cast<const char*>(sys + 0x3E00), "OKNFS_SYS_FAT_100S");
  const V words = {3, 13, 11};
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(plat::GetLE32(sys + 0x200 + 4 * i), words[i]);
  const uint32_t rec[3][3] = {{0x00010001, 16, 6128}, {0x00010001, 6144, 10240}, {0x00010001, 16384, 16384}};
  for (uint32_t m = 0; m < 3; ++m) {
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(plat::GetLE32(sys + 0x210 + 0xA4 * m + 4 * k), rec[m][k]);
    EXPECT_EQ(Bytes(sys + 0x0A00 + 0x800 * m, sys + 0x0A08 + 0x800 * m),
              Bytes({'O', 'K', 'N', 'F', 'S', '1', 'S', '0'}));
    EXPECT_EQ(Bytes(sys + 0x11F8 + 0x800 * m, sys + 0x1200 + 0x800 * m),
              Bytes({'O', 'K', 'N', 'F', 'S', '1', 'S', '0'}));
    EXPECT_TRUE(List(h, 1, m).empty());
  }
  EXPECT_EQ(sys[0x020C], 0xFF);
}

TEST(Pantech, BadBlocksMetAreRecordedPerRegion) {
  SchemeHarness h;
  Sizes(h, 100, 200, 1000);
  BadBlockMgr* s = h.Build(118);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{5}, V{200, 400}, V{384, 1024}, V{}}}));
  EXPECT_EQ(Translate(s, 4)[0], 4u);
  EXPECT_EQ(Translate(s, 5)[0], 6u);
  EXPECT_EQ(Translate(s, 99)[0], 100u);
  EXPECT_EQ(List(h, 0, 0), (V{80}));
  // DUT 1: block 200 lies beyond the boot region's used size and is never
  // met; 400 is passed over.
  EXPECT_TRUE(List(h, 1, 0).empty());
  EXPECT_EQ(List(h, 1, 1), (V{6400}));
  EXPECT_EQ(Translate(s, 400)[1], 401u);
  EXPECT_EQ(Translate(s, 383 + 1)[1], 384u);
  EXPECT_EQ(List(h, 2, 1), (V{384 * 16}));
  EXPECT_EQ(List(h, 2, 2), (V{1024 * 16}));
  EXPECT_EQ(Translate(s, 384)[2], 385u);
  EXPECT_EQ(Translate(s, 1024)[2], 1025u);
}

TEST(Pantech, SystemBlockSectorsOnBlockZero) {
  SchemeHarness h;
  Sizes(h, 100, 0, 0);
  ASSERT_NE(h.Build(118), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{}, V{7}, V{}, V{}}}));
  ImagePageInfo info = h.Slice(0, 1);
  for (uint32_t p = 0; p < 9; ++p) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    h.Scheme()->PageDataGet(0, p, mode, data, info);
    if (p == 8) {
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(data[0], h.Host().Image().data() + 8 * 2112);
      continue;
    }
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) {
      SCOPED_TRACE(std::to_string(p) + "/" + std::to_string(d));
      const unsigned char* sys = Pantech(h)->m_sysBlock_p[d];
      for (uint32_t k = 0; k < 4; ++k) {
        uint8_t msg[520], want[528];
        memcpy(msg, sys + 2048 * p + 512 * k, 512);
        memset(msg + 512, 0xFF, 8);
        if (p < 2 && k == 0) memcpy(msg + 512, sys + 2048 * p + 2000, 4);
        if (p < 2 && k == 3) memset(msg + 464, 0xFF, 4);
        RsM10SysBlock::shm_gen_ecc520(msg, want);
        ASSERT_EQ(memcmp(data[d] + 528 * k, want, 528), 0) << k;
      }
    }
  }
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {};
  h.Scheme()->PageDataGet(0, 0, mode, data, info);
  // The word 3 at 0x200 reaches the device as 00 00 00 03; the name's
  // first four bytes in reverse.
  EXPECT_EQ(Bytes(data[0] + 528, data[0] + 532), (Bytes{0, 0, 0, 3}));
  EXPECT_EQ(Bytes(data[0], data[0] + 4), (Bytes{'F', 'N', 'K', 'O'}));
  // DUT 1's bad block 7 is in its list (at 0x0A0C = page 1, sector 1).
  EXPECT_EQ(List(h, 1, 0), (V{7 * 16}));
  EXPECT_EQ(memcmp(data[0], data[1], 2112), 0);
  h.Scheme()->PageDataGet(0, 1, mode, data, info);
  EXPECT_NE(memcmp(data[0], data[1], 2112), 0);
}

TEST(Pantech, Errors) {
  struct Case {
    uint32_t boot, data1, data2;
    const char* message;
  };
  const Case cases[] = {{385, 0, 0, "Too many bytes in Boot and DMSS Code"},
                        {0, 641, 0, "Data 1 Size too large"},
                        {0, 0, 1024, "Data 2 Size too large"}};
  for (const Case& c : cases) {
    SchemeHarness h;
    Sizes(h, c.boot, c.data1, c.data2);
    const sim::HostRaise r = RaiseOf([&] { h.Build(118); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, c.message);
  }
  {
    // 385 good blocks needed in the boot region.
    SchemeHarness h;
    Sizes(h, 384, 0, 0);
    ASSERT_NE(h.Build(118), nullptr);
    const sim::HostRaise r = RaiseOf([&] { h.PowerUp({{V{}, V{}, V{10}, V{}}}); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "Device Block in block map exceeds device FS start.");
  }
  {
    // Without a boot size logical block 0 has no place.
    SchemeHarness h;
    ASSERT_NE(h.Build(118), nullptr);
    EXPECT_FALSE(h.PowerUp({}));
    EXPECT_EQ(RaiseOf([&] { Translate(h.Scheme(), 0); }).code, 553u);
  }
}

}  // namespace
