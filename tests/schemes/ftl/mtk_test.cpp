// MTK file-translation schemes 99 and 157: partitions from the settings,
// code blocks skipping bad blocks, FS regions placed from the image's FS
// block table, built pages and their spare codes.
#include <gtest/gtest.h>

#include <string>

#include "ecc/LineColumnParity.h"
#include "schemes/ftl/BBMgr_MTK.h"
#include "schemes/ftl/BBMgr_MTK_FDM45.h"
#include "schemes/ftl/MtkEcc.h"
#include "tests/schemes/ftl/Common.h"

namespace {

using namespace ftl1;
using harness::SchemeHarness;

// Settings of one partition. A code value of 1 marks a code partition and 0 the FS area; maxBlocks
// is written for scheme 157 only.
struct Part {
  uint32_t start, size, code, flag, maxBlocks;
};

// As a Start value this marks the partition as unused: the filler entries in Layout() keep code 1,
// yet m_Codepart_num counts just the two real code partitions.
constexpr uint32_t kOff = 0xFFFFFFFFu;
constexpr uint32_t kF = 16, kL = 300, kR = 2;

// Two code partitions (0-3 and 4-9) and an FS area of two regions from 16
// with 300 FS blocks; the FS block table gives FS block l the value l.
std::vector<Part> Layout() {
  std::vector<Part> p(16, Part{kOff, 0, 1, 0, 0});
  p[0] = {0, 4, 1, 1, 0};
  p[1] = {4, 6, 1, 1, 0};
  // The FS block count stands in both flag and maxBlocks because scheme 99 takes it from MFlag and
  // scheme 157 from Max blocks, so one layout serves both.
  p[2] = {kF, 256 * kR, 0, kL, kL};
  return p;
}

harness::Geometry Geo(uint32_t width = 8) {
  harness::Geometry g = width == 8 ? Narrow() : harness::Geometry();
  g.pagesPerBlk = 2;
  // 16 + 300 + 2 + 2 = 320 blocks: the pattern blocks are 316 and 317, and the last two leave room
  // for the FS block table that FsTable() puts at block 318.
  g.imageBlocks = kF + kL + kR + 2;
  return g;
}

// Setting names count partitions from 1, so parts[2] becomes "MTK Partition 3". The two schemes
// read the flag under different names, so fdm must match the scheme number passed to Build().
void Settings(SchemeHarness& h, const std::vector<Part>& parts, bool fdm, uint32_t version = 0,
              uint32_t features = 1) {
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string n = "MTK Partition " + std::to_string(i + 1) + " ";
    h.Host().SettingSet(n + "Start", parts[i].start);
    h.Host().SettingSet(n + "Size", parts[i].size);
    h.Host().SettingSet(n + "CodeFlag", parts[i].code);
    h.Host().SettingSet(n + (fdm ? "MRFlag" : "MFlag"), parts[i].flag);
    if (fdm) h.Host().SettingSet(n + "Max blocks", parts[i].maxBlocks);
  }
  if (fdm) {
    h.Host().SettingSet("Version", version);
    h.Host().SettingSet("Feature set", features);
  }
}

// Writes the FS block table behind the pattern blocks: value of l = l.
void FsTable(SchemeHarness& h, uint32_t f = kF, uint32_t l = kL, uint32_t r = kR) {
  Bytes image = h.Host().Image();
  const uint64_t at = uint64_t{f + l + r} * h.Geo().BlockBytes();
  for (uint32_t i = 0; i < l; ++i) {
    // Entries are 32-bit little-endian. The 300 entries take 1200 bytes and so stay within the
    // 2048 main bytes of the block's first page; a longer table would run into the spare bytes.
    for (int b = 0; b < 4; ++b) image[at + 4 * i + b] = static_cast<uint8_t>(i >> (8 * b));
  }
  h.Host().ImageSet(image);
}

Bytes Code4(const uint8_t* sector) {
  uint8_t e[4];
  mtk::GetECCVal(sector, e);
  return Bytes(e, e + 4);
}

TEST(MtkCodes, GoldenValues) {
  Bytes z(512, 0);
  uint8_t e[4];
  mtk::GetECCVal(z.data(), e);
  EXPECT_EQ(Bytes(e, e + 4), (Bytes{0, 0, 0, 0}));
  mtk::make_ecc_256_ECC2(e, z.data());
  EXPECT_EQ(Bytes(e, e + 3), (Bytes{0x7F, 0xF7, 0xFF}));
  mtk::make_ecc_8_ECC2(e, z.data());
  EXPECT_EQ(Bytes(e, e + 2), (Bytes{0x7F, 0x7F}));
  z[0] = 1;
  mtk::GetECCVal(z.data(), e);
  // A sector has 512 * 8 = 2^12 bits, hence twelve parity pairs. Bit 0 of byte 0 has address 0 and
  // sets all twelve parities of the first half (0x0FFF) and none of the second; the highest
  // address, tested below, does the reverse.
  EXPECT_EQ(Bytes(e, e + 4), (Bytes{0xFF, 0x0F, 0x00, 0x00}));
  mtk::make_ecc_256_ECC2(e, z.data());
  // Against the all-zero result 7F F7 FF, one data bit flips 7 + 4 = 11 code bits, one for each
  // address bit of 256 * 8 = 2^11 data bits.
  EXPECT_EQ(Bytes(e, e + 3), (Bytes{0x00, 0x07, 0xFF}));
  mtk::make_ecc_8_ECC2(e, z.data());
  EXPECT_EQ(Bytes(e, e + 2), (Bytes{0x00, 0x7F}));
  // The last byte's top bit: every odd line parity and the odd columns.
  Bytes t(512, 0);
  t[511] = 0x80;
  mtk::GetECCVal(t.data(), e);
  EXPECT_EQ(Bytes(e, e + 4), (Bytes{0x00, 0x00, 0xFF, 0x0F}));
}

class Mtk99 : public ::testing::Test {
 protected:
  // The settings and the FS block table have to be in the host before Build(), which reads the
  // partitions and raises an error when one of their settings is missing.
  void SetUp() override {
    Settings(h, Layout(), false);
    FsTable(h);
    s = h.Build(99);
    ASSERT_NE(s, nullptr);
  }
  BBMgr_MTK* M() { return static_cast<BBMgr_MTK*>(s); }
  SchemeHarness h{Geo()};
  BadBlockMgr* s = nullptr;
};

TEST_F(Mtk99, SelectionAndMembers) {
  EXPECT_EQ(M()->m_FS_Start, kF);
  EXPECT_EQ(M()->m_region_num, kR);
  EXPECT_EQ(M()->m_logical_blk_num, kL);
  EXPECT_EQ(M()->m_Codepart_num, 2u);
  EXPECT_EQ(M()->m_HasFS, 1);
  EXPECT_EQ(s->NumBlocksProgGet(), 4096u - 80u);
  for (uint32_t b = 0; b < 330; ++b) {
    // The gap between the code and FS partitions (10-15) and the table blocks from 318 on must
    // stay unselected; the pattern blocks 316 and 317 are programmed along with the FS data.
    const bool on = b < 10 || (b >= kF && b < kF + kL + kR);
    EXPECT_EQ(h.Host().SectorSelected(1, b), on) << b;
  }
}

TEST_F(Mtk99, MapsCodeAndFsBlocks) {
  EXPECT_FALSE(h.PowerUp({{V{2, 20, 300}, {}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Translate(s, 1), (V{1, 1, 1, 1}));
  EXPECT_EQ(Translate(s, 2), (V{3, 2, 2, 2}));
  EXPECT_EQ(Translate(s, 9), (V{10, 9, 9, 9}));
  // Region 0: pattern block 16, then the data blocks on the next good ones.
  EXPECT_EQ(Translate(s, kF + kL), (V{16, 16, 16, 16}));
  EXPECT_EQ(Translate(s, kF + 0), (V{17, 17, 17, 17}));
  // On DUT 0 the data blocks take 17, 18 and 19, then step over bad block 20, so the fourth one
  // lands on 21.
  EXPECT_EQ(Translate(s, kF + 3), (V{21, 20, 20, 20}));
  // With one bad block region 0 takes 243 data blocks, the others 244.
  EXPECT_EQ(Translate(s, kF + kL + 1), (V{272, 272, 272, 272}));
  // Region 1 starts at 16 + 256 = 272 with its pattern block. FS block 243 no longer fits into
  // region 0 on DUT 0 and opens region 1 at 273; elsewhere it is still 17 + 243 = 260.
  EXPECT_EQ(Translate(s, kF + 243), (V{273, 260, 260, 260}));
  EXPECT_EQ(Translate(s, kF + 244)[1], 272u + 1);
  // The first index is the DUT, the second the region: block 20 lies in region 0 (16-271) and
  // block 300 in region 1 (272-527), while DUT 1 has no bad block at all.
  EXPECT_EQ(M()->m_BadBlksInRegion[0][0], 1u);
  EXPECT_EQ(M()->m_BadBlksInRegion[0][1], 1u);
  h.CheckLayout();
}

TEST_F(Mtk99, BuiltPages) {
  EXPECT_FALSE(h.PowerUp({{V{2, 20}, {}, {}, {}}}));
  const uint32_t m = 2048;
  // Block-0 page: six entries per group, phys(j) for j below Size 4.
  Bytes p = PageOf(h, 0, 0)[0];
  for (uint32_t g = 0; g < 8; ++g) {
    // Entry j holds the place of logical block j + 1. With block 2 bad, logical 1, 2 and 3 sit on
    // 1, 3 and 4; the unused entries are zero.
    const V want{1, 3, 4, 0, 0, 0};
    for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(LE16(p, 50 + 64 * g + 2 * j), want[j]) << g << "/" << j;
  }
  for (uint32_t s4 = 0; s4 < 4; ++s4)
    EXPECT_EQ(Bytes(p.begin() + m + 44 + 4 * s4, p.begin() + m + 48 + 4 * s4), Code4(p.data() + 512 * s4));
  uint32_t sum = 0;
  // The 16-bit sum covers spare bytes 0-61, which include the sector codes at 44-59, so it can
  // only be formed after the codes, and those only after the entries are in the page.
  for (uint32_t w = 0; w < 31; ++w) sum += LE16(p, m + 2 * w);
  EXPECT_EQ(LE16(p, m + 62), sum & 0xFFFF);
  // Byte 100 lies between the first group's entries (50-61) and the second's (114-125), so it must
  // still be the image's.
  EXPECT_EQ(p[100], h.Host().Image()[100]);

  // Pattern page of region 0 on DUT 0: 12 plus its one bad block.
  p = PageOf(h, kF + kL, 0)[0];
  EXPECT_EQ(LE32(p, 64), 13u);
  EXPECT_EQ(LE32(p, 320), 13u);
  EXPECT_EQ(LE32(p, m + 4), 13u);
  EXPECT_EQ(Bytes(p.begin() + m + 8, p.begin() + m + 12), Code4(p.data()));
  EXPECT_EQ(Bytes(p.begin() + m + 24, p.begin() + m + 28), Code4(p.data() + 512));
  EXPECT_EQ(LE32(PageOf(h, kF + kL, 0)[1], 64), 12u);
  // Other FS pages are the image's.
  EXPECT_EQ(PageOf(h, kF + kL, 1)[0], Bytes(h.Host().Image().begin() + (uint64_t{kF + kL} * 2 + 1) * 2112,
                                            h.Host().Image().begin() + (uint64_t{kF + kL} * 2 + 2) * 2112));

  // Partition list page: the last page of the second partition's block.
  p = PageOf(h, 4, 1)[0];
  // Records are 16 bytes apart from offset 8: first physical block, then a tag at 12. Only the
  // second partition is listed, so the next record at 24 is empty and the count at 160 is 1.
  EXPECT_EQ(LE32(p, 8), 5u);
  EXPECT_EQ(std::string(p.begin() + 12, p.begin() + 16), "ENFB");
  EXPECT_EQ(LE32(p, 24), 0u);
  EXPECT_EQ(LE16(p, 160), 1u);

  // Block table page of the second partition: phys(5) .. phys(10).
  p = PageOf(h, 4, 0)[0];
  // The table starts with the block after the partition's first one and has Size entries, so its
  // last entry is the place of logical 10, one past the partition's end.
  const V want{6, 7, 8, 9, 10, 11};
  for (uint32_t t = 0; t < 6; ++t) EXPECT_EQ(LE32(p, 4 * t), want[t]) << t;
  EXPECT_EQ(LE32(PageOf(h, 4, 0)[1], 0), 5u);
  // The first partition's table would start on page 0 of block 0, which is
  // the block-0 page; page 1 lies past its entries.
  EXPECT_EQ(PageOf(h, 0, 1)[2], Bytes(h.Host().Image().begin() + 2112, h.Host().Image().begin() + 4224));
}

TEST(Mtk, FsAreaCheck) {
  SchemeHarness h(Geo());
  std::vector<Part> p = Layout();
  p[2].flag = 470;  // 244 * 2 - 470 = 18 bad blocks allowed
  Settings(h, p, false);
  ASSERT_NE(h.Build(99), nullptr);
  V bad;
  // The bad blocks are 16, 18 .. 52, one more than allowed. In edge the last one moves to 16 + 512
  // = 528, which leaves 18 and passes.
  for (uint32_t b = 0; b < 19; ++b) bad.push_back(kF + 2 * b);
  V edge = bad;
  edge.back() = kF + 512;  // the first block after the regions is not counted
  h.PowerUp({{{}, bad, edge, {}}});
  EXPECT_EQ(h.FailedDuts(), 0x2);
  // The log numbers the four DUTs the other way round from the lists and the failure mask: list
  // index 1 is mask bit 0x2 but "DUT3", and index 3 would be "DUT1".
  EXPECT_TRUE(h.LogHas("Found too many bad blocks in FS area: 19, on DUT3, max allowed is 18 \n"));
}

TEST(Mtk, CodeBlocksPushedIntoTheFsAreaFailTheDut) {
  SchemeHarness h(Geo());
  Settings(h, Layout(), false);
  FsTable(h);
  ASSERT_NE(h.Build(99), nullptr);
  // Ten code blocks in front of FS start 16 leave room for six bad ones. With seven, logical 9
  // would land on block 16, the first FS block.
  h.PowerUp({{{}, {}, V{1, 2, 3, 4, 5, 6, 7}, {}}});
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Found too many bad blocks in code area: 7, on DUT2, max allowed is 6 \n"));
}

TEST(Mtk, SettingsAndNoFsArea) {
  {
    SchemeHarness h(Geo());
    std::vector<Part> p = Layout();
    p[5].start = 4097;
    Settings(h, p, false);
    const sim::HostRaise r = RaiseOf([&] { h.Build(99); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "Partition Address exceeds device size.");
  }
  {
    SchemeHarness h(Geo());
    Settings(h, Layout(), false);
    // Partition 7 is unused in this layout, yet its Size must be present: a missing setting is an
    // error even then.
    h.Host().SettingRemove("MTK Partition 7 Size");
    const sim::HostRaise r = RaiseOf([&] { h.Build(99); });
    EXPECT_EQ(r.message, "Missing parameter: MTK Partition 7 Size");
  }
  SchemeHarness h(Geo());
  std::vector<Part> p = Layout();
  // A Start equal to the device size is still accepted; only 4097 and above raise. With the FS
  // partition off as well, every block follows the plain skip rule and no sector selection is
  // committed.
  p[5].start = 4096;
  p[2].start = kOff;
  Settings(h, p, false);
  BadBlockMgr* s = h.Build(99);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(static_cast<BBMgr_MTK*>(s)->m_HasFS, 0);
  EXPECT_EQ(h.Host().SectorCommits(), 0);
  EXPECT_FALSE(h.PowerUp({{V{100}, {}, {}, {}}}));
  EXPECT_EQ(Translate(s, 100), (V{101, 100, 100, 100}));
  EXPECT_EQ(Translate(s, 4000), (V{4001, 4000, 4000, 4000}));
}

// ---- FDM 4.5 ---------------------------------------------------------------------

TEST(MtkFdm45, FotaPagesAndPartitionBlocks) {
  SchemeHarness h(Geo());
  std::vector<Part> p(16, Part{kOff, 0, 1, 0, 0});
  p[0] = {0, 2, 1, 1, 0};
  p[1] = {2, 2, 1, 0, 0};
  p[2] = {4, 3, 1, 1, 5};  // 5 blocks reserved for 3 logical blocks
  p[3] = {7, 2, 1, 2, 0};
  p[4] = {kF, 256 * kR, 0, 0, kL};
  Settings(h, p, true, 2, 0);
  FsTable(h);
  BadBlockMgr* s = h.Build(157);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(static_cast<BBMgr_MTK_FDM45*>(s)->m_Codepart_num, 4u);
  EXPECT_FALSE(h.PowerUp({{V{5}, {}, {}, {}}}));
  // Blocks 0-3 skip; partition 3 starts at phys(4) + 5 reserved blocks.
  EXPECT_EQ(Translate(s, 4), (V{4, 4, 4, 4}));
  EXPECT_EQ(Translate(s, 5), (V{6, 5, 5, 5}));
  // The start is counted from the place of partition 2's first block, not its last, so bad block 5
  // uses up reserve and leaves partition 3 at 9 on all DUTs.
  EXPECT_EQ(Translate(s, 7), (V{9, 9, 9, 9}));

  Bytes sb = PageOf(h, 2, 0)[0];
  EXPECT_EQ(std::string(sb.begin(), sb.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
  const Bytes& img = h.Host().Image();
  const uint64_t page2 = uint64_t{2} * 2 * 2112;
  // The header text is 31 characters with no terminator added; the rest of the page, spare
  // included, stays as in the image.
  EXPECT_EQ(sb[31], img[page2 + 31]);
  EXPECT_TRUE(std::equal(sb.begin() + 2048, sb.end(), img.begin() + page2 + 2048));

  const Bytes pp = PageOf(h, 2, 1)[0];
  EXPECT_EQ(LE32(pp, 4), 2u);
  // Each record is three words: first block, last used block and last reserved block. Partition 3
  // has no Max blocks, so its last two words are equal.
  EXPECT_EQ(LE32(pp, 8), 4u);       // partition 2: phys(4)
  EXPECT_EQ(LE32(pp, 12), 7u);      // phys(6)
  EXPECT_EQ(LE32(pp, 16), 4u + 4);  // phys(4) + 5 - 1
  EXPECT_EQ(LE32(pp, 20), 9u);      // partition 3
  EXPECT_EQ(LE32(pp, 24), 10u);
  EXPECT_EQ(LE32(pp, 28), 10u);
  EXPECT_EQ(LE32(pp, 32), 0u);
  EXPECT_EQ(Bytes(pp.begin() + 128, pp.begin() + 144), Bytes(16, 0xFF));
  EXPECT_EQ(Bytes(pp.begin() + 192, pp.begin() + 268), Bytes(76, 0));
  uint32_t sum = 0;
  // The checksum takes in the 67 words in front of it (bytes 0-267), including this DUT's physical
  // block numbers, so it differs between DUTs and has to be written after the records.
  for (uint32_t w = 0; w < 67; ++w) sum += LE32(pp, 4 * w);
  EXPECT_EQ(LE32(pp, 268), sum);
  // Second spare layout: both halves' codes of every sector at 16 s + 8.
  for (uint32_t sec = 0; sec < 4; ++sec) {
    uint8_t e[6];
    mtk::make_ecc_256_ECC2(e, pp.data() + 512 * sec);
    mtk::make_ecc_256_ECC2(e + 3, pp.data() + 512 * sec + 256);
    EXPECT_EQ(Bytes(pp.begin() + 2048 + 16 * sec + 8, pp.begin() + 2048 + 16 * sec + 14), Bytes(e, e + 6));
  }

  const Bytes tl = PageOf(h, 2, 2)[0];
  EXPECT_EQ(LE32(tl, 8), 4u);
  EXPECT_EQ(std::string(tl.begin() + 12, tl.begin() + 16), "ENFB");
  EXPECT_EQ(LE32(tl, 24), 9u);
  EXPECT_EQ(std::string(tl.begin() + 28, tl.begin() + 32), "RESB");
  EXPECT_EQ(LE32(tl, 160), 2u);

  // Pattern page in the second layout: the spare code of the 8 bytes before.
  const Bytes pt = PageOf(h, kF + kL, 0)[1];
  EXPECT_EQ(LE32(pt, 64), 12u);
  uint8_t e8[2];
  // This code protects spare bytes 0-7, not page data, and sits at spare bytes 14-15, right behind
  // the place of a sector's six code bytes (8-13).
  mtk::make_ecc_8_ECC2(e8, pt.data() + 2048);
  EXPECT_EQ(Bytes(pt.begin() + 2048 + 14, pt.begin() + 2048 + 16), Bytes(e8, e8 + 2));
  h.CheckLayout();
}

TEST(MtkFdm45, LegacyFeatureSetListsTagsAndCount) {
  SchemeHarness h(Geo());
  std::vector<Part> p = Layout();
  // Flag 2 yields the tag RESB where flag 1 yields ENFB. With these settings the list is in the
  // last page of the second partition's block, as in scheme 99.
  p[1].flag = 2;
  Settings(h, p, true, 0, 1);
  FsTable(h);
  ASSERT_NE(h.Build(157), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  const Bytes l = PageOf(h, 4, 1)[0];
  EXPECT_EQ(std::string(l.begin() + 12, l.begin() + 16), "RESB");
  EXPECT_EQ(LE32(l, 160), 1u);
}

}  // namespace

namespace {

class MtkLayout : public ::testing::TestWithParam<harness::Pattern> {};

TEST_P(MtkLayout, KeepsTheLayoutInvariants) {
  for (uint32_t number : {99u, 157u}) {
    SchemeHarness h(Geo());
    h.ContextSet(std::string(harness::PatternName(GetParam())) + "/" + std::to_string(number));
    Settings(h, Layout(), number == 157, 0, 1);
    FsTable(h);
    ASSERT_NE(h.Build(number), nullptr);
    h.PowerUp(harness::MakePattern(GetParam(), h.Geo(), number));
    // A pattern may fail some DUTs, so their mask is handed to the check together with the layout.
    h.CheckLayout(h.FailedDuts());
  }
}

// The generated names need to be unique and made of letters, digits and underscores, or gtest
// rejects the suite.
INSTANTIATE_TEST_SUITE_P(Patterns, MtkLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const auto& i) { return std::string(harness::PatternName(i.param)); });

}  // namespace

namespace {

TEST(Mtk, BlockTablePagesOfAFullPage) {
  harness::Geometry g = Geo();
  g.imageBlocks = 533;
  SchemeHarness h(g);
  std::vector<Part> p(16, Part{kOff, 0, 1, 0, 0});
  p[0] = {0, 4, 1, 0, 0};
  p[1] = {4, 2, 1, 0, 0};
  // 512 entries of 4 bytes fill the 2048 main bytes of page 0 exactly, which tests that the table
  // does not spill into page 1.
  p[2] = {6, 512, 1, 1, 0};
  p[3] = {520, 256, 0, 10, 10};
  Settings(h, p, false);
  FsTable(h, 520, 10, 1);
  ASSERT_NE(h.Build(99), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{100}, {}, {}, {}}}));
  const Bytes t0 = PageOf(h, 6, 0)[0];
  EXPECT_EQ(LE32(t0, 0), 7u);
  // Entry t is the place of logical 7 + t: entry 92 is logical 99, still in place, and entry 93 is
  // logical 100, moved to 101 by the bad block.
  EXPECT_EQ(LE32(t0, 4 * 92), 99u);
  EXPECT_EQ(LE32(t0, 4 * 93), 101u);
  EXPECT_EQ(LE32(t0, 4 * 511), 519u);
  // Page 1 holds no entry: the image's page with a fresh spare.
  const Bytes t1 = PageOf(h, 6, 1)[0];
  const Bytes& img = h.Host().Image();
  const uint64_t at = (uint64_t{6} * 2 + 1) * 2112;
  EXPECT_TRUE(std::equal(t1.begin(), t1.begin() + 2048, img.begin() + at));
  uint8_t e[4];
  mtk::GetECCVal(t1.data(), e);
  EXPECT_EQ(Bytes(t1.begin() + 2048 + 44, t1.begin() + 2048 + 48), Bytes(e, e + 4));
}

TEST(MtkFdm45, FourteenCodePartitions) {
  SchemeHarness h(Geo());
  std::vector<Part> p(16, Part{kOff, 0, 1, 0, 0});
  for (uint32_t i = 0; i < 14; ++i) p[i] = {i, 1, 1, 0, 0};
  p[14] = {kF, 256, 0, 0, 10};
  Settings(h, p, true, 0, 0);
  FsTable(h, kF, 10, 1);
  ASSERT_NE(h.Build(157), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  const Bytes pp = PageOf(h, 1, 1)[2];
  EXPECT_EQ(LE32(pp, 4), 12u);
  // Ten 12-byte records from offset 8 end exactly at 128, where the 16 bytes of 0xFF stand.
  // Partitions 12 and 13 therefore continue at 144 and 156, and the count of 12 covers both
  // groups.
  EXPECT_EQ(LE32(pp, 8 + 12 * 9), 11u);  // partition 11, the last before the block
  EXPECT_EQ(Bytes(pp.begin() + 128, pp.begin() + 144), Bytes(16, 0xFF));
  EXPECT_EQ(LE32(pp, 144), 12u);
  EXPECT_EQ(LE32(pp, 156), 13u);
  EXPECT_EQ(LE32(pp, 168), 0u);
}

}  // namespace
