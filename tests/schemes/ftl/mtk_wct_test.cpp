// MTK WCT/SE2/CS5 scheme 178: code layouts and partition pages, the FMD4x
// regions with their pattern pages, and the FMD5x remapping with the
// mapping-table pages.
#include <gtest/gtest.h>

#include <string>

#include "schemes/ftl/BBMgr_MTK_WCT.h"
#include "schemes/ftl/MtkEcc.h"
#include "tests/schemes/ftl/Common.h"

namespace {

using namespace ftl1;
using harness::SchemeHarness;

struct WPart {
  uint32_t start, size, attr, maxBlks;
};

harness::Geometry Geo(uint32_t imageBlocks) {
  harness::Geometry g = Narrow();
  g.pagesPerBlk = 2;
  g.imageBlocks = imageBlocks;
  return g;
}

constexpr uint32_t kBlockBytes = 2 * 2112;

void Parts(SchemeHarness& h, const std::vector<WPart>& p) {
  h.Host().SettingSet("Max Partitions", static_cast<uint32_t>(p.size()));
  for (size_t i = 0; i < p.size(); ++i) {
    const std::string n = "MTK Partition " + std::to_string(i) + " ";
    h.Host().SettingSet(n + "Start", p[i].start);
    h.Host().SettingSet(n + "Size", p[i].size);
    h.Host().SettingSet(n + "Attribute", p[i].attr);
    h.Host().SettingSet(n + "Max Blks", p[i].maxBlks);
  }
}

void Put32(Bytes& image, uint64_t at, uint32_t v) {
  for (int b = 0; b < 4; ++b) image[at + b] = static_cast<uint8_t>(v >> (8 * b));
}

BBMgr_MTK_WCT* W(SchemeHarness& h) {
  return static_cast<BBMgr_MTK_WCT*>(h.Scheme());
}

// ---- FMD4x, mode 3 ----------------------------------------------------------------

constexpr uint32_t kF = 20, kL = 300, kTableBlock = 330;

class Fmd4 : public ::testing::Test {
 protected:
  void SetUp() override {
    Parts(h, {{2, 4, 1, 0}, {6, 3, 0, 0}, {9, 5, 1, 0}, {14, 2, 2, 0}});
    h.Host().SettingSet("Feature set", 3);
    h.Host().SettingSet("FielSystem Start Block", kF);
    h.Host().SettingSet("FielSystem Start Physical Block", 18);
    h.Host().SettingSet("FileSystem Physical number of Blocks", 512);
    const uint32_t table = kTableBlock * kBlockBytes + 2112;
    h.Host().SettingSet("Map Table Offset", table);
    Bytes image = h.Host().Image();
    Put32(image, table, kL);
    for (uint32_t l = 0; l < kL; ++l) Put32(image, table + 4 + 4 * l, l);
    h.Host().ImageSet(image);
    s = h.Build(178);
    ASSERT_NE(s, nullptr);
  }
  SchemeHarness h{Geo(kTableBlock + 2)};
  BadBlockMgr* s = nullptr;
};

TEST_F(Fmd4, SelectionAndMaps) {
  EXPECT_EQ(W(h)->m_logical_blk_num, kL);
  EXPECT_EQ(W(h)->m_region_num, 2);
  EXPECT_EQ(W(h)->m_num_code_partitions, 4u);
  for (uint32_t b = 0; b < 330; ++b) {
    const bool on = (b >= 2 && b < 16) || (b >= kF && b < kF + kL + 2);
    EXPECT_EQ(h.Host().SectorSelected(1, b), on) << b;
  }
  EXPECT_FALSE(h.PowerUp({{V{3, 100}, {}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Translate(s, 2), (V{0, 0, 0, 0}));
  EXPECT_EQ(Translate(s, 5), (V{4, 3, 3, 3}));
  EXPECT_EQ(Translate(s, 15), (V{14, 13, 13, 13}));
  EXPECT_EQ(Translate(s, kF + kL), (V{18, 18, 18, 18}));  // pattern block of region 0
  EXPECT_EQ(Translate(s, kF), (V{19, 19, 19, 19}));
  EXPECT_EQ(Translate(s, kF + 81), (V{101, 100, 100, 100}));
  // Region 0 holds 243 data blocks on DUT 0, 244 elsewhere.
  EXPECT_EQ(Translate(s, kF + kL + 1), (V{274, 274, 274, 274}));
  EXPECT_EQ(Translate(s, kF + 243), (V{275, 262, 262, 262}));
  h.CheckLayout();
}

TEST_F(Fmd4, PartitionAndPatternPages) {
  EXPECT_FALSE(h.PowerUp({{V{3, 100}, {}, {}, {}}}));
  // Block-0 page: physical blocks of logical 3, 4, 5 (below partition 1).
  Bytes p = PageOf(h, 2, 0)[0];
  for (uint32_t g = 0; g < 8; ++g) {
    const V want{1, 2, 4, 0, 0, 0};
    for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(LE16(p, 50 + 64 * g + 2 * j), want[j]);
  }
  // List page: the last page of partition 1's first block.
  p = PageOf(h, 6, 1)[0];
  EXPECT_EQ(LE32(p, 8), 5u);
  EXPECT_EQ(LE32(p, 24), 8u);
  EXPECT_EQ(std::string(p.begin() + 28, p.begin() + 32), "ENFB");
  EXPECT_EQ(LE32(p, 40), 13u);
  EXPECT_EQ(std::string(p.begin() + 44, p.begin() + 48), "RESB");
  EXPECT_EQ(LE32(p, 56), 0u);
  EXPECT_EQ(LE32(p, 160), 3u);
  // Block table of partition 2: logical 10 .. 14.
  p = PageOf(h, 9, 0)[0];
  for (uint32_t t = 0; t < 5; ++t) EXPECT_EQ(LE32(p, 4 * t), 9 + t) << t;
  uint8_t e[4];
  mtk::GetECCVal(p.data(), e);
  EXPECT_EQ(Bytes(p.begin() + 2048 + 44, p.begin() + 2048 + 48), Bytes(e, e + 4));
  // Pattern page: the page in front of the FS block table, the region's
  // count, and the code of all four sectors.
  p = PageOf(h, kF + kL, 0)[0];
  const Bytes& img = h.Host().Image();
  const uint64_t src = uint64_t{kTableBlock} * kBlockBytes;
  EXPECT_TRUE(std::equal(p.begin() + 68, p.begin() + 320, img.begin() + src + 68));
  EXPECT_EQ(LE32(p, 64), 13u);
  EXPECT_EQ(LE32(p, 320), 13u);
  EXPECT_EQ(LE32(p, 2048 + 4), 13u);
  for (uint32_t sec = 0; sec < 4; ++sec) {
    mtk::GetECCVal(p.data() + 512 * sec, e);
    EXPECT_EQ(Bytes(p.begin() + 2048 + 8 + 16 * sec, p.begin() + 2048 + 12 + 16 * sec), Bytes(e, e + 4));
  }
  EXPECT_EQ(LE32(PageOf(h, kF + kL + 1, 0)[2], 64), 12u);
}

TEST_F(Fmd4, CodeBlocksReachingTheFsStartFailTheDut) {
  EXPECT_FALSE(h.PowerUp({{{}, {}, V{3, 4, 5, 6, 7}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("FS Image start after 18, on DUT2, currently 18 \n"));
  h.CheckLayout(0x4);
}

TEST(Wct, SettingsChecked) {
  {
    SchemeHarness h(Geo(4));
    h.Host().SettingSet("FielSystem Start Block", 0xFFFFFFFFu);
    const sim::HostRaise r = RaiseOf([&] { h.Build(178); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "Image Error: Number of Partitions set to 0.");
  }
  {
    SchemeHarness h(Geo(4));
    h.Host().SettingSet("FielSystem Start Block", 0xFFFFFFFFu);
    Parts(h, {{0, 4, 0, 0}, {4097, 4, 0, 0}});
    const sim::HostRaise r = RaiseOf([&] { h.Build(178); });
    EXPECT_EQ(r.message, "Partition Address exceeds device size.");
  }
  SchemeHarness h(Geo(4));
  h.Host().SettingSet("Feature set", 1);
  Parts(h, {{0, 2, 0x10, 0}, {2, 2, 0, 0}, {4, 2, 4, 0}});
  const sim::HostRaise r = RaiseOf([&] { h.Build(178); });
  EXPECT_EQ(r.message, "U-Image is not the last code image");
}

TEST(Wct, Mode2SpacePageAndReservedBlocks) {
  SchemeHarness h(Geo(12));
  h.Host().SettingSet("Feature set", 2);
  h.Host().SettingSet("FielSystem Start Block", 0xFFFFFFFFu);
  Parts(h, {{1, 2, 0, 0}, {3, 1, 0, 0}, {4, 2, 0, 0}, {6, 2, 1, 12}, {8, 2, 0x11, 0}});
  BadBlockMgr* s = h.Build(178);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{2}, {}, {}, {}}}));
  // Partitions 0-2 skip from physical 0; 3 follows 2's last block; 4 starts
  // 12 blocks after 3's first.
  EXPECT_EQ(Translate(s, 1), (V{0, 0, 0, 0}));
  EXPECT_EQ(Translate(s, 2), (V{1, 1, 1, 1}));
  EXPECT_EQ(Translate(s, 5), (V{5, 4, 4, 4}));
  EXPECT_EQ(Translate(s, 6), (V{6, 5, 5, 5}));
  EXPECT_EQ(Translate(s, 8), (V{18, 17, 17, 17}));
  const Bytes hdr = PageOf(h, 3, 0)[1];
  EXPECT_EQ(std::string(hdr.begin(), hdr.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
  const Bytes sp = PageOf(h, 3, 1)[1];
  EXPECT_EQ(LE32(sp, 4), 3u);
  EXPECT_EQ(LE32(sp, 8), 3u);  // partition 2: X(4), X(5), X(5)
  EXPECT_EQ(LE32(sp, 12), 4u);
  EXPECT_EQ(LE32(sp, 16), 4u);
  EXPECT_EQ(LE32(sp, 20), 5u);  // partition 3: X(6), X(7), X(6) + 11
  EXPECT_EQ(LE32(sp, 24), 6u);
  EXPECT_EQ(LE32(sp, 28), 16u);
  EXPECT_EQ(LE32(sp, 128), 17u);  // the U-Image record of partition 4
  EXPECT_EQ(LE32(sp, 132), 18u);
  EXPECT_EQ(Bytes(sp.begin() + 136, sp.begin() + 144), Bytes(8, 0xFF));
  uint32_t sum = 0;
  for (uint32_t w = 0; w < 67; ++w) sum += LE32(sp, 4 * w);
  EXPECT_EQ(LE32(sp, 268), sum);
  const Bytes li = PageOf(h, 3, 2)[1];
  EXPECT_EQ(LE32(li, 8), 3u);
  EXPECT_EQ(LE32(li, 24), 5u);
  EXPECT_EQ(std::string(li.begin() + 28, li.begin() + 32), "ENFB");
  EXPECT_EQ(LE32(li, 160), 3u);
  // Block table of partition 3 (from partition 3 on in mode 2).
  const Bytes tb = PageOf(h, 6, 0)[1];
  EXPECT_EQ(LE32(tb, 0), 6u);
  EXPECT_EQ(LE32(tb, 4), 17u);
}

// An unused partition (Start 0xFFFFFFFF) between used ones ends no range:
// the gap of the partition in front of it runs to the next used partition,
// and a following partition takes its blocks from the last used one.
TEST(Wct, UnusedPartitionInTheMiddle) {
  for (const uint32_t scheme : {178u, 185u}) {
    for (const bool fmd5 : {false, true}) {
      SCOPED_TRACE(std::to_string(scheme) + (fmd5 ? " FMD5x" : " FMD4x"));
      SchemeHarness h(Geo(16));
      h.Host().SettingSet("Feature set", 2);
      h.Host().SettingSet("FielSystem Start Block", 0xFFFFFFFFu);
      if (fmd5) {
        // Code remap table: entry i names block i.
        h.Host().SettingSet("FMD Version", 0x500);
        h.Host().SettingSet("Map Table Offset", 4096);
        Bytes image = h.Host().Image();
        for (uint32_t i = 0; i < 64; ++i) Put32(image, kBlockBytes + 4 + 4 * i, i);
        h.Host().ImageSet(image);
      }
      Parts(h,
            {{1, 2, 0, 0}, {3, 1, 0, 0}, {4, 2, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}, {8, 2, 0, 3}, {12, 2, 0, 0}});
      BadBlockMgr* s = h.Build(scheme);
      ASSERT_NE(s, nullptr);
      for (uint32_t b = 0; b < 40; ++b) {
        const bool on = (b >= 1 && b < 6) || b == 8 || b == 9 || b == 12 || b == 13;
        EXPECT_EQ(h.Host().SectorSelected(1, b), on) << b;
      }
      EXPECT_FALSE(h.PowerUp({{V{2}, {}, {}, {}}}));
      EXPECT_EQ(h.FailedDuts(), 0);
      h.CheckLayout();
      // Partition 4 follows partition 2's last block with no gap; partition 5
      // starts three blocks after partition 4's first.
      EXPECT_EQ(Translate(s, 5), (V{5, 4, 4, 4}));
      EXPECT_EQ(Translate(s, 8), (V{6, 5, 5, 5}));
      EXPECT_EQ(Translate(s, 9), (V{7, 6, 6, 6}));
      EXPECT_EQ(Translate(s, 12), (V{9, 8, 8, 8}));
      EXPECT_EQ(Translate(s, 13), (V{10, 9, 9, 9}));
    }
  }
}

// ---- FMD5x, mode 1 ------------------------------------------------------------------

class Fmd5 : public ::testing::Test {
 protected:
  void SetUp() override {
    Parts(h, {{2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0, 0}, {8, 2, 0, 0}, {10, 40, 4, 0}, {50, 20, 4, 0}});
    h.Host().SettingSet("FMD Version", 0x500);
    h.Host().SettingSet("Feature set", 1);
    h.Host().SettingSet("Map Table Offset", 4096);  // main-data position of block 1
    h.Host().SettingSet("Ex-Header Block", 1);
    h.Host().SettingSet("Ex-Header Addr", 2048);
    Bytes image = h.Host().Image();
    for (uint32_t i = 0; i < 64; ++i) Put32(image, kBlockBytes + 4 + 4 * i, i);
    auto region = [&](uint32_t g, V head, const std::function<uint32_t(uint32_t)>& entry, uint32_t n) {
      const uint64_t at = uint64_t{g} * kBlockBytes;
      for (uint32_t w = 0; w < 12; ++w) Put32(image, at + 4 * w, w < head.size() ? head[w] : 0);
      for (uint32_t k = 0; k < n; ++k) Put32(image, at + 48 + 4 * k, entry(k));
    };
    // H, GroupNum, PhysicalBlkNum, DataBlknum, -, RvdBlkStartAddr, RvdBlkStartLogAddr, table size.
    region(
        10, {1, 2, 40, 20, 0, 20, 0, 512},
        [](uint32_t k) {
          if (k == 39) return (339u << 8) | 1;
          if (k == 38) return 338u << 8;
          return ((k < 20 ? 100 : 200) + k) << 8 | (k % 2);
        },
        40);
    region(
        32, {1, 1, 20, 16, 0, 16, 0, 512}, [](uint32_t k) { return (400 + k) << 8; }, 20);
    region(
        50, {0, 1, 21, 19, 0, 19, 0, 512}, [](uint32_t k) { return (500 + k) << 8; }, 21);
    h.Host().ImageSet(image);
    s = h.Build(178);
    ASSERT_NE(s, nullptr);
  }
  SchemeHarness h{Geo(72)};
  BadBlockMgr* s = nullptr;
};

TEST_F(Fmd5, RegionsAndSelection) {
  EXPECT_EQ(W(h)->m_num_code_partitions, 4u);
  EXPECT_EQ(W(h)->m_region_num, 3);
  EXPECT_EQ(W(h)->m_FS_Start_L, 10u);
  EXPECT_EQ(W(h)->m_logical_remap_blk[0].log_blk_num, 11u);
  EXPECT_EQ(W(h)->m_logical_remap_blk[1].log_blk_num, 33u);
  EXPECT_EQ(W(h)->m_logical_remap_blk[2].log_blk_num, 50u);
  for (uint32_t b : {0u, 1u, 10u, 32u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {2u, 11u, 33u, 50u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
}

// The FS partitions end at 70: the blocks behind them belong to no region
// and are left out instead of all landing on the device's last block.
TEST_F(Fmd5, BlocksBehindTheFsPartitionsAreLeftOut) {
  EXPECT_FALSE(h.PowerUp({{V{104, 105}, V{11}, V{338}, V{4095}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
  for (uint32_t b : {12u, 49u, 51u, 69u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {70u, 71u, 1000u, 4094u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
}

TEST_F(Fmd5, CodeAndFsRemapping) {
  EXPECT_FALSE(h.PowerUp({{V{104, 105}, V{11}, V{338}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Translate(s, 3), (V{1, 1, 1, 1}));
  EXPECT_EQ(Translate(s, 4), (V{2, 2, 2, 2}));
  EXPECT_EQ(Translate(s, 7), (V{5, 5, 5, 5}));
  // Five table entries are left out in front of partition 3; entry 11 is
  // bad on DUT 1.
  EXPECT_EQ(Translate(s, 8), (V{11, 12, 11, 11}));
  EXPECT_EQ(Translate(s, 9), (V{12, 13, 12, 12}));
  EXPECT_EQ(W(h)->m_RemapIdx[1][8], 12u);
  // Region 0: data block j is logical 12 + j; bad ones take the group's
  // reserve entries 20 (group 0) and 21 (group 1).
  EXPECT_EQ(Translate(s, 16), (V{220, 104, 104, 104}));
  EXPECT_EQ(Translate(s, 17), (V{221, 105, 105, 105}));
  // Mapping-table block: entry 38 (group 0), or 36 when 338 is bad (37 has
  // group 1).
  EXPECT_EQ(Translate(s, 11), (V{338, 338, 236, 338}));
  EXPECT_EQ(Translate(s, 33), (V{419, 419, 419, 419}));
  EXPECT_EQ(Translate(s, 51), (V{500, 500, 500, 500}));
  EXPECT_EQ(Translate(s, 50), (V{520, 520, 520, 520}));

  const Bytes mt = PageOf(h, 11, 0)[0];
  EXPECT_EQ(LE16(mt, 8), 10u);
  EXPECT_EQ(LE16(mt, 10), 10u);
  EXPECT_EQ(LE16(mt, 496), 11u);
  EXPECT_EQ(LE16(mt, 498), 11u);
  uint8_t e[4];
  mtk::GetECCVal(mt.data(), e);
  EXPECT_EQ(Bytes(mt.begin() + 2048 + 8, mt.begin() + 2048 + 12), Bytes(e, e + 4));
  EXPECT_EQ(LE32(mt, 2048 + 4), LE32(Bytes(h.Host().Image().begin() + 11 * kBlockBytes,
                                           h.Host().Image().begin() + 11 * kBlockBytes + 2112),
                                     2048 + 4));
  const Bytes other = PageOf(h, 11, 0)[3];
  EXPECT_EQ(LE16(other, 8), LE16(Bytes(h.Host().Image().begin() + 11 * kBlockBytes,
                                       h.Host().Image().begin() + 11 * kBlockBytes + 16),
                                 8));
}

TEST_F(Fmd5, ExHeaderAndPartitionPages) {
  EXPECT_FALSE(h.PowerUp({{{}, V{11}, {}, {}}}));
  const Bytes& img = h.Host().Image();
  // Ex-header: the image's 128 bytes at block 1 page 1, partition 1's
  // remap indexes at 32 and 40 and its last at 108.
  const Bytes ex = PageOf(h, 1, 1)[1];
  EXPECT_EQ(LE32(ex, 32), 2u);
  EXPECT_EQ(LE32(ex, 40), 3u);
  EXPECT_EQ(LE32(ex, 108), 3u);
  EXPECT_EQ(ex[0], img[kBlockBytes + 2112]);
  EXPECT_EQ(ex[200], img[kBlockBytes + 2112 + 200]);
  // Block-0 page: words 24 + 64 g XORed with the ex-header's XOR.
  uint32_t x = 0;
  for (uint32_t w = 0; w < 32; ++w) x ^= LE32(ex, 4 * w);
  const Bytes b0 = PageOf(h, 2, 0)[1];
  const Bytes src(img.begin() + 2 * kBlockBytes, img.begin() + 2 * kBlockBytes + 2112);
  EXPECT_EQ(LE32(b0, 24 + 64 * 3), LE32(src, 24 + 64 * 3) ^ x);
  EXPECT_EQ(LE16(b0, 50), 1u);
  EXPECT_EQ(LE16(b0, 52), 0u);
  // Space and list pages in partition 2's first block record remap indexes.
  const Bytes sp = PageOf(h, 6, 1)[1];
  EXPECT_EQ(LE32(sp, 4), 1u);
  EXPECT_EQ(LE32(sp, 8), 12u);
  EXPECT_EQ(LE32(sp, 12), 13u);
  EXPECT_EQ(LE32(sp, 16), 13u);
  EXPECT_EQ(LE32(sp, 20), 0u);
  const Bytes li = PageOf(h, 6, 2)[1];
  EXPECT_EQ(LE32(li, 8), 0u);
  EXPECT_EQ(LE32(li, 24), 12u);
  EXPECT_EQ(LE32(li, 40), 0u);
  EXPECT_EQ(LE32(li, 160), 2u);
}

TEST_F(Fmd5, ReserveUsedUpFailsTheDut) {
  V bad;
  for (uint32_t b = 220; b < 238; b += 2) bad.push_back(b);  // every group 0 reserve entry
  bad.insert(bad.begin(), 100);
  bad.push_back(338);
  EXPECT_FALSE(h.PowerUp({{{}, {}, {}, bad}}));
  EXPECT_EQ(h.FailedDuts(), 0x8);
  EXPECT_TRUE(h.LogHas("Region 0 reserve of group 0 used up, on DUT1 \n"));
}

TEST_F(Fmd5, NoMappingTableBlockLeftFailsTheDut) {
  // Region 0's group-0 entries from its reserve start (20) up to the top are
  // all bad on DUT 3; the odd entries belong to group 1 and are passed over.
  V bad;
  for (uint32_t b = 222; b < 238; b += 2) bad.push_back(b);
  bad.push_back(338);
  EXPECT_FALSE(h.PowerUp({{{}, {}, {}, bad}}));
  EXPECT_EQ(h.FailedDuts(), 0x8);
  EXPECT_TRUE(h.LogHas("Found too many bad blocks on DUT1, Can not allocate FS remap block \n"));
  // The other regions are still mapped on that DUT.
  EXPECT_EQ(Translate(s, 33)[3], 419u);

  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_TRUE(h.PowerUp({{{}, {}, {}, bad}}));
}

// Mode 1 without an FS partition: every partition is a code partition, laid
// out by the skip rule (FMD4x, five blocks free in front of partition 3) or
// from the code remap table (FMD5x, entry i names block i, five entries left
// out in front of partition 3); the gaps and the blocks behind the last
// partition are left out, so no two blocks land on the device's last block.
TEST(Wct, Mode1WithoutFsLaysOutEveryPartition) {
  struct Case {
    bool fmd5;
    V part4, part5;  // DUT 0 and DUT 1 of logical 10 and 21
  };
  for (const Case& c : {Case{false, V{13, 14}, V{24, 25}}, Case{true, V{13, 14}, V{20, 21}}}) {
    SCOPED_TRACE(c.fmd5 ? "FMD5x" : "FMD4x");
    SchemeHarness h(Geo(72));
    Parts(h, {{2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0, 0}, {8, 2, 0, 0}, {10, 6, 1, 0}, {20, 4, 0, 0}});
    h.Host().SettingSet("Feature set", 1);
    h.Host().SettingSet("Ex-Header Block", 1);
    h.Host().SettingSet("Ex-Header Addr", 2048);
    if (c.fmd5) {
      h.Host().SettingSet("FMD Version", 0x500);
      h.Host().SettingSet("Map Table Offset", 4096);
      Bytes image = h.Host().Image();
      for (uint32_t i = 0; i < 64; ++i) Put32(image, kBlockBytes + 4 + 4 * i, i);
      h.Host().ImageSet(image);
    }
    BadBlockMgr* s = h.Build(178);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(W(h)->m_num_code_partitions, 6u);
    EXPECT_EQ(W(h)->m_num_fs_partitions, 0u);
    for (uint32_t b = 0; b < 40; ++b) {
      const bool on = (b >= 2 && b < 16) || (b >= 20 && b < 24);
      EXPECT_EQ(h.Host().SectorSelected(1, b), on) << b;
    }
    EXPECT_FALSE(h.Host().SectorSelected(1, 4094));
    EXPECT_FALSE(h.PowerUp({{{}, V{12}, {}, {}}}));
    EXPECT_EQ(h.FailedDuts(), 0);
    h.CheckLayout();
    EXPECT_EQ(Translate(s, 10)[0], c.part4[0]);
    EXPECT_EQ(Translate(s, 10)[1], c.part4[1]);
    EXPECT_EQ(Translate(s, 21)[0], c.part5[0]);
    EXPECT_EQ(Translate(s, 21)[1], c.part5[1]);
    // The space page in partition 2's first block records partitions 3 .. 5.
    const Bytes sp = PageOf(h, 6, 1)[0];
    EXPECT_EQ(LE32(sp, 4), 3u);
    EXPECT_EQ(LE32(sp, 32), c.fmd5 ? 19u : 23u);
  }
}

// FMD4x: the image's FS blocks all lie in region 1, so region 0 holds no data
// block; its pattern block is still placed, at the region's first block.
TEST(Wct, Fmd4PatternBlockOfARegionWithoutData) {
  constexpr uint32_t kTable = 40, kBlocks = 10;
  SchemeHarness h(Geo(kTable + 2));
  Parts(h, {{2, 4, 1, 0}, {6, 3, 0, 0}, {9, 5, 1, 0}, {14, 2, 2, 0}});
  h.Host().SettingSet("Feature set", 3);
  h.Host().SettingSet("FielSystem Start Block", kF);
  h.Host().SettingSet("FielSystem Start Physical Block", 18);
  h.Host().SettingSet("FileSystem Physical number of Blocks", 512);
  const uint32_t table = kTable * kBlockBytes + 2112;
  h.Host().SettingSet("Map Table Offset", table);
  Bytes image = h.Host().Image();
  Put32(image, table, kBlocks);
  for (uint32_t l = 0; l < kBlocks; ++l) Put32(image, table + 4 + 4 * l, 244 + l);
  h.Host().ImageSet(image);
  BadBlockMgr* s = h.Build(178);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{18}, {}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
  EXPECT_EQ(Translate(s, kF + kBlocks), (V{19, 18, 18, 18}));
  EXPECT_EQ(Translate(s, kF + kBlocks + 1), (V{274, 274, 274, 274}));
  EXPECT_EQ(Translate(s, kF), (V{275, 275, 275, 275}));
}

// FMD4x has no FS layout for mode 1: every DUT is reported, not only the
// first, so none programs its unmapped blocks onto the last block.
TEST(Wct, Fmd4Mode1FsFailsEveryDut) {
  SchemeHarness h(Geo(16));
  Parts(h, {{2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0, 0}, {8, 2, 0, 0}, {10, 4, 4, 0}});
  h.Host().SettingSet("Feature set", 1);
  ASSERT_NE(h.Build(178), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(h.FailedDuts(), 0xF);
  EXPECT_EQ(h.LogLines("Format 3 does not use FMD4x").size(), 4u);
}

// FMD5x with an FS area in mode 3: the blocks from the FS start that the
// region does not span are left out; the region's own blocks stay selected.
TEST(Wct, Fmd5Mode3BlocksBehindTheRegionAreLeftOut) {
  SchemeHarness h(Geo(72));
  Parts(h, {{2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0, 0}, {8, 2, 0, 0}});
  h.Host().SettingSet("FMD Version", 0x500);
  h.Host().SettingSet("Feature set", 3);
  h.Host().SettingSet("Map Table Offset", 4096);
  h.Host().SettingSet("FielSystem Start Block", 20);
  h.Host().SettingSet("FielSystem Start Physical Block", 18);
  h.Host().SettingSet("FileSystem Physical number of Blocks", 256);
  Bytes image = h.Host().Image();
  Put32(image, 4096, 9);  // FS blocks: one region of 9
  for (uint32_t i = 0; i < 64; ++i) Put32(image, kBlockBytes + 4 + 4 * i, i);
  const uint32_t head[8] = {0, 1, 12, 8, 0, 8, 0, 64};
  for (uint32_t w = 0; w < 12; ++w) Put32(image, 20 * kBlockBytes + 4 * w, w < 8 ? head[w] : 0);
  for (uint32_t k = 0; k < 12; ++k) Put32(image, 20 * kBlockBytes + 48 + 4 * k, (100 + k) << 8);
  h.Host().ImageSet(image);
  BadBlockMgr* s = h.Build(178);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(W(h)->m_region_num, 1);
  for (uint32_t b = 2; b < 72; ++b)
    EXPECT_EQ(h.Host().SectorSelected(1, b), b < 10 || (b >= 20 && b < 29)) << b;
  EXPECT_FALSE(h.PowerUp({{V{101}, {}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
  EXPECT_EQ(Translate(s, 22), (V{108, 101, 101, 101}));
  EXPECT_EQ(Translate(s, 20), (V{111, 111, 111, 111}));
}

}  // namespace

namespace {

class WctLayout : public ::testing::TestWithParam<harness::Pattern> {};

TEST_P(WctLayout, KeepsTheLayoutInvariants) {
  SchemeHarness h(Geo(kTableBlock + 2));
  h.ContextSet(harness::PatternName(GetParam()));
  Parts(h, {{2, 4, 1, 0}, {6, 3, 0, 0}, {9, 5, 1, 0}, {14, 2, 2, 0}});
  h.Host().SettingSet("Feature set", 3);
  h.Host().SettingSet("FielSystem Start Block", kF);
  h.Host().SettingSet("FielSystem Start Physical Block", 18);
  h.Host().SettingSet("FileSystem Physical number of Blocks", 512);
  const uint32_t table = kTableBlock * kBlockBytes + 2112;
  h.Host().SettingSet("Map Table Offset", table);
  Bytes image = h.Host().Image();
  Put32(image, table, kL);
  for (uint32_t l = 0; l < kL; ++l) Put32(image, table + 4 + 4 * l, l);
  h.Host().ImageSet(image);
  ASSERT_NE(h.Build(178), nullptr);
  h.PowerUp(harness::MakePattern(GetParam(), h.Geo(), 7));
  h.CheckLayout(h.FailedDuts());
}

INSTANTIATE_TEST_SUITE_P(Patterns, WctLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const auto& i) { return std::string(harness::PatternName(i.param)); });

}  // namespace
