// Skip schemes that add a structure of their own: the re-mark block behind
// the image with its MARK pages and bad-block list page, its one-more-block
// copy, and the block-0 table of physical block numbers. Harness runs over
// every bad-block pattern, then the pages byte for byte, built here from
// the on-device formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/skip/BBMgr_MTK_Android_NAND_6516.h"
#include "schemes/skip/BBMgr_Skip_BBT.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;

// The logical-th good block of a socket, counted from block 0.
uint32_t GoodBlock(const std::vector<uint32_t>& bad, uint32_t logical) {
  // Counts logical down at every good block and returns on the one where it has reached 0. With
  // bad blocks 3 and 4, logical 3 passes 0, 1 and 2, skips both bad ones and returns 5. The list
  // need not be sorted. Nothing stops the search at the end of the device, so callers compare the
  // result with the last block themselves.
  uint32_t b = 0;
  for (;; ++b) {
    if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
    if (logical-- == 0) return b;
  }
}

// One scheme under test. dtor is the text its destructors print, derived class first, without the
// final BadBlockMgr line that the test adds.
struct Row {
  uint32_t number;
  const char* name;
  uint32_t blocks;
  const char* dtor;
};
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

// 238 and 242 count one block more than the 4016 of 247: the extra block behind the image. For 247
// the line BBMgr_Skip: dtor is expected twice, as two destructors print the same text.
const Row kRows[] = {
    {238, "Mtk6516", 4017, "BBMgr_MTK6516: dtor\nBBMgr_Skip: dtor\n"},
    {242, "ReedSolomon", 4017, "BBMgr_MTK6516: dtor\nBBMgr_Skip: dtor\n"},
    {247, "SkipBbt", 4016, "BBMgr_Skip: dtor\nBBMgr_Skip: dtor\n"},
};

// Block 0 carries the table, not the image.
bool NotBlock0(uint32_t block, uint32_t) {
  // Filter for CheckImagePages, used with 247 alone. The page number is ignored because the whole
  // block is left out.
  return block != 0;
}

using Param = std::tuple<Row, Pattern>;
class RemarkAndTable : public ::testing::TestWithParam<Param> {};

// The loop works out from the bad-block lists alone which sockets must fail, which cannot be laid
// out normally and whether the extra block runs off the device. The scheme's answers are then
// compared with that.
TEST_P(RemarkAndTable, FailUnusableSocketsAndLayTheRestOut) {
  const Row& row = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  // Fixed for each pair of scheme and pattern, so a failing run can be repeated. It is also put
  // into the context text in hex.
  const uint32_t seed = 0x5C00u + static_cast<uint32_t>(pattern) * 71u + row.number;
  SchemeHarness h;
  std::ostringstream ctx;
  ctx << row.name << " pattern " << harness::PatternName(pattern) << " seed 0x" << std::hex << seed;
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());
  BadBlockMgr* s = h.Build(row.number);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->NumBlocksProgGet(), row.blocks);
  EXPECT_EQ(s->NumBlocksReadGet(), row.blocks);

  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  EXPECT_FALSE(h.PowerUp(bad));
  const uint32_t max = h.Geo().badMax, last = h.Geo().devBlocks - 1;
  // In both masks bit d stands for DUT d. skip marks DUTs whose layout is not compared although
  // the socket does not fail.
  uint8_t failed = 0, skip = 0;
  bool runsPast = false;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t>& b = bad[d];
    // Sockets are numbered against the DUT index: DUT 0 is Skt4 and DUT 3 is Skt1.
    const std::string skt = std::to_string(4 - d);
    std::string line;
    // The order matters because one message is expected per socket: too many bad blocks comes
    // before a bad block 0, and that before an image that does not fit. The front() test relies on
    // a bad block 0 standing first in its list.
    if (b.size() > max) {
      line = "To many bad blocks on Skt" + skt + ", need:" + std::to_string(max + 2) + " blocks";
    } else if (!b.empty() && b.front() == 0) {
      line = "Block 0 is bad on Skt" + skt;
    } else if (row.number == 238 && GoodBlock(b, row.blocks - 2) >= last) {
      // the image's last block would reach the re-mark block
      line = "Image block " + std::to_string(row.blocks - 2) + " does not fit below block " +
             std::to_string(last) + " on Skt" + skt + " (" + std::to_string(b.size()) + " bad blocks)";
    }
    // 242's extra block past the end of any DUT, switched on or not, raises
    // 40 when it is translated (the list cut back to the limit).
    const std::vector<uint32_t> listed(b.begin(), b.begin() + std::min<size_t>(b.size(), max));
    // The extra block is logical 4016. With 79 bad blocks before it, it lands on 4095, the last
    // block of the device; with 80 it would be 4096 and the translation raises.
    if (row.number == 242 && GoodBlock(listed, row.blocks - 1) > last) runsPast = true;
    if (!line.empty()) {
      EXPECT_TRUE(h.LogHas(line)) << line;
      failed |= static_cast<uint8_t>(1u << d);
    }
    // The re-mark block goes to the last block whether it is good or not.
    if (row.number == 238 && std::find(b.begin(), b.end(), last) != b.end())
      skip |= static_cast<uint8_t>(1u << d);
  }
  EXPECT_EQ(h.FailedDuts(), failed);
  // Failed sockets are switched off before the layout is checked, leaving the remaining DUTs
  // active.
  h.ActiveMaskSet(static_cast<uint8_t>(0xF & ~failed));
  if (runsPast) {
    uint32_t phys[4];
    try {
      s->BlockNumTranslate(row.blocks - 1, phys);
      ADD_FAILURE() << "no raise for the extra block";
    } catch (const sim::HostRaise& r) {
      EXPECT_EQ(r.code, 40u);
    }
    // Takes the extra block out of the selection before the layout check, because translating it
    // would raise again.
    h.Host().SectorSelect(1, row.blocks - 1, false);
  }
  h.CheckLayout(static_cast<uint8_t>(skip | failed));
  h.CheckImagePages(0, h.Geo().imageBlocks, failed, row.number == 247 ? NotBlock0 : nullptr);

  // Cleared so that the destructor text below comes from this Destroy.
  plat::DebugPortClear();
  h.Destroy();
  EXPECT_NE(plat::DebugPortText().find(std::string(row.dtor) + "BadBlockMgr: dtor\n"), std::string::npos)
      << plat::DebugPortText();
  // Both counts are read after Destroy, when everything the scheme took has to be given back.
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

// Runs each scheme with each bad-block pattern and names the test after both, such as Mtk6516
// followed by an underscore and the pattern name.
INSTANTIATE_TEST_SUITE_P(Harness, RemarkAndTable,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

// ---- The re-mark block -------------------------------------------------------------------

// One block of image data at the re-mark block's place, as the host hands
// it out; every byte 0x5A so a page left to the image is told apart.
struct BlockSlice {
  // info points into this buffer, so the slice has to outlive the page pointers taken from it.
  // Schemes may write into it: the re-mark and table pages are built in place, and a page once
  // requested no longer holds 0x5A.
  std::vector<unsigned char> bytes;
  ImagePageInfo info{};
  BlockSlice(const Geometry& g, uint32_t block) : bytes(g.BlockBytes(), 0x5A) {
    info.beg_data_p = bytes.data();
    info.end_data_p = bytes.data() + bytes.size() - 1;
    info.data_offs_lo = block * g.BlockBytes();
    info.first_sect = block;
    info.num_sects = 1;
  }
};

// Builds the expected mark page: all 0xFF, the text with its zero byte at the start and a single
// zero at zeroAt.
std::vector<unsigned char> MarkPage(const Geometry& g, uint32_t zeroAt) {
  std::vector<unsigned char> p(g.PageBytes(), 0xFF);
  const char text[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
  static_assert(sizeof text == 41, "text and its zero byte");
  memcpy(p.data(), text, sizeof text);
  p[zeroAt] = 0x00;
  if (g.width == 16) {
    // On a 16-bit bus the bytes of each word change places, so the text starts with E, R instead
    // of R, E. The 41 bytes are rounded up to 42 to cover whole words, which moves the closing
    // zero from byte 40 to 41 and an 0xFF to byte 40. The zero mark lies far behind this range and
    // is not swapped.
    for (size_t i = 0; i < 42; i += 2) std::swap(p[i], p[i + 1]);
  }
  return p;
}

struct MarkCase {
  const char* name;
  Geometry geo;
  // False means that the setting is not entered at all, which is a separate case from entering
  // 0x0FFFFFFF.
  bool hasPosition;
  uint32_t position;
  uint32_t zeroAt;  // page byte of the zero mark
};
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

// 2048 one-byte words give the same 2048 main bytes as the default 16-bit page, so the spare area
// starts at byte 2048 in both.
Geometry Page8() {
  Geometry g;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  return g;
}

class RemarkPages : public ::testing::TestWithParam<MarkCase> {};

TEST_P(RemarkPages, MatchTheFormatByteForByte) {
  const MarkCase& c = GetParam();
  SchemeHarness h(c.geo);
  if (c.hasPosition) h.Host().SettingSet("BB: mark position", c.position);
  BadBlockMgr* s = h.Build(238);
  BadBlocks bad;
  // DUTs 1 and 3 have no bad blocks, so their list pages must be zero throughout.
  bad[0] = {7, 300, 2049};
  bad[2] = {4000};
  EXPECT_FALSE(h.PowerUp(bad));

  // The re-mark block has the highest logical number, 4017 - 1 = 4016.
  const uint32_t remark = s->NumBlocksProgGet() - 1;
  BlockSlice slice(c.geo, remark);
  const uint32_t ppb = c.geo.pagesPerBlk, bytes = c.geo.PageBytes();
  for (uint32_t pg = 0; pg < ppb; ++pg) {
    SCOPED_TRACE("page " + std::to_string(pg));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    unsigned char* data[4] = {};
    s->PageDataGet(remark, pg, mode, data, slice.info);
    // The last page is the bad-block list and differs between DUTs; the other pages are shared by
    // all four.
    if (pg == ppb - 1) {
      ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
      for (int d = 0; d < 4; ++d) {
        std::vector<unsigned char> want(bytes, 0x00);
        for (size_t i = 0; i < bad[d].size(); ++i) {
          const uint32_t b = bad[d][i];
          // Four bytes per block number, highest byte first: 300 is 0x12C and becomes 00 00 01 2C
          // at bytes 4 to 7. Unlike the mark text, the list is not swapped on a 16-bit bus.
          const unsigned char be[4] = {static_cast<unsigned char>(b >> 24),
                                       static_cast<unsigned char>(b >> 16),
                                       static_cast<unsigned char>(b >> 8), static_cast<unsigned char>(b)};
          memcpy(&want[4 * i], be, 4);
        }
        ASSERT_NE(data[d], nullptr);
        EXPECT_EQ(std::vector<unsigned char>(data[d], data[d] + bytes), want) << "DUT " << d;
      }
      continue;
    }
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    ASSERT_EQ(data[0], slice.bytes.data() + pg * bytes) << "built in place";
    // With 64 pages the marks are on 0, 1, 60 and 62. The pages between them must be 0xFF, which
    // shows that they were written too, since the slice started as 0x5A.
    const bool markPage = pg == 0 || pg == 1 || pg == ppb - 4 || pg == ppb - 2;
    const std::vector<unsigned char> want =
        markPage ? MarkPage(c.geo, c.zeroAt) : std::vector<unsigned char>(bytes, 0xFF);
    EXPECT_EQ(std::vector<unsigned char>(data[0], data[0] + bytes), want);
  }
}

// Without a position, or with 0x0FFFFFFF, the zero is at spare byte 48. A given position counts
// two bytes per step on either bus width, so position 3 on the 8-bit bus is spare byte 6.
INSTANTIATE_TEST_SUITE_P(
    Pages, RemarkPages,
    ::testing::Values(MarkCase{"Bus16PositionNotGiven", Geometry(), true, 0x0FFFFFFF, 2048 + 48},
                      MarkCase{"Bus16Position0", Geometry(), true, 0, 2048},
                      MarkCase{"Bus8Position3", Page8(), true, 3, 2048 + 6},
                      MarkCase{"Bus8NoSetting", Page8(), false, 0, 2048 + 48}),
    [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

TEST(RemarkBlock, ListPageHoldsOnlyTheLatestPowerUpsBlocks) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(238);
  const uint32_t remark = s->NumBlocksProgGet() - 1;
  BlockSlice slice(h.Geo(), remark);
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4] = {};
  // Before the first power-up the last page is the image's.
  s->PageDataGet(remark, 63, mode, data, slice.info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0][0], 0x5A);

  BadBlocks bad;
  // Nine blocks first, then five. Entries six to nine, bytes 20 to 35, would show leftovers if the
  // second power-up did not clear the list. The page is also fetched in between, so that the
  // longer list has really been built.
  bad[1] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  h.PowerUp(bad);
  s->PageDataGet(remark, 63, mode, data, slice.info);
  bad[1] = {11, 21, 31, 41, 51};
  h.PowerUp(bad);
  s->PageDataGet(remark, 63, mode, data, slice.info);
  std::vector<unsigned char> want(h.Geo().PageBytes(), 0);
  // The numbers 11 to 51 fit into one byte, so only the last byte of each four-byte entry is set.
  for (int i = 0; i < 5; ++i) want[4 * i + 3] = static_cast<unsigned char>(11 + 10 * i);
  EXPECT_EQ(std::vector<unsigned char>(data[1], data[1] + want.size()), want);
  EXPECT_NE(
      plat::DebugPortText().find("MARK = RE-MARK BAD BLOCK MECHANISM IS ENABLED!!\nm_bSetBBTable = 1\n"),
      std::string::npos);
}

TEST(RemarkBlock, AlwaysTheLastBlockAndSelectedForProgramming) {
  SchemeHarness h;
  // Unselected before Build, so finding it selected afterwards shows that the scheme did it.
  h.Host().SectorSelect(1, 4016, false);
  BadBlockMgr* s = h.Build(238);
  EXPECT_TRUE(h.Host().SectorSelected(1, 4016));
  EXPECT_NE(plat::DebugPortText().find("BBMgr_MTK6516::Initialize\n"), std::string::npos);
  EXPECT_TRUE(s->NeedBBMStyleErase());
  BadBlocks bad;
  // Block 4095 is bad on DUT 3 and still takes the re-mark block. Block 5 moves the image by one,
  // which is why logical 4015 is found at 4016.
  bad[3] = {5, 4095};
  h.PowerUp(bad);
  uint32_t phys[4] = {};
  s->BlockNumTranslate(4016, phys);
  for (uint32_t p : phys) EXPECT_EQ(p, 4095u);
  s->BlockNumTranslate(4015, phys);
  EXPECT_EQ(phys[3], 4016u);
}

TEST(RemarkBlock, OutsideASmallImageSpaceItsPagesRaise) {
  Geometry g;
  g.imgBlocks = 4000;
  SchemeHarness h(g);
  BadBlockMgr* s = h.Build(238);
  // 4000 image blocks plus the re-mark block, whose number 4000 is then the first one outside the
  // image space. The error comes from the base class, as its file name shows.
  EXPECT_EQ(s->NumBlocksProgGet(), 4001u);
  BlockSlice slice(g, 4000);
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4] = {};
  try {
    s->PageDataGet(4000, 0, mode, data, slice.info);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 40u);
    EXPECT_EQ(r.file, "BadBlockMgr");
  }
}

// 242 has the same extra block in its count but treats it as image data: it builds no pages, keeps
// no list and does not select the block.
TEST(RemarkBlock, ReedSolomonCopyWritesOnlyTheImage) {
  SchemeHarness h;
  h.Host().SectorSelect(1, 4016, false);
  BadBlockMgr* s = h.Build(242);
  EXPECT_FALSE(h.Host().SectorSelected(1, 4016)) << "no selection of its own";
  EXPECT_NE(plat::DebugPortText().find("BBMgr_Skip_With_Hamming_ECC::Initialize\n"), std::string::npos);
  EXPECT_FALSE(s->NeedBBMStyleErase());
  BadBlocks bad;
  bad[0] = {3};
  h.PowerUp(bad);
  EXPECT_EQ(plat::DebugPortText().find("MARK = "), std::string::npos);
  uint32_t phys[4] = {};
  s->BlockNumTranslate(4016, phys);
  // The extra block follows the normal skipping, so one bad block moves it to 4017. With 238 it
  // would be at 4095.
  EXPECT_EQ(phys[0], 4017u);
  EXPECT_EQ(phys[1], 4016u);
  BlockSlice slice(h.Geo(), 4016);
  for (uint32_t pg : {0u, 1u, 2u, 63u}) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    unsigned char* data[4] = {};
    s->PageDataGet(4016, pg, mode, data, slice.info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(data[0], slice.bytes.data() + pg * h.Geo().PageBytes());
  }
  // Checked after all the page calls, so a write into any part of the slice would show.
  EXPECT_TRUE(std::all_of(slice.bytes.begin(), slice.bytes.end(), [](unsigned char b) { return b == 0x5A; }));
}

TEST(RemarkBlock, NoHostMemoryForTheListIsAnError) {
  SchemeHarness h;
  // The list is the second memory request during Build, so the first one is let through. This
  // depends on the order of the allocations.
  h.Host().MemFailNth(2);
  try {
    h.Build(238);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BBMgr_MTK_Android_NAND_6516");
  }
}

// ---- The block-0 table --------------------------------------------------------------------

struct TableGeo {
  const char* name;
  uint32_t devBlocks, badMax;
  std::vector<uint32_t> bad;  // on DUT 2
};
void PrintTo(const TableGeo& c, std::ostream* os) {
  *os << c.name;
}

class BlockTable : public ::testing::TestWithParam<TableGeo> {};

// The table is rebuilt here from the bad-block list: for each logical block in turn its physical
// number, 1024 two-byte entries to a page.
TEST_P(BlockTable, PagesMatchTheFormatByteForByte) {
  const TableGeo& c = GetParam();
  Geometry g;  // 2048 main bytes: 1024 entries per page
  g.devBlocks = c.devBlocks;
  g.imgBlocks = c.devBlocks;
  g.badMax = c.badMax;
  SchemeHarness h(g);
  BadBlockMgr* s = h.Build(247);
  BadBlocks bad;
  bad[2] = c.bad;
  EXPECT_FALSE(h.PowerUp(bad));

  // C is the number of blocks without the reserve for bad ones, L the count of full pages and R
  // the entries left for page L. For 4096 blocks and 80 bad, C is 4016, L is 3 and R is 944.
  const uint32_t E = 1024, C = c.devBlocks - c.badMax, L = C / E, R = C % E;
  BlockSlice slice(g, 0);
  for (uint32_t pg = 0; pg < g.pagesPerBlk; ++pg) {
    SCOPED_TRACE("page " + std::to_string(pg));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    s->PageDataGet(0, pg, mode, data, slice.info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) {
      std::vector<unsigned char> want(g.PageBytes(), 0xFF);
      if (pg <= L) {
        const uint32_t b = static_cast<uint32_t>(bad[d].size());
        // Bad blocks shorten page L alone, so four of them leave 940 of 944 entries. The
        // comparison keeps the unsigned subtraction from wrapping when there are more bad blocks
        // than R.
        const uint32_t count = pg < L ? E : (b < R ? R - b : 0);
        for (uint32_t i = 0; i < count; ++i) {
          // Entries carry on across pages, so page 1 starts with logical block 1024. The high byte
          // comes first; with blocks 1 and 2 bad, entry 1 is block 3, stored as 00 03.
          const uint32_t phys = GoodBlock(bad[d], pg * E + i);
          want[2 * i] = static_cast<unsigned char>(phys >> 8);
          want[2 * i + 1] = static_cast<unsigned char>(phys);
        }
      } else {
        // In this part all DUTs share the host's buffer even though the mode is per DUT. The pages
        // must still read 0xFF, so the scheme fills them in place over the 0x5A.
        EXPECT_EQ(data[d], slice.bytes.data() + pg * g.PageBytes()) << "pages past the table are the slice's";
      }
      ASSERT_NE(data[d], nullptr);
      EXPECT_EQ(std::vector<unsigned char>(data[d], data[d] + want.size()), want) << "DUT " << d;
    }
  }
}

// In the last case three bad blocks leave 7 of the 10 entries on page 2 of DUT 2, while the DUTs
// without bad blocks keep all 10.
INSTANTIATE_TEST_SUITE_P(
    Tables, BlockTable,
    ::testing::Values(TableGeo{"FullDevice", 4096, 80, {1, 2, 1500, 4000}},
                      // C = 2058: L = 2, R = 10; 12 bad blocks leave page 2 empty
                      TableGeo{"ShortLastPageEmpty", 2100, 42, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 2000}},
                      TableGeo{"ShortLastPage", 2100, 42, {3, 1025, 2090}}),
    [](const ::testing::TestParamInfo<TableGeo>& i) { return std::string(i.param.name); });

TEST(BlockTable, SpecialEndBlockKeepsTheDeviceEndOutOfProgramming) {
  SchemeHarness h;
  // Block 0 starts unselected, so that its selection below must come from Build; it has to be
  // programmed because it carries the table.
  h.Host().SectorSelect(1, 0, false);
  h.Host().SettingSet("Special partition end block", 4000);
  h.Build(247);
  EXPECT_TRUE(h.Host().SectorSelected(1, 0));
  EXPECT_TRUE(h.Host().SectorSelected(1, 3999));
  // The end block itself is already excluded: 3999 is the last one programmed and 4000 to 4095
  // stay out.
  for (uint32_t b : {4000u, 4050u, 4095u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;

  SchemeHarness all;
  all.Build(247);
  // Without the setting the selection reaches the last block of the device, which shows that the
  // limit above comes from the setting.
  EXPECT_TRUE(all.Host().SectorSelected(1, 4095));
}

}  // namespace
