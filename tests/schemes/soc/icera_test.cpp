// ICERA modem layouts: header copies with their record and bad-block bitmap
// pages, boot-code copies and file-system partitions skipped over bad
// blocks, and the bitmap pages read back as the table scan.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ecc/BchM13Alt.h"
#include "ecc/ChecksumI4.h"
#include "platform/ByteOrder.h"
#include "schemes/soc/BBMgr_ICERA.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/soc/Common.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using soc1::Bytes;
using soc1::PageOf;
using soc1::RaiseOf;
using soc1::Translate;
using soc1::V;

// 2048 main and 64 spare bytes, the same for both bus widths.
constexpr uint32_t kPage = 2112;

// For 16 bits the word counts are halved, so the page keeps its 2112 bytes.
harness::Geometry Geo(unsigned char width) {
  harness::Geometry g;
  g.width = width;
  g.mainWords = width == 8 ? 2048 : 1024;
  g.spareWords = width == 8 ? 64 : 32;
  return g;
}

// The chunk code as described: bits 0-3 from the XOR x of all bytes, the
// XOR of the indices of odd-parity bytes from bit 4 up.
uint32_t ChunkCode(const uint8_t* c) {
  // Written independently of the scheme so that the two can be compared. Indices go up to 527 and
  // need 10 bits, so the code takes 14 bits and fits the 16-bit field in the spare area.
  uint32_t b = 0, x = 0;
  for (uint32_t i = 0; i < 528; ++i) {
    x ^= c[i];
    if (__builtin_popcount(c[i]) % 2 == 1) b ^= i;
  }
  auto k = [x](int n) { return (x >> n) & 1u; };
  return (k(0) ^ k(1) ^ k(5) ^ k(6) ^ k(7)) | (k(1) ^ k(3) ^ k(4) ^ k(7)) << 1 |
         (k(0) ^ k(1) ^ k(2) ^ k(4) ^ k(6)) << 2 | (k(0) ^ k(2) ^ k(3) ^ k(5)) << 3 | b << 4;
}

// A page in device byte order with its chunk codes filled in ascending order.
Bytes WithChunkCodes(Bytes p) {
  // The order matters: chunk 3 is bytes 1584 to 2111 and so contains the whole spare area with all
  // four code fields. Codes 0 to 2 must be in place before it is computed, and its own field at
  // 2104 must be zero at that moment.
  for (uint32_t c = 0; c < 4; ++c) {
    p[2048 + 8 + 16 * c] = 0, p[2048 + 9 + 16 * c] = 0;
    plat::PutLE16(&p[2048 + 8 + 16 * c], static_cast<uint16_t>(ChunkCode(&p[528 * c])));
  }
  return p;
}

// Exchanging pairs twice restores the input, so the same call converts in both directions between
// buffer order and device order.
Bytes Device(const SchemeHarness& h, const Bytes& buf) {
  return h.Geo().width == 16 ? soc1::SwapPairs(buf) : buf;
}

TEST(IceraCodes, ChunkCodeAndChecksumByHand) {
  uint8_t chunk[528] = {};
  EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(chunk, 528), 0u);
  chunk[5] = 0x01;  // x = 01: bits 0, 2, 3; index 5 odd
  EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(chunk, 528), 0x5Du);
  chunk[527] = 0x03;  // even parity: index not taken; x = 02: bits 0, 1, 2
  EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(chunk, 528), 0x57u);
  const uint8_t group[4] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(BBMgr_ICERA::CalculateChecksumI4(group, 4), 0xFFFFFEFCu);
}

struct Scheme {
  uint32_t id;
  const char* file;
  // Source lines from which the scheme raises each refusal. SettingChecks picks one by index and
  // compares it exactly, so moving a check in a scheme's source means changing this table.
  uint16_t lines[6];  // header allowance, overlap, FS start, image size, UBA in RBA, info buffer
};
void PrintTo(const Scheme& s, std::ostream* os) {
  *os << s.id;
}
const Scheme kIcera[] = {
    {152, "BBMgr_ICERA", {311, 361, 376, 433, 442, 468}},
    {240, "BBMgr_ICERA_4bitECC", {316, 366, 381, 438, 447, 473}},
};

// Runs each test for both schemes. Coded hides the one difference in page contents that concerns
// all pages, the spare code, so the expected pages can be written once.
class Icera : public ::testing::TestWithParam<Scheme> {
 protected:
  // The page with the scheme's spare codes as the device receives it.
  Bytes Coded(Bytes device) const {
    // The page is taken by value and must be in device byte order; the caller's copy stays
    // uncoded. Code it last, since any later change to the page breaks the code.
    if (GetParam().id == 152) return WithChunkCodes(device);
    BchM13Alt::Calculate4bitECC(device.data(), kPage, 2048, false);
    return device;
  }
  // The read-back scan over the given pages of every DUT (page 1 of each
  // header copy); true when the scheme filled the info array.
  bool Scan(SchemeHarness& h, const std::vector<std::array<Bytes, 4>>& pages, std::vector<uint8_t>& info) {
    // Follows the host's sequence: start, then query and analyze page by page, then fetch the
    // result.
    BadBlockMgr* s = h.Scheme();
    s->BB_InitialHandleBBMark();
    const int n = s->BB_TableGetNumPages();
    for (int i = 0; i < n; ++i) {
      int block = -1, page = -1;
      EXPECT_EQ(s->BB_TableQueryPage(i, block, page), 1);
      EXPECT_EQ(block, i);
      EXPECT_EQ(page, 1);
      std::vector<std::vector<uint16_t>> words(4);
      unsigned short* data[4];
      for (int d = 0; d < 4; ++d) {
        // The list is reused in a circle, so one entry can stand for all header copies. An empty
        // list is allowed only if the scheme reports no pages, because the modulo would otherwise
        // divide by zero.
        const Bytes& p = pages[static_cast<size_t>(i) % pages.size()][d];
        words[d] = harness::ScanWords(p, h.Geo().width);
        // The scheme gets a full page of words for each DUT, so a shorter page is padded with
        // zeros.
        words[d].resize(h.Geo().mainWords + h.Geo().spareWords, 0);
        data[d] = words[d].data();
      }
      if (s->BB_TableAnalyzeResult(i, data) == 0) break;
    }
    // One byte per block, bit d for DUT d, cleared before the scheme fills it.
    info.assign(h.Geo().devBlocks, 0);
    return s->BB_GetBadBlockInfo(info.data()) != 0;
  }
};

// Checks the default layout: header copies in blocks 0 to 3, boot copies in 4 to 7 with the eight
// blocks up to 15 as their reserve, and the file system from 16 on. Pages 0 and 1 of every header
// copy are then rebuilt by hand and compared.
TEST_P(Icera, DefaultLayoutAndItsHeaderRecord) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(int{width});
    SchemeHarness h(Geo(width));
    BadBlockMgr* s = h.Build(GetParam().id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BB_QueryStyle(), 2);
    EXPECT_FALSE(s->BBMDisturbBlankCheck());
    EXPECT_EQ(s->NumBlocksProgGet(), 4016u);
    for (uint32_t b = 0; b < 20; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 8 || b >= 16) << b;
    const BadBlocks bad = {{{}, V{5}, V{4, 6, 17, 3000}, {}}};
    EXPECT_FALSE(h.PowerUp(bad));
    h.CheckLayout();
    EXPECT_EQ(Translate(s, 2), (V{2, 2, 2, 2}));
    // DUT 2 has 4 and 6 bad, so its boot copies land on 5, 7, 8 and 9, and block 5, the second
    // copy, goes to 7.
    EXPECT_EQ(Translate(s, 5), (V{5, 6, 7, 5}));
    EXPECT_EQ(Translate(s, 7), (V{7, 8, 9, 7}));
    // Block 16 does not move although two boot blocks are bad on DUT 2: shifts end at the area's
    // boundary, and the reserve absorbs them.
    EXPECT_EQ(Translate(s, 16), (V{16, 16, 16, 16}));
    EXPECT_EQ(Translate(s, 17), (V{17, 17, 18, 17}));

    for (uint32_t copy = 0; copy < 4; ++copy) {
      const soc1::PageOut out = PageOf(h, copy, 0);
      ASSERT_EQ(out.mode, BadBlockMgr::DATA_MODE_PER_DUT);
      for (int d = 0; d < 4; ++d) {
        // The record is edited in device byte order, so the image page is converted first and the
        // scheme's page is converted before the comparison.
        Bytes want = Device(h, soc1::ImagePage(h, copy, 0));
        plat::PutLE32(&want[16], 4096);
        plat::PutLE32(&want[20], copy);
        // DUT 1: 4, 6, 7, 8; DUT 2: 5, 7, 8, 9.
        const uint32_t copies[4][4] = {{4, 5, 6, 7}, {4, 6, 7, 8}, {5, 7, 8, 9}, {4, 5, 6, 7}};
        // The record names the physical blocks of the four boot copies, which differ by DUT; that
        // is why the page is delivered per DUT.
        for (int i = 0; i < 4; ++i) plat::PutLE32(&want[24 + 4 * i], copies[d][i]);
        if (GetParam().id == 240) plat::PutLE32(&want[56], copies[d][3]);
        // The checksum covers bytes 4 to 59, including the extra entry that scheme 240 has at 56,
        // so it is computed after all fields are set. The page code follows, as it covers the
        // checksum too.
        plat::PutLE32(&want[0], ChecksumI4::CalculateChecksumI4(&want[4], 56));
        EXPECT_EQ(Device(h, out.Of(d, kPage)), Coded(want)) << "copy " << copy << " DUT " << d;
      }
    }
    // The bitmap page of every copy.
    for (uint32_t copy = 0; copy < 4; ++copy) {
      const soc1::PageOut out = PageOf(h, copy, 1);
      for (int d = 0; d < 4; ++d) {
        Bytes want(kPage, 0);
        std::fill(want.begin() + 2048, want.end(), 0xFF);
        // One bit per block, lowest bit first: block 3000 is bit 0 of byte 375. The main area
        // starts at 0 and the spare at 0xFF, then the code is added.
        for (uint32_t b : bad[d]) want[b / 8] = static_cast<uint8_t>(want[b / 8] | (1u << (b % 8)));
        EXPECT_EQ(Device(h, out.Of(d, kPage)), Coded(want)) << "copy " << copy << " DUT " << d;
      }
    }
    // All pages except the record and bitmap pages of the four header copies must come unchanged
    // from the image.
    h.CheckImagePages(0, 4, 0, [](uint32_t b, uint32_t p) { return b >= 4 || p >= 2; });
  }
}

// Feeds the scheme's own bitmap pages back through the scan, then spoils them step by step to see
// when a DUT fails and when the whole scan gives up.
TEST_P(Icera, BitmapPagesReadBackAsTheScan) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(int{width});
    SchemeHarness h(Geo(width));
    ASSERT_NE(h.Build(GetParam().id), nullptr);
    const BadBlocks bad = {{V{7}, {}, V{100, 4095}, V{9, 10}}};
    EXPECT_FALSE(h.PowerUp(bad));
    std::vector<std::array<Bytes, 4>> pages;
    for (uint32_t copy = 0; copy < 4; ++copy) {
      const soc1::PageOut out = PageOf(h, copy, 1);
      pages.push_back({out.Of(0, kPage), out.Of(1, kPage), out.Of(2, kPage), out.Of(3, kPage)});
    }
    // A bitmap of copy 2 naming one more block: the copies are combined.
    Bytes extra = Device(h, pages[2][1]);
    // Block 300 is bit 4 of byte 37. The page is coded again afterwards, since the scheme would
    // otherwise reject this copy.
    extra[300 / 8] |= 1u << (300 % 8);
    pages[2][1] = Device(h, Coded(extra));
    std::vector<uint8_t> info;
    ASSERT_TRUE(Scan(h, pages, info));
    std::vector<uint8_t> want(4096, 0);
    for (int d = 0; d < 4; ++d) {
      for (uint32_t b : bad[d]) want[b] |= static_cast<uint8_t>(1u << d);
    }
    want[300] |= 2;
    EXPECT_EQ(info, want);

    // An erased device fails the check: no info, the mark scan is used.
    h.Host().ClearRecords();
    Bytes erased(kPage, 0xFF);
    EXPECT_FALSE(Scan(h, {{erased, erased, erased, erased}}, info));
    EXPECT_TRUE(h.LogHas("BB_TableAnalyzeResult ECC mismatch!\n"));
    // A damaged last copy on DUT 2, where no bad header block is
    // tolerated: that DUT alone fails ("bad block detection" 1), the
    // others keep their tables; with 2 the whole scan goes to the marks.
    pages[3][2][10] ^= 0x10;
    h.Host().ClearRecords();
    ASSERT_TRUE(Scan(h, pages, info));
    EXPECT_EQ(h.FailedDuts(), 0x4);
    EXPECT_TRUE(
        h.LogHas("Bad block table of Skt2 does not check: 1 of 4 header copies fail their ECC, the first "
                 "copy 3, 0 tolerated\n"));
    EXPECT_EQ(info[9], 0x8) << "DUT 3 keeps its table";
    h.Host().ClearRecords();
    // The same damaged pages now give no table at all, and no DUT is failed for it.
    h.Host().SettingSet("bad block detection", 2);
    EXPECT_FALSE(Scan(h, pages, info));
    EXPECT_EQ(h.FailedDuts(), 0);
    h.Host().SettingSet("bad block detection", 1);
  }
}

TEST_P(Icera, ToleratedHeaderBlocksAreLeftOut) {
  // With one bad header block allowed, DUT 1 (block 2) passes and DUT 2 (blocks 1 and 3) fails.
  SchemeHarness h(Geo(16));
  h.Host().SettingSet("ICERA: Max BB in Header Area", 1);
  BadBlockMgr* s = h.Build(GetParam().id);
  EXPECT_TRUE(s->BBMDisturbBlankCheck());
  EXPECT_FALSE(h.PowerUp({{{}, V{2}, V{1, 3}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(
      h.LogHas("There are too many bad blocks(2) within header copy area on DUT2, only #1 BB allowed\n"));
  // Covers the record page, the bitmap page and an ordinary image page. Header copies are not
  // moved to another block, so DUT 1, whose block 2 is bad, must get no data for any of them.
  for (uint32_t page : {0u, 1u, 5u}) {
    const soc1::PageOut out = PageOf(h, 2, page);
    EXPECT_EQ(out.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_NE(out.data[0], nullptr);
    EXPECT_EQ(out.data[1], nullptr) << page;
    EXPECT_NE(out.data[3], nullptr);
  }
}

// The first file-system partition takes blocks 16 to 115. The second starts at 120, which leaves
// 116 to 119 as a reserve of four, and its 200 blocks end at 319.
TEST_P(Icera, PartitionsAndTheirReserves) {
  SchemeHarness h(Geo(16));
  h.Host().SettingSet("ICERA: Filesystem 1st Partition Blocks", 100);
  h.Host().SettingSet("ICERA: Filesystem 2nd Partition Start Block", 120);
  h.Host().SettingSet("ICERA: Filesystem 2nd Partition Blocks", 200);
  h.Host().SettingSet("ICERA: Filesystem 3rd Partition Start Block", 100);  // not above 120: ignored
  BadBlockMgr* s = h.Build(GetParam().id);
  // The members are read through a cast that is right only for id 152, which builds BBMgr_ICERA.
  if (GetParam().id == 152) {
    auto* icera = static_cast<BBMgr_ICERA*>(s);
    EXPECT_EQ(icera->m_fs_part_bb_max[0], 4);
    EXPECT_EQ(icera->m_fs_part_bb_max[1], 80);
    EXPECT_EQ(icera->m_fs_part_start[2], 4016u);
  }
  // The reserve behind partition 0 and everything behind partition 1 are left out.
  for (uint32_t b : {116u, 117u, 119u, 320u, 4000u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {16u, 115u, 120u, 319u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  // DUT 1 has five bad blocks in partition 0 with its reserve of four, and DUT 3 has nine among
  // the boot blocks and their reserve of eight. DUTs 0 and 2 stay within their limits.
  const BadBlocks bad = {{V{20}, V{20, 21, 22, 23, 24}, V{130, 300}, V{4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0x2 | 0x8);
  // The messages number sockets downwards, 4 minus the DUT index: DUT3 in the text is mask bit 1
  // and DUT1 is mask bit 3.
  EXPECT_TRUE(
      h.LogHas("There are too many bad blocks(5) within FS partition(0) on DUT3, only #4 BB allowed\n"));
  EXPECT_TRUE(
      h.LogHas("There are too many bad blocks(9) within boot code copy area on DUT1, only #8 BB allowed"));
  h.CheckLayout(0x2 | 0x8);
  // DUT 1 has failed but is still mapped: skipping 20 to 24 puts it on 25. Partition 1 still
  // starts at 120 on every DUT, as shifts in partition 0 do not reach it.
  EXPECT_EQ(Translate(s, 20), (V{21, 25, 20, 20}));
  EXPECT_EQ(Translate(s, 120), (V{120, 120, 120, 120}));
  EXPECT_EQ(Translate(s, 130), (V{130, 130, 131, 130}));
}

TEST_P(Icera, SettingChecks) {
  struct Case {
    std::vector<std::pair<const char*, uint32_t>> settings;
    harness::Geometry geo;
    int line;
    const char* message;
  };
  harness::Geometry bigImage = Geo(16);
  bigImage.imgBlocks = 4097;
  harness::Geometry allBad = Geo(16);
  allBad.badMax = 4096;
  // The numbers sit just past the limits. A first partition of 100 blocks from 16 on runs past a
  // second start at 50; four boot copies of four blocks need 4 to 19 and run into the file system
  // at 16; an image of 4097 blocks is one more than the device has.
  const Case cases[] = {
      {{{"ICERA: Max BB in Header Area", 3}}, Geo(16), 0, "Too many BB allowed in header area!"},
      {{{"ICERA: Filesystem 1st Partition Blocks", 100}, {"ICERA: Filesystem 2nd Partition Start Block", 50}},
       Geo(16),
       1,
       "FS partition settings overlapped!"},
      {{{"ICERA: Boot Code Blocks", 4}}, Geo(16), 2, "Filesystem start block error"},
      {{}, bigImage, 3, "Image blks exceed device blks"},
      {{}, allBad, 4, "UBA start block is in RBA area."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case gets a new harness, so the settings of one cannot affect the next.
    SchemeHarness h(c.geo);
    for (const auto& [name, value] : c.settings) h.Host().SettingSet(name, value);
    const sim::HostRaise r = RaiseOf([&] { h.Build(GetParam().id); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.line, GetParam().lines[c.line]);
    EXPECT_EQ(r.file, GetParam().file);
    EXPECT_EQ(r.message, c.message);
  }
  // Two bad header blocks are still accepted, which together with the refused 3 above fixes the
  // limit.
  SchemeHarness h(Geo(16));
  h.Host().SettingSet("ICERA: Max BB in Header Area", 2);
  EXPECT_NE(h.Build(GetParam().id), nullptr);
}

// Without header copies there are no bitmap pages to read, so Scan gets an empty list, its loop
// never runs, and the scheme must answer that it has no information.
TEST_P(Icera, NoHeaderCopiesMeansNoScanResult) {
  SchemeHarness h(Geo(16));
  h.Host().SettingSet("ICERA: Header Copies", 0);
  h.Host().SettingSet("ICERA: Filesystem Start Block", 8);
  BadBlockMgr* s = h.Build(GetParam().id);
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> info;
  EXPECT_FALSE(Scan(h, {}, info));
}

INSTANTIATE_TEST_SUITE_P(Schemes, Icera, ::testing::ValuesIn(kIcera),
                         [](const ::testing::TestParamInfo<Scheme>& i) {
                           // The id becomes the test name suffix, which may hold only letters,
                           // digits and underscores.
                           return std::to_string(i.param.id);
                         });

}  // namespace
