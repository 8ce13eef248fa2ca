// The MLC skip schemes: the Skip layout over every bad-block pattern, the
// pages each leaves unprogrammed, and the all-0xFF rule of MLC3 in program
// and verify.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;

// True where block 0 should carry image data. The test for page 126 and above has no effect on
// 64-page blocks.
bool Mlc1Page(uint32_t block, uint32_t page) {
  return !(block == 0 && ((page >= 2 && page <= 5) || page >= 126));
}
bool Mlc2Page(uint32_t block, uint32_t page) {
  return !(block == 0 && ((page >= 4 && page <= 9) || page >= 126));
}

// The file name is what the scheme gives in its raises and its destructor line. A null isImagePage
// means that no page is left out.
struct MlcRow {
  uint32_t number;
  const char* name;
  const char* file;
  bool (*isImagePage)(uint32_t, uint32_t);
};
void PrintTo(const MlcRow& r, std::ostream* os) {
  *os << r.name;
}

const MlcRow kMlc[] = {
    {98, "MLC", "BBMgr_Skip_MLC", Mlc1Page},    {138, "MLC2", "BBMgr_Skip_MLC2", Mlc2Page},
    {176, "MLC4", "BBMgr_Skip_MLC4", Mlc2Page}, {186, "MLC5", "BBMgr_Skip_MLC5", Mlc2Page},
    {139, "MLC3", "BBMgr_Skip_MLC3", nullptr},
};

// Being over the limit takes precedence over a bad block 0, so at most one line is expected per
// socket. The front entry suffices because the list is ascending.
std::string ExpectedFailure(const std::vector<uint32_t>& bad, uint32_t max, int dut) {
  const int skt = 4 - dut;
  if (bad.size() > max)
    return "To many bad blocks on Skt" + std::to_string(skt) + ", need:" + std::to_string(bad.size() + 1) +
           " blocks";
  if (!bad.empty() && bad.front() == 0) return "Block 0 is bad on Skt" + std::to_string(skt);
  return "";
}

using Param = std::tuple<MlcRow, Pattern>;
class MlcLayout : public ::testing::TestWithParam<Param> {};

TEST_P(MlcLayout, SkipsBadBlocksAndHandsOutTheImage) {
  const MlcRow& row = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  SchemeHarness h;
  h.ContextSet(std::string(row.name) + " " + harness::PatternName(pattern));
  BadBlockMgr* s = h.Build(row.number);
  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), 0xC0DE + row.number);
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::string line = ExpectedFailure(bad[d], h.Geo().badMax, d);
    if (line.empty()) continue;
    // Bit d stands for DUT d, while the log line names the socket 4 - d.
    failing |= static_cast<uint8_t>(1u << d);
    EXPECT_TRUE(h.LogHas(line)) << line;
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  // The full allowance is held back whatever the pattern, so sockets with different numbers of bad
  // blocks share one image size.
  EXPECT_EQ(s->NumBlocksProgGet(), h.Geo().devBlocks - h.Geo().badMax);
  EXPECT_EQ(s->NumBlocksReadGet(), s->NumBlocksProgGet());
  h.CheckLayout(failing);
  // Operation 3 is programming, the only one in which MLC3 leaves pages out, so it is set before
  // the pages are checked.
  h.Host().CurOpSet(3);
  // The harness image has no all-0xFF page, so MLC3 hands out every page.
  h.CheckImagePages(0, h.Geo().imageBlocks, failing, row.isImagePage);
  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
}

INSTANTIATE_TEST_SUITE_P(Harness, MlcLayout,
                         ::testing::Combine(::testing::ValuesIn(kMlc),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

// The pages of block 0 handed out null, on 64- and 128-page blocks, for
// program and verify alike; every other block is whole.
struct PagesCase {
  uint32_t number;
  uint32_t pagesPerBlk;
  std::set<uint32_t> unprogrammed;
};

TEST(MlcPages, BlockZeroKeepsItsErasedPages) {
  // On 64-page blocks the sets lack 126 and 127, as those pages do not exist there.
  const PagesCase cases[] = {
      {98, 64, {2, 3, 4, 5}},
      {98, 128, {2, 3, 4, 5, 126, 127}},
      {138, 128, {4, 5, 6, 7, 8, 9, 126, 127}},
      {176, 64, {4, 5, 6, 7, 8, 9}},
      {186, 128, {4, 5, 6, 7, 8, 9, 126, 127}},
  };
  for (const PagesCase& c : cases) {
    SCOPED_TRACE("scheme " + std::to_string(c.number) + " pages " + std::to_string(c.pagesPerBlk));
    Geometry geo;
    geo.pagesPerBlk = c.pagesPerBlk;
    geo.imageBlocks = 2;
    SchemeHarness h(geo);
    BadBlockMgr* s = h.Build(c.number);
    h.PowerUp(BadBlocks{});
    ImagePageInfo info = h.Slice(0, 2);
    // Operation 3 is program and 4 is verify. Both must leave out the same pages, or verify would
    // compare pages that were never written.
    for (uint32_t op : {3u, 4u}) {
      h.Host().CurOpSet(op);
      for (uint32_t b = 0; b < 2; ++b) {
        for (uint32_t pg = 0; pg < c.pagesPerBlk; ++pg) {
          // The opposite mode is preset, so COMMON has to come from the call, even for pages
          // handed out as null.
          BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
          unsigned char* data[4] = {};
          s->PageDataGet(b, pg, mode, data, info);
          EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
          const bool left = b == 0 && c.unprogrammed.count(pg) != 0;
          for (int d = 0; d < 4; ++d)
            EXPECT_EQ(data[d] == nullptr, left) << "block " << b << " page " << pg << " DUT " << d;
          // Read stores every page at its place, the erased ones too.
          unsigned char* rd = nullptr;
          s->PageDataGetRead(b, pg, rd, info);
          // Pages lie in the image without gaps: with 64 pages per block, page 3 of block 1 is
          // page 67.
          EXPECT_EQ(rd, info.beg_data_p + (b * c.pagesPerBlk + pg) * geo.PageBytes());
        }
      }
    }
  }
}

TEST(MlcPages, TranslationPastTheDeviceRaisesInTheSchemesOwnFile) {
  for (const MlcRow& row : kMlc) {
    SchemeHarness h;
    BadBlockMgr* s = h.Build(row.number);
    BadBlocks bad;
    // Two adjacent bad blocks leave logical 3999 in place and move 4000 to 4002. Logical 4094 then
    // goes to 4096, one past the end, on DUT 2, which is Skt2.
    bad[2] = {4000, 4001};
    h.PowerUp(bad);
    uint32_t phys[4] = {};
    s->BlockNumTranslate(3999, phys);
    EXPECT_EQ(phys[2], 3999u);
    s->BlockNumTranslate(4000, phys);
    EXPECT_EQ(phys[2], 4002u);
    try {
      s->BlockNumTranslate(4094, phys);
      // ADD_FAILURE lets the loop go on to the remaining schemes, where FAIL would leave the test.
      ADD_FAILURE() << row.name << ": no raise";
    } catch (const sim::HostRaise& r) {
      EXPECT_EQ(r.code, 40u);
      EXPECT_EQ(r.file, row.file);
      EXPECT_EQ(r.message, "Logical block 4094 goes to block 4096 on Skt2, beyond the device's 4096 blocks")
          << row.name;
    }
  }
}

TEST(MlcPages, DestructorsPrintTheirLine) {
  for (const MlcRow& row : kMlc) {
    SchemeHarness h;
    h.Build(row.number);
    plat::DebugPortCapture(true);
    plat::DebugPortClear();
    h.Destroy();
    const std::string text = plat::DebugPortText();
    plat::DebugPortCapture(false);
    EXPECT_EQ(text.find(std::string(row.file) + ": dtor\n"), 0u) << text;
    // The base destructor runs after the derived one, so its line is searched for anywhere in the
    // text and not at the start.
    EXPECT_NE(text.find("BadBlockMgr: dtor\n"), std::string::npos);
  }
}

// MLC3: an all-0xFF page is skipped in program only; one byte off 0xFF
// (in the spare area) is programmed.
TEST(Mlc3, SkipsErasedPagesOnlyWhenProgramming) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(139);
  h.PowerUp(BadBlocks{});
  const uint32_t pageBytes = h.Geo().PageBytes();
  // The host's image is edited in place through its const accessor. Its size does not change, so
  // pointers into it stay valid.
  auto& image = const_cast<std::vector<uint8_t>&>(h.Host().Image());
  // Block 2, page 7: all 0xFF. Block 2, page 8: 0xFF but its last spare byte.
  uint8_t* erased = image.data() + (2 * h.Geo().pagesPerBlk + 7) * pageBytes;
  uint8_t* almost = erased + pageBytes;
  memset(erased, 0xFF, pageBytes);
  memset(almost, 0xFF, pageBytes);
  // Only the lowest bit of the very last byte is cleared, so a check that stopped early or left
  // out the spare area would wrongly skip this page.
  almost[pageBytes - 1] = 0xFE;
  ImagePageInfo info = h.Slice(0, h.Geo().imageBlocks);

  // Fixed to block 2; it also confirms on each call that the mode is changed to COMMON, whether or
  // not the page is skipped.
  auto get = [&](uint32_t page, unsigned char* data[4]) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    s->PageDataGet(2, page, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  };
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Host().CurOpSet(3);
  unsigned char* data[4] = {};
  get(7, data);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(data[d], nullptr);
  EXPECT_NE(plat::DebugPortText().find("Page Skip on Blk = 2, Page = 7\n"), std::string::npos);
  get(8, data);
  // The page after the skipped one is handed out at its own place, so skipping does not shift the
  // data.
  EXPECT_EQ(data[0], almost);

  // Verify (and any other operation) hands out the erased page to compare.
  plat::DebugPortClear();
  for (uint32_t op : {4u, 0u}) {
    h.Host().CurOpSet(op);
    get(7, data);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(data[d], erased);
  }
  // The port was cleared before the loop, so the skip line from programming cannot be found here.
  EXPECT_EQ(plat::DebugPortText().find("Page Skip"), std::string::npos);
  plat::DebugPortCapture(false);
}

}  // namespace
