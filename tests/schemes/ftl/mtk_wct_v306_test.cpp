// Scheme 185: the WCT layouts with the V306 rules: B-Images and U-Images on
// the space and list pages, rotated FMD5x partitions, ex-header fields
// written into the blocks' own pages, quiet debug port, fewer commits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/DebugPort.h"
#include "schemes/ftl/BBMgr_MTK_WCT_V306.h"
#include "schemes/ftl/MtkEcc.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::SchemeHarness;
using Bytes = std::vector<uint8_t>;
using V = std::vector<uint32_t>;

// 128 blocks of 4 pages, 2048 + 64 bytes per page, 8-bit bus.
harness::Geometry Geo() {
  harness::Geometry g;
  g.devBlocks = 128;
  g.imgBlocks = 128;
  g.pagesPerBlk = 4;
  g.badMax = 8;
  g.width = 8;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.imageBlocks = 128;
  return g;
}
constexpr uint32_t kPage = 2112, kBlock = 4 * kPage;

struct Part {
  uint32_t start, size, attr, maxBlks;
};

void Parts(SchemeHarness& h, const std::vector<Part>& p) {
  h.Host().SettingSet("Max Partitions", static_cast<uint32_t>(p.size()));
  for (size_t i = 0; i < p.size(); ++i) {
    const std::string n = "MTK Partition " + std::to_string(i) + " ";
    h.Host().SettingSet(n + "Start", p[i].start);
    h.Host().SettingSet(n + "Size", p[i].size);
    h.Host().SettingSet(n + "Attribute", p[i].attr);
    h.Host().SettingSet(n + "Max Blks", p[i].maxBlks);
  }
}

uint32_t LE32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

V Translate(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

BBMgr_MTK_WCT_V306* W(SchemeHarness& h) {
  return static_cast<BBMgr_MTK_WCT_V306*>(h.Scheme());
}

Bytes PageOf(SchemeHarness& h, uint32_t block, uint32_t page, int dut = 0) {
  ImagePageInfo info = h.Slice(0, 128);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  h.Scheme()->PageDataGet(block, page, mode, data, info);
  const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut];
  return Bytes(p, p + kPage);
}

const uint8_t* ImagePage(SchemeHarness& h, uint32_t block, uint32_t page) {
  return h.Host().Image().data() + uint64_t{block} * kBlock + uint64_t{page} * kPage;
}

const std::vector<Part> kParts = {{2, 2, 0, 0},    {4, 2, 0, 0},    {6, 1, 0, 0},
                                  {7, 2, 0x10, 0}, {9, 2, 0x01, 0}, {11, 2, 0x80, 0}};

// Mode 1 without an FS partition, FMD4x: every partition is a code
// partition. U-Image at 3, an ordinary table partition at 4, B-Image at 5.
// Code blocks follow the skip rule, five blocks left free before partition 3.
class MtkV306Mode1 : public ::testing::Test {
 protected:
  void Build(const std::vector<Part>& parts) {
    Parts(h, parts);
    h.Host().SettingSet("Feature set", 1);
    h.Host().SettingSet("Ex-Header Block", 13u | (14u << 16));
    h.Host().SettingSet("Ex-Header Addr", kExAddr);
    plat::DebugPortClear();
    ASSERT_NE(h.Build(185), nullptr);
  }
  static constexpr uint32_t kExAddr = 2048 - 40;  // crosses the end of page 0
  SchemeHarness h{Geo()};
};

TEST_F(MtkV306Mode1, UImageAndBImageOnTheSpaceAndListPages) {
  Build(kParts);
  EXPECT_EQ(W(h)->m_num_code_partitions, 6u);
  EXPECT_EQ(W(h)->m_UImageIdx, 3);
  EXPECT_FALSE(h.PowerUp({}));
  h.CheckLayout();
  // X(b) = b - 2 in front of partition 3, b + 3 from it on.
  const Bytes space = PageOf(h, 6, 1);
  EXPECT_EQ(LE32(&space[4]), 1u);
  EXPECT_EQ(Bytes(space.begin() + 8, space.begin() + 20), Bytes(12, 0));  // the U-Image's slot
  EXPECT_EQ((V{LE32(&space[20]), LE32(&space[24]), LE32(&space[28])}), (V{12, 13, 13}));
  EXPECT_EQ(Bytes(space.begin() + 32, space.begin() + 128), Bytes(96, 0));
  EXPECT_EQ((V{LE32(&space[128]), LE32(&space[132]), LE32(&space[136]), LE32(&space[140])}),
            (V{10, 11, 14, 15}));
  uint32_t sum = 0;
  for (uint32_t w = 0; w < 67; ++w) sum += LE32(&space[4 * w]);
  EXPECT_EQ(LE32(&space[268]), sum);

  const Bytes list = PageOf(h, 6, 2);
  const uint8_t* img = ImagePage(h, 6, 2);
  EXPECT_EQ(LE32(&list[8]), 0u);
  EXPECT_EQ(memcmp(&list[24], img + 24, 16), 0);  // slot of partition 3 as the image has it
  EXPECT_EQ(LE32(&list[40]), 12u);
  EXPECT_EQ(std::string(list.begin() + 44, list.begin() + 48), "ENFB");
  EXPECT_EQ(LE32(&list[56]), 0u);  // the B-Image is left out
  EXPECT_EQ(LE32(&list[160]), 2u);
  // The debug port stays quiet.
  for (const char* line : {"BBMgr_MTK_WCT: ", "m_Feature", "header_blk", "m_dwPartition"})
    EXPECT_EQ(plat::DebugPortText().find(line), std::string::npos) << line;
}

TEST_F(MtkV306Mode1, ExHeaderFieldsGoIntoEachBlocksOwnPages) {
  Build(kParts);
  EXPECT_FALSE(h.PowerUp({{{}, V{3}, {}, {}}}));
  // Fields of the 128 bytes at 2008: X(4 + k) at 32 + 8k (k = 0, 1), X(5) at
  // 108; the first lies on page 0 (2040), the others on page 1 (0, 68).
  for (int d : {0, 1}) {
    for (uint32_t block : {13u, 14u}) {
      SCOPED_TRACE(std::to_string(d) + "/" + std::to_string(block));
      const uint32_t x4 = 2, x5 = d == 0 ? 3 : 4;  // block 3 is bad on DUT 1
      Bytes want(ImagePage(h, block, 0), ImagePage(h, block, 0) + 2048);
      for (int i = 0; i < 4; ++i) want[2040 + i] = static_cast<uint8_t>(x4 >> (8 * i));
      Bytes p0 = PageOf(h, block, 0, d);
      EXPECT_EQ(Bytes(p0.begin(), p0.begin() + 2048), want);
      uint8_t e[4];
      mtk::GetECCVal(p0.data() + 1536, e);
      EXPECT_EQ(Bytes(p0.begin() + 2048 + 56, p0.begin() + 2048 + 60), Bytes(e, e + 4));

      want.assign(ImagePage(h, block, 1), ImagePage(h, block, 1) + 2048);
      for (int i = 0; i < 4; ++i) want[i] = static_cast<uint8_t>(x5 >> (8 * i));
      for (int i = 0; i < 4; ++i) want[68 + i] = static_cast<uint8_t>(x5 >> (8 * i));
      const Bytes p1 = PageOf(h, block, 1, d);
      EXPECT_EQ(Bytes(p1.begin(), p1.begin() + 2048), want);
    }
  }
  // Block-0 page: each word at 24 + 64g XORed with the XOR of the 32 words
  // of the ex-header built from block 13's image bytes.
  Bytes ex(ImagePage(h, 13, 0) + kExAddr, ImagePage(h, 13, 0) + 2048);
  ex.insert(ex.end(), ImagePage(h, 13, 1), ImagePage(h, 13, 1) + 88);
  for (int i = 0; i < 4; ++i) ex[32 + i] = static_cast<uint8_t>(2u >> (8 * i));
  for (int i = 0; i < 4; ++i) ex[40 + i] = static_cast<uint8_t>(4u >> (8 * i));
  for (int i = 0; i < 4; ++i) ex[108 + i] = static_cast<uint8_t>(4u >> (8 * i));
  uint32_t x = 0;
  for (int w = 0; w < 32; ++w) x ^= LE32(&ex[4 * w]);
  const Bytes b0 = PageOf(h, 2, 0, 1);
  for (uint32_t g = 0; g < 8; ++g)
    EXPECT_EQ(LE32(&b0[24 + 64 * g]), LE32(ImagePage(h, 2, 0) + 24 + 64 * g) ^ x);
}

TEST(MtkV306, ImageOrderRules) {
  struct Case {
    const char* name;
    int part;
    uint32_t attr;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {"UImageWithoutBImage", 5, 0, "U-Image is not the last code image"},
      {"BImageNotLast", 3, 0x80, "B-Image is not the last code image"},
      {"UImageLastIsOrdinary", 5, 0x10, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness fresh{Geo()};
    std::vector<Part> parts = kParts;
    parts[c.part].attr = c.attr;
    if (c.message == nullptr) parts[3].attr = 0;
    Parts(fresh, parts);
    fresh.Host().SettingSet("Feature set", 1);
    try {
      ASSERT_NE(fresh.Build(185), nullptr);
      EXPECT_EQ(c.message, nullptr);
      EXPECT_FALSE(fresh.PowerUp({}));
      // An ordinary last partition: its record on the space page, no U-Image block.
      const Bytes space = PageOf(fresh, 6, 1);
      EXPECT_EQ(LE32(&space[4]), 3u);
      EXPECT_EQ((V{LE32(&space[32]), LE32(&space[36])}), (V{14, 15}));
      EXPECT_EQ(Bytes(space.begin() + 128, space.begin() + 144), Bytes(16, 0xFF));
    } catch (const sim::HostRaise& r) {
      ASSERT_NE(c.message, nullptr);
      EXPECT_EQ(r.code, 553u);
      EXPECT_EQ(r.message, c.message);
    }
  }
}

// FMD5x, mode 2, no FS: the code remap table names block i at entry i.
TEST(MtkV306, RotatedPartitionTakesItsFirstEntryLast) {
  SchemeHarness h{Geo()};
  Parts(h, {{1, 2, 0, 0}, {3, 2, 0, 13}, {5, 8, 0x40, 0}, {13, 2, 0x01, 0}});
  h.Host().SettingSet("FMD Version", 0x500);
  h.Host().SettingSet("Feature set", 2);
  h.Host().SettingSet("FielSystem Start Block", 0xFFFFFFFFu);
  const uint32_t table = 100 * 4 * 2048;  // main-data position of block 100
  h.Host().SettingSet("Map Table Offset", table);
  Bytes image = h.Host().Image();
  for (uint32_t i = 0; i < 120; ++i) {
    const uint64_t p = table + 4 + 4 * i;
    const uint64_t at = p + (p / 2048) * 64;
    for (int b = 0; b < 4; ++b) image[at + b] = static_cast<uint8_t>(i >> (8 * b));
  }
  h.Host().ImageSet(image);
  ASSERT_NE(h.Build(185), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  h.CheckLayout();
  BBMgr_MTK_WCT_V306* s = W(h);
  V idx;
  for (uint32_t b = 5; b < 13; ++b) idx.push_back(s->m_RemapIdx[0][b]);
  EXPECT_EQ(idx, (V{16, 17, 18, 19, 20, 21, 22, 15}));
  EXPECT_EQ(s->m_dwBlockMap[0][12], 15u);
  // Partition 3 follows partition 2's end directly: its five-entry gap stays.
  EXPECT_EQ(s->m_RemapIdx[0][13], 28u);
  const Bytes space = PageOf(h, 3, 1);
  EXPECT_EQ((V{LE32(&space[8]), LE32(&space[12]), LE32(&space[16])}), (V{16, 15, 15}));
  // Mode 2 keeps the block tables of bit 0 only.
  const Bytes rotated = PageOf(h, 5, 0);
  EXPECT_EQ(memcmp(rotated.data(), ImagePage(h, 5, 0), kPage), 0);
}

void Put32(Bytes& image, uint64_t at, uint32_t v) {
  for (int b = 0; b < 4; ++b) image[at + b] = static_cast<uint8_t>(v >> (8 * b));
}

// FMD5x, mode 1: four code partitions on the code remap table (entry i names
// block i) and FS partitions from block 10. The region at 10: header block
// 10, mapping table block 11, data blocks 12 .. 17 on blocks 60 .. 65 (groups
// 0, 1, ..), reserves 70 .. 73 from entry 6, group-0 entry 11 on block 81.
// A second FS partition at 20 holds one region without header blocks: data
// blocks 21 .. 23 on 90 .. 92, mapping-table block 20 on 95.
void Fmd5Mode1(SchemeHarness& h, const std::vector<Part>& fsParts) {
  std::vector<Part> parts = {{2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0, 0}, {8, 2, 0, 0}};
  parts.insert(parts.end(), fsParts.begin(), fsParts.end());
  Parts(h, parts);
  h.Host().SettingSet("FMD Version", 0x500);
  h.Host().SettingSet("Feature set", 1);
  h.Host().SettingSet("Map Table Offset", 4 * 2048);  // main-data position of block 1
  h.Host().SettingSet("Ex-Header Block", 0);
  Bytes image = h.Host().Image();
  for (uint32_t i = 0; i < 64; ++i) {
    const uint64_t p = 4 * 2048 + 4 + 4 * i;
    Put32(image, p + (p / 2048) * 64, i);
  }
  auto region = [&](uint32_t g, const V& head, const V& entries) {
    for (uint32_t w = 0; w < 12; ++w) Put32(image, g * kBlock + 4 * w, w < head.size() ? head[w] : 0);
    for (uint32_t k = 0; k < entries.size(); ++k) Put32(image, g * kBlock + 48 + 4 * k, entries[k]);
  };
  region(10, {1, 2, 12, 6, 0, 6, 0, 64},
         {60 << 8, 61 << 8 | 1, 62 << 8, 63 << 8 | 1, 64 << 8, 65 << 8 | 1, 70 << 8, 71 << 8 | 1, 72 << 8,
          73 << 8 | 1, 80 << 8 | 1, 81 << 8});
  region(20, {0, 1, 6, 3, 0, 3, 0, 64}, {90 << 8, 91 << 8, 92 << 8, 93 << 8, 94 << 8, 95 << 8});
  h.Host().ImageSet(image);
  ASSERT_NE(h.Build(185), nullptr);
}

TEST(MtkV306, Fmd5ReplacementRecordsLastOnePowerUp) {
  SchemeHarness h{Geo()};
  Fmd5Mode1(h, {{10, 8, 4, 0}});
  EXPECT_EQ(W(h)->m_region_num, 1);
  EXPECT_EQ(W(h)->m_FS_Start_L, 10u);

  EXPECT_FALSE(h.PowerUp({{V{61}, {}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Translate(h.Scheme(), 8)[0], 11u);  // five entries left out in front of partition 3
  EXPECT_EQ(Translate(h.Scheme(), 11)[0], 81u);
  EXPECT_EQ(Translate(h.Scheme(), 13), (V{71, 61, 61, 61}));
  // Entry 7 of group 1: M = 3 at byte 2, M + 1 at 64 - 16 + 2.
  Bytes table = PageOf(h, 11, 0, 0);
  EXPECT_EQ((V{table[2], table[3], table[50], table[51]}), (V{3, 0, 4, 0}));
  table = PageOf(h, 11, 0, 1);
  EXPECT_EQ(memcmp(table.data(), ImagePage(h, 11, 0), 2048), 0);

  // New devices without the bad block: the records are gone.
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(Translate(h.Scheme(), 13)[0], 61u);
  table = PageOf(h, 11, 0, 0);
  EXPECT_EQ(memcmp(table.data(), ImagePage(h, 11, 0), 2048), 0);
}

// Blocks between and behind the FS partitions belong to no region: they are
// left out instead of all landing on the device's last block.
TEST(MtkV306, Fmd5BlocksOutsideTheRegionsAreLeftOut) {
  SchemeHarness h{Geo()};
  Fmd5Mode1(h, {{10, 8, 4, 0}, {20, 4, 4, 0}});
  EXPECT_EQ(W(h)->m_region_num, 2);
  EXPECT_FALSE(h.PowerUp({{V{91}, {}, V{127}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
  for (uint32_t b = 10; b < 128; ++b) {
    const bool on = (b >= 11 && b < 18) || (b >= 20 && b < 24);
    EXPECT_EQ(h.Host().SectorSelected(1, b), on) << b;
  }
  EXPECT_EQ(Translate(h.Scheme(), 20), (V{95, 95, 95, 95}));
  EXPECT_EQ(Translate(h.Scheme(), 22), (V{93, 91, 91, 91}));
}

TEST(MtkV306, OneCommitPerCodePartitionAndOneMore) {
  SchemeHarness h{Geo()};
  Parts(h, {{2, 4, 1, 0}, {6, 3, 0, 0}, {9, 5, 1, 0}, {14, 2, 2, 0}});
  h.Host().SettingSet("Feature set", 3);
  h.Host().SettingSet("FielSystem Start Block", 20);
  h.Host().SettingSet("FielSystem Start Physical Block", 18);
  h.Host().SettingSet("FileSystem Physical number of Blocks", 256);
  const uint32_t table = 60 * kBlock + kPage;
  h.Host().SettingSet("Map Table Offset", table);
  Bytes image = h.Host().Image();
  for (uint32_t i = 0; i < 4; ++i) image[table + i] = i == 0 ? 30 : 0;
  for (uint32_t l = 0; l < 30; ++l)
    for (uint32_t b = 0; b < 4; ++b) image[table + 4 + 4 * l + b] = static_cast<uint8_t>(l >> (8 * b));
  h.Host().ImageSet(image);
  ASSERT_NE(h.Build(185), nullptr);
  EXPECT_EQ(h.Host().SectorCommits(), 5);
  EXPECT_FALSE(h.PowerUp({{V{3, 40}, {}, {}, {}}}));
  h.CheckLayout();
  // The pattern block of the region gets 12 + its bad blocks.
  EXPECT_EQ(LE32(&PageOf(h, 50, 0)[64]), 13u);
}

}  // namespace
