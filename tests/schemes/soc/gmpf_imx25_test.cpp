// Scheme 252: GMPF partitions with the four-block table area at the top of
// the last partition and the primary and mirror tables built per socket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ecc/RsM9.h"
#include "platform/DebugPort.h"
#include "tests/schemes/partition/PartitionModel.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/soc/Common.h"

namespace {

using harness::SchemeHarness;
using partmodel::Part;
using soc1::Bytes;
using soc1::PageAt;
using soc1::RaiseOf;
using soc1::Translate;
using soc1::V;

constexpr uint32_t kPage = 2112;
constexpr uint32_t kImx25 = 252;

harness::Geometry Geo(uint32_t blocks = 4096, unsigned char width = 8) {
  harness::Geometry g;
  g.devBlocks = g.imgBlocks = blocks;
  g.width = width;
  g.mainWords = width == 8 ? 2048 : 1024;
  g.spareWords = width == 8 ? 64 : 32;
  return g;
}

std::vector<Part> Parts(uint32_t blocks) {
  return {{0, 99, 90}, {100, blocks - 1, 50}};
}

BadBlockMgr* Build(SchemeHarness& h, const std::vector<Part>& parts) {
  partmodel::SetQmp(h.Host(), parts);
  return h.Build(kImx25);
}

// The table page built plainly, with the code of the given sectors.
Bytes TablePage(const char* sig, const V& bad, int sectors) {
  Bytes p(kPage, 0xFF);
  memcpy(&p[512], sig, 4);
  p[516] = 0x01;
  for (uint32_t b : bad) p[b / 4 + 16 * (b / 2048)] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
  for (int s = 0; s < sectors; ++s) calc_ecc(&p[528 * s], &p[528 * s + 512]);
  return p;
}

TEST(Gmpf252, TablePagesOnASmallDevice) {
  SchemeHarness h(Geo(2048));
  BadBlockMgr* s = Build(h, Parts(2048));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetNumBlocksPreProg(), 0);
  for (uint32_t b : {0u, 89u, 2044u, 2047u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {90u, 100u, 149u, 2043u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  EXPECT_FALSE(h.PowerUp({{{}, V{1000}, {}, {}}}));
  Bytes scratch;
  const soc1::PageOut primary = PageAt(h, 2047, 0, scratch);
  ASSERT_EQ(primary.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes p0 = primary.Of(0, kPage), p1 = primary.Of(1, kPage);
  EXPECT_EQ(Bytes(p0.begin() + 512, p0.begin() + 528),
            (Bytes{'B', 'b', 't', '0', 1, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
  EXPECT_EQ(p0, TablePage("Bbt0", {}, 1));
  EXPECT_EQ(p1, TablePage("Bbt0", {1000}, 1));
  const Bytes m0 = PageAt(h, 2046, 0, scratch).Of(3, kPage);
  EXPECT_EQ(Bytes(m0.begin() + 512, m0.begin() + 528),
            (Bytes{'1', 't', 'b', 'B', 1, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
  // Every other page of both blocks is all 0xFF.
  for (uint32_t block : {2046u, 2047u}) {
    const soc1::PageOut other = PageAt(h, block, 5, scratch);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(other.Of(0, kPage), Bytes(kPage, 0xFF));
  }
  EXPECT_NE(plat::DebugPortText().find("PageDataGet Blk:2047 P:0 S:2112\n"), std::string::npos);
}

TEST(Gmpf252, SectorOneCarriesTheTableOfABigDevice) {
  SchemeHarness h(Geo());
  ASSERT_NE(Build(h, Parts(4096)), nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, {}, V{3000}, {}}}));
  Bytes scratch;
  const soc1::PageOut out = PageAt(h, 4095, 0, scratch);
  const Bytes p2 = out.Of(2, kPage);
  EXPECT_EQ(p2[766], 0xFC);
  EXPECT_EQ(p2, TablePage("Bbt0", {3000}, 2));
  EXPECT_EQ(out.Of(0, kPage), TablePage("Bbt0", {}, 2));
  const Bytes p0 = out.Of(0, kPage);
  EXPECT_NE(Bytes(p2.begin() + 1047, p2.begin() + 1056), Bytes(p0.begin() + 1047, p0.begin() + 1056));
}

TEST(Gmpf252, TopBlocksMapOntoTheHighestGoodBlocks) {
  SchemeHarness h(Geo());
  plat::DebugPortClear();
  BadBlockMgr* s = Build(h, Parts(4096));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{4094, 4095}, V{4091, 4092, 4093, 4094, 4095}, V{50}, {}}}));
  EXPECT_EQ(Translate(s, 4095), (V{4093, 4090, 4095, 4095}));
  EXPECT_EQ(Translate(s, 4094), (V{4092, 4089, 4094, 4094}));
  EXPECT_EQ(Translate(s, 4092), (V{4090, 4087, 4092, 4092}));
  EXPECT_EQ(Translate(s, 50)[2], 51u);
  EXPECT_NE(plat::DebugPortText().find("Mapped socket: 4  BB/PP-table 4095 blocks to: 4093 \n"),
            std::string::npos);
  // Five below its logical block: DUT 1 is reported, DUT 0 is not.
  uint8_t reported = 0;
  for (const auto& r : h.Host().FailReports()) {
    if (r.expected == 0x4444) reported |= r.dutMask;
  }
  EXPECT_EQ(reported, 0x2);
  EXPECT_TRUE(h.LogHas("Too many bad (5) blocks in part 1 on DUT3"));
}

TEST(Gmpf252, ShortLastPartitionFailsEveryDut) {
  SchemeHarness h(Geo());
  ASSERT_NE(Build(h, {{0, 4093, 100}, {4094, 4095, 2}}), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  uint8_t reported = 0;
  for (const auto& r : h.Host().FailReports()) {
    if (r.expected == 0x4444) reported |= r.dutMask;
  }
  EXPECT_EQ(reported, 0xF);
  EXPECT_FALSE(h.Host().SectorSelected(1, 4093));
  EXPECT_TRUE(h.Host().SectorSelected(1, 4094));
}

TEST(Gmpf252, MarkTableAndChecks) {
  struct Case {
    unsigned char width;
    int offset;  // -1: not set
    std::vector<int> entries;
    unsigned short code;
  };
  for (const Case& c :
       {Case{8, -1, {0}, 3}, Case{8, 6, {0, 6}, 3}, Case{16, -1, {0}, 1}, Case{16, 10, {0, 5}, 1}}) {
    SchemeHarness h(Geo(4096, c.width));
    if (c.offset >= 0) h.Host().SettingSet("Bad Block Marker Offset", static_cast<uint32_t>(c.offset));
    BadBlockMgr* s = Build(h, Parts(4096));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    const unsigned short* t = s->GetSpecialBBmark();
    for (int i = 0; i < 64; ++i) {
      const bool set = std::find(c.entries.begin(), c.entries.end(), i) != c.entries.end();
      EXPECT_EQ(t[i], i == 63 ? 15 : (set ? c.code : 0)) << int{c.width} << " entry " << i;
    }
  }
  SchemeHarness h(Geo());
  const sim::HostRaise r = RaiseOf([&] { Build(h, {{0, 99, 101}, {100, 4095, 4}}); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "Partition length exceeds part size.");
  EXPECT_EQ(r.file, "BBMgr_GMPF_NFC_IMX25_BBT");
}

}  // namespace
