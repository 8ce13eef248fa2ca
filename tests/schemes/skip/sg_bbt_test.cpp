// The skip scheme with a two-copy bad-block table: the layout over every
// bad-block pattern, the table pages byte for byte with their parity codes,
// the places of the two copies, and the geometry and work-space errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "schemes/skip/BBMgr_Skip_SG_BBT.h"
#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/TwoCopyTablePages.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;
using Bytes = std::vector<uint8_t>;
using twocopy::BytePages;
using twocopy::HeaderPage;
using twocopy::MapPage;
using twocopy::ReferenceCode;

constexpr uint32_t kSgBbt = 227;

// The job selects the image blocks below the device less the limit; the
// scheme selects the two table blocks itself.
void SelectImageBlocks(SchemeHarness& h) {
  h.Host().SectorSelectAll(1, false);
  for (uint32_t b = 0; b < h.Geo().devBlocks - h.Geo().badMax; ++b) h.Host().SectorSelect(1, b, true);
}

TEST(SgBbt, CodeMatchesItsDefinition) {
  EXPECT_EQ(BBMgr_SG_BBT::NAND_m_Ecc1Calculate(Bytes(256, 0x00).data()), 0);
  EXPECT_EQ(BBMgr_SG_BBT::NAND_m_Ecc1Calculate(Bytes(256, 0xFF).data()), 0);
  uint32_t seed = 12345;
  for (int n = 0; n < 40; ++n) {
    Bytes d(256);
    for (auto& b : d) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    if (n < 16) {  // single bits at either end of the unit
      std::fill(d.begin(), d.end(), 0);
      d[n < 8 ? 0 : 255] = static_cast<uint8_t>(1u << (n % 8));
    }
    EXPECT_EQ(BBMgr_SG_BBT::NAND_m_Ecc1Calculate(d.data()), ReferenceCode(d.data())) << n;
  }
}

TEST(SgBbt, TablePagesAndTheirPlaces) {
  const Geometry g = BytePages();
  SchemeHarness h(g);
  SelectImageBlocks(h);
  BadBlockMgr* s = h.Build(kSgBbt);
  EXPECT_EQ(h.MarkOffset(), 48u);
  EXPECT_EQ(s->GetBadBlockMarkOffset(), 48u);
  EXPECT_TRUE(h.Host().SectorSelected(1, 4095));
  EXPECT_TRUE(h.Host().SectorSelected(1, 4094));
  BadBlocks bad;
  bad[0] = {};
  bad[1] = {4093, 4095};
  bad[2] = {5};
  bad[3] = {100, 4094, 4095};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.Host().FailReports().empty());
  EXPECT_EQ(s->NumBlocksProgGet(), 4096u);
  EXPECT_EQ(s->NumBlocksReadGet(), 4096u);

  uint32_t phys[4];
  s->BlockNumTranslate(4095, phys);
  EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{4095, 4094, 4095, 4093}));
  s->BlockNumTranslate(4094, phys);
  EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{4094, 4092, 4094, 4092}));
  for (uint32_t l : {4016u, 4050u, 4093u}) {
    s->BlockNumTranslate(l, phys);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], 0xFFFFFFFFu) << "logical " << l << " DUT " << d;
  }
  s->BlockNumTranslate(5, phys);
  EXPECT_EQ(phys[2], 6u);
  s->BlockNumTranslate(4015, phys);
  EXPECT_EQ(phys[3], 4016u);

  ImagePageInfo info = h.Slice(0, 2);
  for (uint32_t block : {4095u, 4094u}) {
    for (uint32_t page : {0u, 1u}) {
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
      unsigned char* data[4] = {};
      s->PageDataGet(block, page, mode, data, info);
      ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
      for (int d = 0; d < 4; ++d) {
        const int copy = block == 4095 ? 0 : 1;
        const Bytes want =
            page == 0 ? HeaderPage(copy, static_cast<uint32_t>(bad[d].size()), g) : MapPage(bad[d], g);
        ASSERT_NE(data[d], nullptr);
        EXPECT_EQ(Bytes(data[d], data[d] + want.size()), want)
            << "block " << block << " page " << page << " DUT " << d;
      }
    }
  }
  // Points the cases name: the first header unit's code, block 5's map byte,
  // the map bits of 4093 and 4095, and the untouched bytes past the map.
  unsigned char* d1[4] = {};
  BadBlockMgr::DATA_MODE_E mode;
  s->PageDataGet(4095, 0, mode, d1, info);
  EXPECT_EQ(d1[0][2048], 0x79);
  EXPECT_EQ(d1[0][2049], 0x10);
  s->PageDataGet(4094, 0, mode, d1, info);
  EXPECT_EQ(d1[0][2048], 0x39);
  EXPECT_EQ(d1[0][2049], 0x20);
  s->PageDataGet(4095, 1, mode, d1, info);
  EXPECT_EQ(d1[2][1], 0xF3);
  EXPECT_EQ(d1[1][1023], 0x33);
  EXPECT_EQ(d1[0][2048], 0x00);
  EXPECT_EQ(d1[0][2049], 0x00);
  for (uint32_t i = 1024; i < 2048; ++i) ASSERT_EQ(d1[1][i], 0xFF) << i;

  // Other pages of the table blocks, and every other block, are the image's.
  s->PageDataGet(1, 0, mode, d1, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(d1[0], info.beg_data_p + g.BlockBytes());
  h.CheckImagePages(0, 2);
}

TEST(SgBbt, PowerUpRebuildsTheTables) {
  const Geometry g = BytePages();
  SchemeHarness h(g);
  SelectImageBlocks(h);
  BadBlockMgr* s = h.Build(kSgBbt);
  BadBlocks first;
  first[0] = {4095, 7};
  h.PowerUp(first);
  h.PowerUp(BadBlocks{});
  ImagePageInfo info = h.Slice(0, 1);
  unsigned char* data[4] = {};
  BadBlockMgr::DATA_MODE_E mode;
  s->PageDataGet(4095, 1, mode, data, info);
  EXPECT_EQ(Bytes(data[0], data[0] + g.PageBytes()), MapPage({}, g));
  uint32_t phys[4];
  s->BlockNumTranslate(4095, phys);
  EXPECT_EQ(phys[0], 4095u);
}

class SgBbtLayout : public ::testing::TestWithParam<Pattern> {};

TEST_P(SgBbtLayout, KeepsTheLayoutInvariants) {
  const Pattern pattern = GetParam();
  const Geometry g = BytePages();
  SchemeHarness h(g);
  h.ContextSet(std::string("SG_BBT ") + harness::PatternName(pattern));
  SelectImageBlocks(h);
  ASSERT_NE(h.Build(kSgBbt), nullptr);
  const BadBlocks bad = harness::MakePattern(pattern, g, 0x5B + static_cast<uint32_t>(pattern));
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::string skt = std::to_string(4 - d);
    std::vector<uint32_t> listed = bad[d];
    if (listed.size() > g.badMax) listed.resize(g.badMax);
    if (bad[d].size() > g.badMax || (!bad[d].empty() && bad[d].front() == 0) ||
        // the image and both copies need the device less the limit plus two good blocks
        listed.size() + 2 > g.badMax) {
      failing |= static_cast<uint8_t>(1u << d);
    }
    // With fewer good blocks the image's last blocks would land on the table.
    EXPECT_EQ(h.LogHas("Not enough good blocks for the bad block table on Skt" + skt),
              listed.size() + 2 > g.badMax);
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  h.CheckImagePages(0, g.imageBlocks, failing);
  // The two copies are on the DUT's two highest good blocks.
  for (int d = 0; d < 4; ++d) {
    if (failing & (1u << d)) continue;
    std::vector<uint32_t> good;
    for (uint32_t b = g.devBlocks; b-- > 0 && good.size() < 2;) {
      if (std::find(bad[d].begin(), bad[d].end(), b) == bad[d].end()) good.push_back(b);
    }
    const std::vector<uint32_t> map = h.Map(d);
    EXPECT_EQ(map[g.devBlocks - 1], good[0]);
    EXPECT_EQ(map[g.devBlocks - 2], good[1]);
  }
  h.Destroy();
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Harness, SgBbtLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return std::string(harness::PatternName(i.param));
                         });

TEST(SgBbt, ImageBlockOnATableBlockIsUnmappedAndTheSocketReported) {
  const Geometry g = BytePages();
  SchemeHarness h(g);
  SelectImageBlocks(h);
  BadBlockMgr* s = h.Build(kSgBbt);
  BadBlocks bad;
  for (uint32_t b = 1; b <= 79; ++b) bad[2].push_back(10 * b);  // 79 low bad blocks
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.LogHas("Not enough good blocks for the bad block table on Skt2"));
  EXPECT_EQ(h.FailedDuts(), 0x04);
  uint32_t phys[4];
  // Image block 4015 would land on block 4094, BBT1's block.
  s->BlockNumTranslate(4015, phys);
  EXPECT_EQ(phys[2], 0xFFFFFFFFu);
  EXPECT_EQ(phys[0], 4015u);
  s->BlockNumTranslate(4014, phys);
  EXPECT_EQ(phys[2], 4093u);
  s->BlockNumTranslate(4094, phys);
  EXPECT_EQ(phys[2], 4094u);
}

TEST(SgBbt, GeometryAndWorkSpaceErrors) {
  {
    SchemeHarness h;  // 1024-word main area
    try {
      h.Build(kSgBbt);
      ADD_FAILURE() << "no raise";
    } catch (const sim::HostRaise& r) {
      EXPECT_EQ(r.code, 553u);
      EXPECT_EQ(r.file, "BBMgr_Skip_SG_BBT");
      EXPECT_EQ(r.message, "Not supported NAND GEOMETRY ");
    }
    EXPECT_EQ(pPSCurPtrNum, 0);
  }
  struct Ws {
    Geometry geo;
    uint32_t bytes;
    bool ok;
  };
  Geometry wide = BytePages();
  wide.width = 16;
  wide.spareWords = 32;
  for (const Ws& w : {Ws{BytePages(), 33791, false}, Ws{BytePages(), 33792, true},
                      // 16-bit pages are twice as long: the table needs twice the space
                      Ws{wide, 33792, false}, Ws{wide, 16 * 4160, true}}) {
    SchemeHarness h(w.geo);
    h.Host().WorkSpaceSizeSet(w.bytes);
    try {
      h.Build(kSgBbt);
      EXPECT_TRUE(w.ok) << w.bytes;
    } catch (const sim::HostRaise& r) {
      EXPECT_FALSE(w.ok) << w.bytes;
      EXPECT_EQ(r.code, 545u);
      EXPECT_EQ(r.message, "Work Space not large enough, check Database !!!");
    }
  }
}

TEST(SgBbt, DestructorPrintsItsLineAndFreesTheMaps) {
  SchemeHarness h(BytePages());
  h.Build(kSgBbt);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 4u);
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_EQ(text.find("BBMgr_SG_BBT: dtor\nBBMgr_Skip: dtor\n"), 0u) << text;
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

}  // namespace
