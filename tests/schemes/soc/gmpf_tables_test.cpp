// GMPF schemes that build the primary and mirror bad-block table pages
// themselves: 220 with the Reed-Solomon sector code, 234 with a four-byte
// Hamming code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ecc/RsM9.h"
#include "schemes/soc/BBMgr_MPF_MECC.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/partition/PartitionModel.h"
#include "tests/schemes/soc/Common.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using partmodel::Part;
using soc1::Bytes;
using soc1::PageAt;
using soc1::RaiseOf;
using soc1::Translate;
using soc1::V;

// Four sectors of 512 + 16 bytes, equal to 2048 main and 64 spare bytes.
constexpr uint32_t kPage = 2112;
// As a translation result it means that the DUT has no physical block for the address; the
// partition checks also use it as an End value.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Start, End and Length. Both partitions are shorter than their range, which leaves blocks over
// for replacements: 10 in the first and 96 in the second.
const std::vector<Part> kParts = {{0, 99, 90}, {100, 4095, 3900}};

// Both widths describe the same 2112-byte page: 2048 + 64 words of one byte or 1024 + 32 words of
// two.
harness::Geometry Geo(unsigned char width = 8) {
  harness::Geometry g;
  g.width = width;
  g.mainWords = width == 8 ? 2048 : 1024;
  g.spareWords = width == 8 ? 64 : 32;
  return g;
}

// The settings have to be in place before h.Build, which checks them and raises on a bad partition
// list.
BadBlockMgr* Build(SchemeHarness& h, uint32_t id, uint32_t bbtEnabled = 0,
                   const std::vector<Part>& parts = kParts) {
  partmodel::SetQmp(h.Host(), parts);
  h.Host().SettingSet("BBT Enabled", bbtEnabled);
  return h.Build(id);
}

// The table page of Part-style layout built plainly: 0xFF, signature,
// version, the bit table and the RS code of sectors 0 and 1.
Bytes RsTablePage(const char* sig, const V& bad) {
  // Two bits per block make 1024 table bytes for 4096 blocks, which fill the main areas of sectors
  // 0 and 1. The 16 bytes added from block 2048 on step over the spare of sector 0: block 4095
  // gives 1023 + 16 = byte 1039, bits 7-6. The codes are computed last because they cover the
  // finished table bits and the signature.
  Bytes p(kPage, 0xFF);
  memcpy(&p[512], sig, 4);
  p[516] = 0x01;
  for (uint32_t b : bad) p[b / 4 + 16 * (b / 2048)] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
  for (int s = 0; s < 2; ++s) calc_ecc(&p[528 * s], &p[528 * s + 512]);
  return p;
}

// Walks one power-up through table contents, block mapping, the pre-program list and sector
// selection. DUT 0 has no bad blocks, DUT 1 one in the second table sector, and DUT 2 loses its
// last block, which moves its primary table.
TEST(Gmpf220, TablePagesOfTheLastTwoBlocks) {
  SchemeHarness h(Geo());
  BadBlockMgr* s = Build(h, 220);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, V{2050}, V{5, 4095}, {}}}));
  Bytes scratch;
  // The pages are the scheme's buffers: each is taken before the next call.
  const soc1::PageOut primary = PageAt(h, 4095, 0, scratch);
  ASSERT_EQ(primary.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes p0 = primary.Of(0, kPage), p1 = primary.Of(1, kPage), p2 = primary.Of(2, kPage);
  const soc1::PageOut mirror = PageAt(h, 4094, 0, scratch);
  const Bytes m0 = mirror.Of(0, kPage), m1 = mirror.Of(1, kPage), m2 = mirror.Of(2, kPage);
  // The spare of sector 0 holds four signature bytes, the version, two erased bytes and nine code
  // bytes from 519 on. Primary and mirror hold the same table on DUT 0, so their codes differ
  // through the signature alone.
  EXPECT_EQ(Bytes(p0.begin() + 512, p0.begin() + 528),
            (Bytes{'B', 'b', 't', '0', 1, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
  EXPECT_EQ(Bytes(m0.begin() + 512, m0.begin() + 528),
            (Bytes{'1', 't', 'b', 'B', 1, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
  EXPECT_EQ(p0, RsTablePage("Bbt0", {}));
  // Sectors 1 to 3 of a table without bad blocks past 2047: all 0xFF.
  EXPECT_EQ(Bytes(p0.begin() + 528, p0.end()), Bytes(kPage - 528, 0xFF));
  // Block 2050 lies in table byte 512, page byte 528.
  EXPECT_EQ(p1[528], 0xCF);
  EXPECT_EQ(p1, RsTablePage("Bbt0", {2050}));
  // The code of an all-0xFF sector is itself all 0xFF, as DUT 0 shows, so a single cleared table
  // bit is what makes bytes 1047 to 1055 differ from erased flash.
  EXPECT_NE(Bytes(p1.begin() + 1047, p1.begin() + 1056), Bytes(9, 0xFF));
  EXPECT_EQ(m1, RsTablePage("1tbB", {2050}));
  EXPECT_EQ(p2, RsTablePage("Bbt0", {5, 4095}));
  // DUT 2's last block is bad: its primary table takes the highest good
  // block, the mirror's, whose own table is then left out on that DUT.
  EXPECT_TRUE(m2.empty());
  EXPECT_EQ(Translate(s, 4095), (V{4095, 4095, 4094, 4095}));
  EXPECT_EQ(Translate(s, 4094)[2], kNone);
  EXPECT_TRUE(h.LogHas("Mapped socket: 2  BB/PP-table blocks to: 4094 "));
  uint32_t phys[4] = {};
  // Both table blocks exist, yet the list has one entry, the primary's; its per-DUT physical
  // addresses follow the replacement on DUT 2.
  EXPECT_EQ(s->GetNumBlocksPreProg(), 1);
  EXPECT_EQ(s->GetPreProgBlock(0, phys), 4095u);
  EXPECT_EQ(phys[2], 4094u);
  EXPECT_TRUE(h.LogHas("PreProgram (BB-table) Block # 4095 "));
  EXPECT_TRUE(h.LogHas("PageDataGet Blk:4095 P:0 S:2112 BBT-enabled? 0"));
  // The last partition's Length blocks end at its End; partition 1 from its Start.
  for (uint32_t b : {0u, 89u, 196u, 4095u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {90u, 99u, 100u, 195u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  // Other pages of the table blocks and all other blocks: the image's.
  const soc1::PageOut other = PageAt(h, 4095, 1, scratch);
  // Page 1 is the second kPage bytes of the block's image data in scratch.
  EXPECT_EQ(other.Of(3, kPage), Bytes(scratch.begin() + kPage, scratch.begin() + 2 * kPage));
}

// On a 16-bit bus the two bytes of each word change places, and the sector code must match the
// page in that exchanged order.
TEST(Gmpf220, SixteenBitBusExchangesThePage) {
  SchemeHarness h(Geo(16));
  ASSERT_NE(Build(h, 220), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  Bytes scratch;
  const Bytes p = PageAt(h, 4095, 0, scratch).Of(0, kPage);
  // Signature and version appear pairwise exchanged. Byte 518 is 0xC8 because the exchange moves
  // the first code byte there from 519; the second code run writes from 519 on and leaves it
  // alone.
  EXPECT_EQ(Bytes(p.begin() + 512, p.begin() + 519), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xC8}));
  Bytes want = soc1::SwapPairs(RsTablePage("Bbt0", {}));
  // The codes are computed a second time over the exchanged bytes. Doing it before SwapPairs would
  // leave codes that fit the unexchanged page.
  for (int s = 0; s < 2; ++s) calc_ecc(&want[528 * s], &want[528 * s + 512]);
  EXPECT_EQ(p, want);
}

// With the setting at 1 the table blocks are ordinary partition blocks: page 0 comes from the
// image, and the used range starts at the partition's Start (100 to 3999) instead of ending at its
// End.
TEST(Gmpf220, TablesFromTheImageWhenEnabled) {
  SchemeHarness h(Geo());
  BadBlockMgr* s = Build(h, 220, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, {}, V{101, 4095}, {}}}));
  EXPECT_EQ(Translate(s, 101), (V{101, 101, 102, 101}));
  // Two bad blocks leave DUT 2 with two usable blocks fewer in the range 100 to 4095, so 4094
  // finds no place there.
  EXPECT_EQ(Translate(s, 4094), (V{4094, 4094, kNone, 4094}));
  for (uint32_t b : {100u, 3999u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  EXPECT_FALSE(h.Host().SectorSelected(1, 4095));
  Bytes scratch;
  const soc1::PageOut out = PageAt(h, 4094, 0, scratch);
  EXPECT_EQ(out.Of(0, kPage), Bytes(scratch.begin(), scratch.begin() + kPage));
  // A DUT without a physical block for the address gets no data.
  EXPECT_TRUE(out.Of(2, kPage).empty());
  EXPECT_TRUE(h.LogHas("PageDataGet Blk:4094 P:0 S:2112 BBT-enabled? 1"));
}

TEST(Gmpf220, DebugLevelZeroKeepsOnlyTheFixedLines) {
  SchemeHarness h(Geo());
  h.Host().SettingSet("Debug Messages in Eventlog", 0);
  ASSERT_NE(Build(h, 220), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{7}, {}, {}, {}}}));
  Bytes scratch;
  PageAt(h, 4095, 0, scratch);
  EXPECT_TRUE(h.LogLines("ecc-").empty());
  EXPECT_TRUE(h.LogLines("Added BB-TABLE").empty());
  EXPECT_EQ(h.LogLines("PageDataGet Blk:").size(), 1u);
  EXPECT_EQ(h.LogLines("Skt P StartB EndB Size BB").size(), 4u);
  // The log counts sockets downwards from 4, so DUT 0 appears as socket 4, here and in the mapping
  // line below. The row reads partition 0, blocks 0 to 99, size 90 and one bad block.
  EXPECT_TRUE(h.LogHas("  4 0    0   99   90    1"));
  EXPECT_TRUE(h.LogHas("SKT:4, Blocks mapped 7 --> 8"));
}

TEST(Gmpf220, PartitionChecks) {
  struct Case {
    std::vector<Part> parts;
    const char* message;
  };
  // Each list breaks one rule: 101 blocks in a range of 100, block 99 in both partitions, End 4096
  // on a device ending at 4095, an all-ones End together with a real Start and Length, and Start
  // behind End.
  const Case cases[] = {
      {{{0, 99, 101}, {100, 4095, 10}}, "Partition length exceeds partition size."},
      {{{0, 99, 90}, {99, 4095, 10}}, "Partition overlap."},
      {{{0, 4096, 90}},
       "Partition End Address exceeds device size. Partition 1 (Start 0, End 4096, Length 90) reaches past "
       "the "
       "device's last block 4095."},
      {{{10, kNone, 5}},
       "Partition 1 (Start 10, End 4294967295, Length 5) reaches past the device's last block 4095."},
      {{{50, 40, 1}}, "Partition Start address exceeds end address."},
  };
  for (const Case& c : cases) {
    SchemeHarness h(Geo());
    // Build runs inside the lambda because the raise happens during it; RaiseOf hands back its
    // code, message and file.
    const sim::HostRaise r = RaiseOf([&] { Build(h, 220, 0, c.parts); });
    EXPECT_EQ(r.code, 553u) << c.message;
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.file, "BBMgr_GMPF_NFC_IMX35_BBT");
  }
}

// The scan of page 0 of the four top blocks with the given pages (erased
// where none is given); true when the scheme fills the info array.
bool Scan(SchemeHarness& h, const std::vector<std::array<Bytes, 4>>& pages, std::vector<uint8_t>& info) {
  // Plays the host's part of the read-back in the order the scheme expects: start the scan, query
  // and analyze each page, then ask for the result.
  BadBlockMgr* s = h.Scheme();
  s->BB_InitialHandleBBMark();
  for (int i = 0; i < s->BB_TableGetNumPages(); ++i) {
    int block = -1, page = -1;
    EXPECT_EQ(s->BB_TableQueryPage(i, block, page), 1);
    // Pages come in ascending block order, so index 3 is block 4095, the primary table.
    EXPECT_EQ(block, 4092 + i);
    std::vector<std::vector<uint16_t>> words(4, std::vector<uint16_t>(kPage, 0xFF));
    unsigned short* data[4];
    for (int d = 0; d < 4; ++d) {
      if (static_cast<size_t>(i) < pages.size() && !pages[i][d].empty()) {
        for (uint32_t k = 0; k < kPage; ++k) words[d][k] = pages[i][d][k];
      }
      data[d] = words[d].data();
    }
    // A zero result ends the scan early; the result is still asked for afterwards.
    if (s->BB_TableAnalyzeResult(i, data) == 0) break;
  }
  // One byte per block with one bit per DUT, cleared first so that leftovers of an earlier scan
  // cannot pass for results.
  info.assign(4096, 0);
  return s->BB_GetBadBlockInfo(info.data()) != 0;
}

TEST(Gmpf220, TablesReadBackFromProgrammedDevices) {
  SchemeHarness h(Geo());
  ASSERT_NE(Build(h, 220), nullptr);
  std::vector<uint8_t> info;
  // Four erased blocks hold no signature, so the scheme must report that it has no information.
  EXPECT_FALSE(Scan(h, {}, info));
  // DUTs 0 and 1 programmed before (DUT 1's table marks its own block), 2 and 3 fresh.
  const Bytes t0 = RsTablePage("Bbt0", {9, 3000}), t1 = RsTablePage("Bbt0", {4095, 12});
  ASSERT_TRUE(Scan(h, {{}, {}, {}, {t0, t1, {}, {}}}, info));
  std::vector<uint8_t> want(4096, 0);
  // Blocks 9 and 3000 are bad on DUT 0 (bit 0) and 12 on DUT 1 (bit 1). DUT 1's table also marks
  // 4095, which must stay clear here so that the table block can be erased and programmed again.
  want[9] = 1, want[3000] = 1, want[12] = 2;
  EXPECT_EQ(info, want);
  EXPECT_TRUE(h.LogHas("BB-Signature found in device: 4  block: 4095  index: 3"));
  EXPECT_TRUE(h.LogHas("BBmark found: s:3 b:4095 i:3, Enabling Erase & Program for BBTABLE block."));
  EXPECT_TRUE(h.LogHas("Fresh and Reprogram devices are mixed 3"));
  uint8_t fresh = 0;
  // Collects the DUTs reported under this address into one mask; the fresh DUTs 2 and 3 give 0x4 |
  // 0x8 = 0xC.
  for (const auto& r : h.Host().FailReports()) {
    if (r.address == 0x4242) fresh |= r.dutMask;
  }
  EXPECT_EQ(fresh, 0xC);
}

TEST(Gmpf234, FourByteCodeGoldenAndPlacement) {
  SchemeHarness h(Geo());
  BadBlockMgr* s = Build(h, 234);
  ASSERT_NE(s, nullptr);
  // static_cast checks nothing at run time, so this relies on id 234 building a BBMgr_MPF_MECC.
  auto* mecc = static_cast<BBMgr_MPF_MECC*>(s);
  Bytes sector(512, 0xFF);
  uint8_t ecc[4];
  mecc->ComputeECC_V1(sector.data(), ecc, 0);
  EXPECT_EQ(Bytes(ecc, ecc + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // One cleared bit in an otherwise erased sector changes just the last two code bytes.
  sector[0] = 0xFE;
  mecc->ComputeECC_V1(sector.data(), ecc, 0);
  EXPECT_EQ(Bytes(ecc, ecc + 4), (Bytes{0xFF, 0xFF, 0xF0, 0x00}));

  // 0x7FF + 3 is block 2050, the third block of the second table sector, so sector 0 stays without
  // marks.
  EXPECT_FALSE(h.PowerUp({{V{0x7FF + 3}, {}, {}, {}}}));
  Bytes scratch;
  const Bytes p = PageAt(h, 4095, 0, scratch).Of(0, kPage);
  // The main bytes of sector 0 are all 0xFF and its code comes out as 0xFF too, although the
  // signature is present: this code covers the 512 main bytes only.
  EXPECT_EQ(Bytes(p.begin() + 512, p.begin() + 528),
            (Bytes{'B', 'b', 't', '0', 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(p[528], 0xCF);
  // The last argument is the offset of the sector in the page. The code belongs at sector byte
  // 519, which is page bytes 1047 to 1050, and the five spare bytes behind it stay erased.
  mecc->ComputeECC_V1(p.data(), ecc, 528);
  EXPECT_EQ(Bytes(p.begin() + 528 + 519, p.begin() + 528 + 523), Bytes(ecc, ecc + 4));
  EXPECT_NE(Bytes(ecc, ecc + 4), Bytes(4, 0xFF));
  EXPECT_EQ(Bytes(p.begin() + 528 + 523, p.begin() + 1056), Bytes(5, 0xFF));
  EXPECT_EQ(Bytes(p.begin() + 1056, p.end()), Bytes(kPage - 1056, 0xFF));
}

}  // namespace
