// QMP partitions with the two-copy bad-block table (244) and with MLC
// programming that leaves all-0xFF pages unprogrammed (153).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/TwoCopyTablePages.h"
#include "tests/schemes/partition/PartitionModel.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;
using partmodel::kNone;
using partmodel::Part;
using Bytes = std::vector<uint8_t>;
using twocopy::BytePages;
using twocopy::HeaderPage;
using twocopy::MapPage;
using twocopy::ReferenceCode;

constexpr uint32_t kBbtMpf = 244;
constexpr uint32_t kMlcMpf = 153;

// The QMP settings with every partition's Attribute.
void SetBbtParts(sim::SimHost& host, const std::vector<Part>& parts) {
  // SetQmp writes -1 into the slots behind the given partitions, but the Attribute loop covers all
  // 16. The scheme reads an unused slot's Attribute too: the MissingAttribute case drops partition
  // 3's from a two-partition layout and expects a raise.
  partmodel::SetQmp(host, parts);
  for (uint32_t i = 0; i < 16; ++i)
    host.SettingSet("QMP Partition " + std::to_string(i + 1) + " Attribute", i);
}

// The result is indexed by DUT. The array starts at zero, so an entry the scheme leaves unwritten
// reads as block 0 and not as kNone, which the unmapped checks would catch.
std::vector<uint32_t> Phys(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

// ---- 244: tables, their places and the selection -------------------------------

const std::vector<Part> kBbtParts = {{0, 99, 90}, {100, 3999, 3800}};

// Checks the selection made in Build, then the translation and table pages after a power-up with
// bad blocks, and last that a second power-up starts from the new lists. The order matters,
// because the final checks need the state the first power-up left behind.
TEST(SgBbtMpf, TablesOnTheTwoHighestGoodBlocks) {
  const Geometry g = BytePages();
  SchemeHarness h(g);
  SetBbtParts(h.Host(), kBbtParts);
  BadBlockMgr* s = h.Build(kBbtMpf);
  EXPECT_EQ(h.MarkOffset(), 48u);
  EXPECT_EQ(h.Host().SectorCommits(), 1);
  for (uint32_t b = 0; b < g.devBlocks; ++b) {
    // Build runs before the bad blocks are known, so the selection is in logical blocks: 0 to 89,
    // then 100 to 3899 (100 + 3800), and the two table blocks 4094 and 4095.
    const bool selected = b < 90 || (b >= 100 && b < 3900) || b >= 4094;
    ASSERT_EQ(h.Host().SectorSelected(1, b), selected) << "block " << b;
  }

  BadBlocks bad;
  // Each list aims at a different part of the layout. DUT 1 loses blocks inside partition 0, DUT 2
  // loses the top block and the third from the top, and DUT 3 loses one table block and two blocks
  // at the tail of partition 1.
  bad[1] = {5, 50};
  bad[2] = {4093, 4095};
  bad[3] = {3990, 3999, 4094};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.Host().FailReports().empty());
  EXPECT_EQ(s->NumBlocksProgGet(), 4096u);
  EXPECT_EQ(s->NumBlocksReadGet(), 4096u);
  // Logical 4095 stands for the highest good block of each DUT and 4094 for the next one down. DUT
  // 2 lists 4095 and 4093, so its tables sit on 4094 and 4092; DUT 3 lists 4094, so its tables sit
  // on 4095 and 4093.
  EXPECT_EQ(Phys(s, 4095), (std::vector<uint32_t>{4095, 4095, 4094, 4095}));
  EXPECT_EQ(Phys(s, 4094), (std::vector<uint32_t>{4094, 4094, 4092, 4093}));
  EXPECT_EQ(Phys(s, 5), (std::vector<uint32_t>{5, 6, 5, 5}));
  // Block 5 shifts DUT 1 by one, which would put logical 49 on block 50. That one is listed too,
  // so the walk goes on to 51.
  EXPECT_EQ(Phys(s, 49)[1], 51u);
  EXPECT_EQ(Phys(s, 4000)[0], kNone);  // outside every partition
  // Logical 4093 has no mapping although DUT 3 keeps a table on physical 4093: that block is
  // reached through logical 4094.
  EXPECT_EQ(Phys(s, 4093)[0], kNone);

  ImagePageInfo info = h.Slice(0, 2);
  for (uint32_t block : {4095u, 4094u}) {
    // Logical 4095 carries copy 0 and 4094 carries copy 1, whichever physical blocks they land on.
    const int copy = block == 4095 ? 0 : 1;
    for (uint32_t page : {0u, 1u}) {
      // The mode starts as the opposite of what is expected, so the check passes only if
      // PageDataGet sets it.
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
      unsigned char* data[4] = {};
      s->PageDataGet(block, page, mode, data, info);
      ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
      for (int d = 0; d < 4; ++d) {
        // The header page depends on the copy and on the number of bad blocks, while the map page
        // depends on the list alone and is the same in both copies.
        const Bytes want =
            page == 0 ? HeaderPage(copy, static_cast<uint32_t>(bad[d].size()), g) : MapPage(bad[d], g);
        ASSERT_NE(data[d], nullptr);
        EXPECT_EQ(Bytes(data[d], data[d] + want.size()), want)
            << "block " << block << " page " << page << " DUT " << d;
      }
    }
  }
  // The values the table's description names.
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* d[4] = {};
  s->PageDataGet(4095, 0, mode, d, info);
  EXPECT_EQ(d[0][2048], 0x79);
  EXPECT_EQ(d[0][2049], 0x10);
  EXPECT_EQ(d[2][16], 2);
  s->PageDataGet(4094, 0, mode, d, info);
  EXPECT_EQ(d[0][2048], 0x39);
  EXPECT_EQ(d[0][2049], 0x20);
  s->PageDataGet(4095, 1, mode, d, info);
  // With two bits per block, lowest block in the lowest bits, byte 1023 covers blocks 4092 to
  // 4095. In 0x33 the pairs of 4093 and 4095 are clear, and these are the two blocks listed for
  // DUT 2.
  EXPECT_EQ(d[2][1023], 0x33);
  EXPECT_EQ(d[0][2048], 0x00);
  EXPECT_EQ(d[0][2049], 0x00);

  // Image blocks take the image's pages.
  s->PageDataGet(1, 0, mode, d, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  // One pointer into the slice serves the DUTs here, without a copy: block 1 starts one block
  // length behind the slice's beginning.
  EXPECT_EQ(d[0], info.beg_data_p + g.BlockBytes());
  h.CheckLayout();
  h.CheckImagePages(0, 2);

  // The next power-up describes the new devices only.
  EXPECT_FALSE(h.PowerUp(BadBlocks{}));
  s->PageDataGet(4095, 1, mode, d, info);
  // DUT 2 had two listed blocks before. A map page or a table position left over from that list
  // would show here.
  EXPECT_EQ(Bytes(d[2], d[2] + g.PageBytes()), MapPage({}, g));
  EXPECT_EQ(Phys(s, 4094)[2], 4094u);
}

// Pages 2 and up of the two table blocks carry the image, on a small device
// whose whole image the host holds.
TEST(SgBbtMpf, TableBlocksCarryTheImageBehindTheTables) {
  Geometry g = BytePages();
  g.devBlocks = g.imgBlocks = g.imageBlocks = 64;
  g.pagesPerBlk = 8;
  g.badMax = 4;
  SchemeHarness h(g);
  // The partition ends at 59, so DUT 0's tables, pushed down to 62 and 61 by bad block 63, still
  // lie outside it.
  SetBbtParts(h.Host(), {{0, 59, 56}});
  BadBlockMgr* s = h.Build(kBbtMpf);
  BadBlocks bad;
  bad[0] = {63};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(Phys(s, 63), (std::vector<uint32_t>{62, 63, 63, 63}));
  EXPECT_EQ(Phys(s, 62), (std::vector<uint32_t>{61, 62, 62, 62}));
  h.CheckLayout();
  // The filter drops pages 0 and 1 of logical blocks 62 and 63, because these hold the tables and
  // differ from the image.
  h.CheckImagePages(0, 64, 0, [](uint32_t block, uint32_t page) { return block < 62 || page >= 2; });
}

// Runs the layout test of scheme 244 once for each bad-block pattern of the harness.
class SgBbtMpfLayout : public ::testing::TestWithParam<Pattern> {};

// Builds the expected map per DUT with the model, collects the DUTs that should fail, and compares
// both with what the scheme did.
TEST_P(SgBbtMpfLayout, PartitionsOnTheirGoodBlocks) {
  const Pattern pattern = GetParam();
  const Geometry g = BytePages();
  SchemeHarness h(g);
  h.ContextSet(std::string("244 ") + harness::PatternName(pattern));
  SetBbtParts(h.Host(), kBbtParts);
  BadBlockMgr* s = h.Build(kBbtMpf);
  // The seed depends only on the scheme and the pattern, so a failing run can be repeated with the
  // same lists.
  const BadBlocks bad = harness::MakePattern(pattern, g, 0x244 + static_cast<uint32_t>(pattern));
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    // The layout is computed from the list cut to the limit, but the verdict below needs the full
    // list, since a cut list no longer shows that it was too long.
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], g.badMax);
    const partmodel::DutLayout want = partmodel::ExpectedLayout(kBbtParts, listed, g.devBlocks);
    if (partmodel::BaseFails(bad[d], g.badMax) || want.shortOfBlocks)
      failing |= static_cast<uint8_t>(1u << d);
    for (uint32_t j : want.shortParts) {
      // The log counts partitions from 0 but DUTs downward from 4: index 0 appears as DUT4 and
      // index 3 as DUT1.
      EXPECT_TRUE(h.LogHas("Not enough blocks in partition " + std::to_string(j) + " on DUT" +
                           std::to_string(4 - d) + " \n"));
    }
    for (const Part& p : kBbtParts) {
      // Failing DUTs are compared as well. Their image blocks that found no good block inside the
      // partition must read kNone, and the others must still be mapped.
      for (uint32_t l = p.start; l < p.start + p.len; ++l) ASSERT_EQ(Phys(s, l)[d], want.map[l]) << l;
    }
    // The table positions are checked only on DUTs expected to pass.
    if (failing & (1u << d)) continue;
    std::vector<uint32_t> good;
    // The decrement in the condition makes the first block tried devBlocks - 1. The scan goes down
    // and stops at two good blocks, the first for logical 4095 and the second for 4094.
    for (uint32_t b = g.devBlocks; b-- > 0 && good.size() < 2;) {
      if (std::find(listed.begin(), listed.end(), b) == listed.end()) good.push_back(b);
    }
    EXPECT_EQ(Phys(s, 4095)[d], good[0]);
    EXPECT_EQ(Phys(s, 4094)[d], good[1]);
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  h.CheckImagePages(0, g.imageBlocks, failing);
  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Harness, SgBbtMpfLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return std::string(harness::PatternName(i.param));
                         });

// A partition reaching the table blocks: the image block that a bad block
// pushes onto BBT1's block stays unmapped and the socket is reported.
TEST(SgBbtMpf, ImageBlockOnATableBlockIsLeftOutAndReported) {
  const Geometry g = BytePages();
  SchemeHarness h(g);
  // Partition 2 has 1096 blocks for 1094 image blocks, so by count alone one bad block would fit.
  // The two left over are the table blocks, which leaves no real spare.
  SetBbtParts(h.Host(), {{0, 99, 90}, {3000, 4095, 1094}});
  BadBlockMgr* s = h.Build(kBbtMpf);
  BadBlocks bad;
  bad[1] = {3500};
  EXPECT_FALSE(h.PowerUp(bad));
  // Socket numbers run against the DUT index: DUT 1 is Skt3 (4 - 1), while its bit in the failure
  // mask is 1 << 1.
  EXPECT_TRUE(h.LogHas("Not enough good blocks for the bad block table on Skt3"));
  EXPECT_EQ(h.FailedDuts(), 0x02);
  // Behind bad block 3500 DUT 1 is shifted by one, so logical 4092 takes 4093 and logical 4093
  // would need 4094. The second table holds that block and keeps it.
  EXPECT_EQ(Phys(s, 4093), (std::vector<uint32_t>{4093, kNone, 4093, 4093}));
  EXPECT_EQ(Phys(s, 4092)[1], 4093u);
  EXPECT_EQ(Phys(s, 4094)[1], 4094u);
  h.CheckLayout(0x02);
}

// Each case changes one thing in an otherwise valid setup and expects Build itself to raise, with
// the exact code, source name and text.
TEST(SgBbtMpf, SettingGeometryAndWorkSpaceErrors) {
  struct Case {
    const char* name;
    Geometry geo;
    std::vector<Part> parts;
    const char* removed;  // a setting left out
    uint32_t workSpace;   // 0: the host's default
    uint32_t code;
    const char* message;
  };
  Geometry wide = BytePages();
  wide.width = 16;
  wide.spareWords = 32;
  // The range cases sit past the last block 4095. Start 4000 with length 97 needs block 4096, and
  // start 100 with length 0x7FFFFFF0 adds up to more than a signed 32-bit number holds, so a check
  // on a signed sum would miss it.
  const Case cases[] = {
      {"Geometry", Geometry(), kBbtParts, nullptr, 0, 553, "Not supported NAND GEOMETRY "},
      {"MissingAttribute", BytePages(), kBbtParts, "QMP Partition 3 Attribute", 0, 553,
       "Missing parameter: QMP Partition 3 Attribute"},
      {"EndBeyond",
       BytePages(),
       {{0, 4097, 10}},
       nullptr,
       0,
       553,
       "Partition End Address exceeds device size. Partition 1 (Start 0, End 4097, Length 10) reaches past "
       "the device's last block 4095."},
      {"StartBeyond",
       BytePages(),
       {{4097, kNone, 1}},
       nullptr,
       0,
       553,
       "Partition Start Address is invalid value. Partition 1 (Start 4097, End 4294967295, Length 1) reaches "
       "past the device's last block 4095."},
      {"StartNegative",
       BytePages(),
       {{0x80000000u, kNone, 1}},
       nullptr,
       0,
       553,
       "Partition Start Address is invalid value. Partition 1 (Start 2147483648, End 4294967295, Length 1) "
       "reaches past the device's last block 4095."},
      {"LengthBeyond",
       BytePages(),
       {{4000, 4095, 97}},
       nullptr,
       0,
       553,
       "Partition Length is invalid value. Partition 1 (Start 4000, End 4095, Length 97) reaches past the "
       "device's last block 4095."},
      {"LengthWraps",
       BytePages(),
       {{100, 200, 0x7FFFFFF0u}},
       nullptr,
       0,
       553,
       "Partition Length is invalid value. Partition 1 (Start 100, End 200, Length 2147483632) reaches past "
       "the device's last block 4095."},
      {"WorkSpace", BytePages(), kBbtParts, nullptr, 33791, 545,
       "Work Space not large enough, check Database !!!"},
      // 16-bit pages are twice as long: 33792 bytes do not hold the tables.
      {"WorkSpaceWide", wide, kBbtParts, nullptr, 33792, 545,
       "Work Space not large enough, check Database !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h(c.geo);
    SetBbtParts(h.Host(), c.parts);
    // Removal has to follow SetBbtParts, which writes all the settings and would put the missing
    // one back.
    if (c.removed != nullptr) h.Host().SettingRemove(c.removed);
    if (c.workSpace != 0) h.Host().WorkSpaceSizeSet(c.workSpace);
    const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(kBbtMpf); });
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.file, "BBMgr_Skip_SG_BBT_MPF");
    EXPECT_EQ(r.message, c.message);
  }
  // The accepted sizes are 16 pages: 16 x 2112 = 33792 bytes for byte-wide pages and 16 x 4160 =
  // 66560 for 16-bit pages. The WorkSpace case above is one byte below the first.
  for (uint32_t bytes : {33792u, 16u * 4160u}) {
    SchemeHarness h(bytes == 33792u ? BytePages() : wide);
    SetBbtParts(h.Host(), kBbtParts);
    h.Host().WorkSpaceSizeSet(bytes);
    EXPECT_NE(h.Build(kBbtMpf), nullptr);
  }
}

TEST(SgBbtMpf, DestructorPrintsItsLineAndReturnsTheMaps) {
  SchemeHarness h(BytePages());
  SetBbtParts(h.Host(), kBbtParts);
  h.Build(kBbtMpf);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 4u);
  plat::DebugPortCapture(true);
  // Clearing after Build leaves only the destructor's text in the buffer, so the line must stand
  // at position 0.
  plat::DebugPortClear();
  h.Destroy();
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_EQ(text.find("BBMgr_SG_BBT_MPF: dtor\n"), 0u) << text;
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  EXPECT_EQ(pPSCurPtrNum, 0);
}

// ---- 153: the QMP layout with MLC programming ------------------------------------

const std::vector<Part> kMlcParts = {{0, 99, 90}, {100, 2999, 2850}, {3000, 4095, 1000}};

// Runs the layout test of scheme 153 once for each bad-block pattern of the harness.
class MlcMpfLayout : public ::testing::TestWithParam<Pattern> {};

// Follows the same plan as the test for 244, but without table blocks: the last partition may use
// blocks up to 4095, and the selection holds image blocks only.
TEST_P(MlcMpfLayout, PartitionsOnTheirGoodBlocks) {
  const Pattern pattern = GetParam();
  SchemeHarness h;
  h.ContextSet(std::string("153 ") + harness::PatternName(pattern));
  partmodel::SetQmp(h.Host(), kMlcParts);
  BadBlockMgr* s = h.Build(kMlcMpf);
  for (uint32_t b = 0; b < h.Geo().devBlocks; ++b) {
    bool image = false;
    for (const Part& p : kMlcParts) image = image || (b >= p.start && b < p.start + p.len);
    // Checked before the power-up, so the selection must come from the settings alone.
    ASSERT_EQ(h.Host().SectorSelected(1, b), image) << "block " << b;
  }
  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), 0x153 + static_cast<uint32_t>(pattern));
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], h.Geo().badMax);
    const partmodel::DutLayout want = partmodel::ExpectedLayout(kMlcParts, listed, h.Geo().devBlocks);
    if (partmodel::BaseFails(bad[d], h.Geo().badMax) || want.shortOfBlocks)
      failing |= static_cast<uint8_t>(1u << d);
    for (uint32_t j : want.shortParts) {
      EXPECT_TRUE(h.LogHas("Not enough blocks in partition " + std::to_string(j) + " on DUT" +
                           std::to_string(4 - d) + " \n"));
    }
    for (const Part& p : kMlcParts) {
      for (uint32_t l = p.start; l < p.start + p.len; ++l) ASSERT_EQ(Phys(s, l)[d], want.map[l]) << l;
    }
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  // Operation 3 is the one in which ErasedPagesAreNotProgrammed sees a page withheld, so the image
  // comparison runs through that path.
  h.Host().CurOpSet(3);
  h.CheckImagePages(0, h.Geo().imageBlocks, failing);
  h.Destroy();
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Harness, MlcMpfLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return std::string(harness::PatternName(i.param));
                         });

// An all-0xFF page, main and spare, is left out when programming and handed
// out otherwise; one 0xFE byte anywhere, the last spare byte too, keeps it.
TEST(MlcMpf, ErasedPagesAreNotProgrammed) {
  SchemeHarness h;  // 16-bit pages of 2112 bytes
  partmodel::SetQmp(h.Host(), kMlcParts);
  BadBlockMgr* s = h.Build(kMlcMpf);
  BadBlocks bad;
  bad[1] = {1};
  h.PowerUp(bad);
  const uint32_t pageBytes = h.Geo().PageBytes();
  // The host gives only const access to its image. The test edits the bytes in place so that the
  // slice taken below shows them.
  auto& image = const_cast<std::vector<uint8_t>&>(h.Host().Image());
  uint8_t* erased = image.data() + (2 * h.Geo().pagesPerBlk + 7) * pageBytes;
  // Clears pages 7 to 9 of block 2 to 0xFF. The two bytes set next lie at offsets 4223 and 4224,
  // on either side of the border between pages 8 and 9.
  memset(erased, 0xFF, 3 * pageBytes);
  erased[2 * pageBytes - 1] = 0xFE;  // page 8: last spare byte
  erased[2 * pageBytes] = 0xFE;      // page 9: first main byte
  ImagePageInfo info = h.Slice(0, h.Geo().imageBlocks);

  auto get = [&](uint32_t page, BadBlockMgr::DATA_MODE_E& mode, unsigned char* data[4]) {
    // Mode and pointers are reset before each call, so a null pointer afterwards means this call
    // handed out no page, and COMMON means it set the mode.
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (int d = 0; d < 4; ++d) data[d] = nullptr;
    s->PageDataGet(2, page, mode, data, info);
  };
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Host().CurOpSet(3);
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4];
  get(7, mode, data);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(data[d], nullptr);
  EXPECT_NE(plat::DebugPortText().find("Page Skip on Blk = 2, Page = 7\n"), std::string::npos);
  for (uint32_t page : {8u, 9u}) {
    get(page, mode, data);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(data[0], erased + (page - 7) * pageBytes);
  }
  // Drops the message logged for operation 3, so the search at the end covers only operations 4
  // and 0.
  plat::DebugPortClear();
  for (uint32_t op : {4u, 0u}) {
    h.Host().CurOpSet(op);
    get(7, mode, data);
    EXPECT_EQ(data[0], erased) << "operation " << op;
  }
  EXPECT_EQ(plat::DebugPortText().find("Page Skip"), std::string::npos);
  plat::DebugPortCapture(false);
}

TEST(MlcMpf, SixtyFourEntryMarkTableAndDestructor) {
  struct Case {
    uint32_t mainWords;
    unsigned char width;
    // Pairs of entry index and value that differ from the default table, which is zero except for
    // 15 in entry 63.
    std::vector<std::pair<int, unsigned short>> set;
  };
  const Case cases[] = {{1024, 16, {{0, 1}}}, {512, 8, {{0, 3}, {5, 3}}}, {2048, 8, {{0, 3}}}};
  for (const Case& c : cases) {
    Geometry geo;
    geo.mainWords = c.mainWords;
    // One spare word for 32 main words: 1024 gives 32, 512 gives 16 and 2048 gives 64.
    geo.spareWords = c.mainWords / 32;
    geo.width = c.width;
    SchemeHarness h(geo);
    partmodel::SetQmp(h.Host(), kMlcParts);
    BadBlockMgr* s = h.Build(kMlcMpf);
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    const unsigned short* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    // For 512 main words at width 8, for example, entries 0 and 5 must be 3, entry 63 must be 15
    // and the rest 0. The table is read before Destroy, while the scheme that returned it still
    // exists.
    for (int i = 0; i < 64; ++i) {
      unsigned short want = i == 63 ? 15 : 0;
      for (const auto& e : c.set) {
        if (e.first == i) want = e.second;
      }
      EXPECT_EQ(t[i], want) << "entry " << i << " main " << c.mainWords;
    }
    plat::DebugPortCapture(true);
    plat::DebugPortClear();
    h.Destroy();
    const std::string text = plat::DebugPortText();
    plat::DebugPortCapture(false);
    EXPECT_EQ(text.find("BBMgr_SkipMPF_MLC: dtor\n"), 0u) << text;
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  }
}

}  // namespace
