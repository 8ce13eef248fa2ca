// Scheme 156 "Mixed style Multiple Partition": partition styles, packed
// data starts, the table partition with its exchange with block 0, and the
// two-bit table pages with their Reed-Solomon parity, built and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "schemes/partition/BBMgr_MixedStyleMPF.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::SchemeHarness;
using V = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = 0xFFFFFFFFu;

sim::HostRaise RaiseOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const sim::HostRaise& r) {
    return r;
  }
  ADD_FAILURE() << "no raise";
  return sim::HostRaise(0, 0, "", nullptr);
}

V Translate(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {0, 0, 0, 0};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

harness::Geometry Geo(uint32_t dev, uint32_t imageBlocks = 4) {
  harness::Geometry g;
  g.devBlocks = dev;
  g.imgBlocks = dev;
  g.pagesPerBlk = 2;
  g.imageBlocks = imageBlocks;
  return g;
}

struct Part {
  uint32_t start, end, length, attr;
};

void SetParts(SchemeHarness& h, const std::vector<Part>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1) + " ";
    h.Host().SettingSet(n + "Start", parts[i].start);
    h.Host().SettingSet(n + "End", parts[i].end);
    h.Host().SettingSet(n + "Length", parts[i].length);
    if (parts[i].attr != kNone) h.Host().SettingSet(n + "Attribute", parts[i].attr);
  }
}

BBMgr_MixedStyleMPF* Mixed(SchemeHarness& h) {
  return static_cast<BBMgr_MixedStyleMPF*>(h.Scheme());
}

// A page as the scheme hands it out for one DUT (null when left out).
const unsigned char* PageFor(SchemeHarness& h, uint32_t block, uint32_t page, int dut) {
  ImagePageInfo info = h.Slice(0, h.Geo().imageBlocks);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  h.Scheme()->PageDataGet(block, page, mode, data, info);
  return mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut];
}

// Table byte j of a page: the 16-bit bus stores each pair swapped.
uint8_t TableByte(const unsigned char* page, uint32_t j) {
  return page[j ^ 1u];
}

Bytes TableBytes(const unsigned char* page, uint32_t from, uint32_t n) {
  Bytes out;
  for (uint32_t j = from; j < from + n; ++j) out.push_back(TableByte(page, j));
  return out;
}

TEST(MixedStyle, PackedPartitionMovesLaterDataStarts) {
  SchemeHarness h(Geo(1024));
  // Partition 1 skips with no padding (style 1, bit 7, no allowance given);
  // partition 2 skips.
  SetParts(h, {{0, 99, 50, 0xFFFF0081}, {100, 199, 99, kNone}});
  BadBlockMgr* s = h.Build(156);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Mixed(h)->m_data_start[1], 50u);
  EXPECT_TRUE(
      h.LogHas("Partition#0: start = 0x0, end = 0x63, length = 0x32, (datafile start = #0) NO PADDING style "
               "= 0x1, maxBB = "
               "#50 [IN BLOCK]\n"));
  EXPECT_TRUE(
      h.LogHas("Partition#1: start = 0x64, end = 0xC7, length = 0x63, (datafile start = #50) style = 0x1, "
               "maxBB = #1 [IN "
               "BLOCK]\n"));
  EXPECT_FALSE(h.PowerUp({{V{}, V{101}, V{}, V{}}}));
  EXPECT_EQ(Translate(s, 49), (V{49, 49, 49, 49}));
  EXPECT_EQ(Translate(s, 50), (V{100, 100, 100, 100}));
  EXPECT_EQ(Translate(s, 51), (V{101, 102, 101, 101}));
  EXPECT_EQ(Translate(s, 148), (V{198, 199, 198, 198}));
  for (uint32_t b : {0u, 148u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {149u, 1023u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  // Outside every partition: nowhere while deselected (read walks it),
  // an error when selected for programming.
  EXPECT_EQ(Translate(s, 149), (V{kNone, kNone, kNone, kNone}));
  h.Host().SectorSelect(1, 149, true);
  EXPECT_EQ(RaiseOf([&] { Translate(s, 149); }).code, 40u);
  EXPECT_EQ(s->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
  EXPECT_FALSE(s->BBMDisturbBlankCheck());
}

class TableTail : public ::testing::Test {
 protected:
  // 1024 blocks: a skipped partition and a two-block backward table
  // partition at the device's end.
  TableTail() : h(Geo(1024, 1024)) {
    SetParts(h, {{0, 1021, 1000, 0xFFFF0001}, {1022, 1023, 2, 0xFFFF0002}});
    s = h.Build(156);
  }
  SchemeHarness h;
  BadBlockMgr* s = nullptr;
};

TEST_F(TableTail, TablePartitionAtTheEnd) {
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Mixed(h)->m_bbmap_block, 1023u);
  for (uint32_t b : {1022u, 1023u, 999u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {1000u, 1021u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  EXPECT_EQ(s->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
  EXPECT_EQ(s->BB_TableGetNumPages(), 2);
  int block = -1, page = -1;
  ASSERT_EQ(s->BB_TableQueryPage(0, block, page), 1);
  EXPECT_EQ(block, 1022);
  EXPECT_EQ(page, 0);
  ASSERT_EQ(s->BB_TableQueryPage(1, block, page), 1);
  EXPECT_EQ(block, 1023);
  EXPECT_EQ(s->BB_TableQueryPage(2, block, page), 0);

  EXPECT_FALSE(h.PowerUp({{V{}, V{1023}, V{500}, V{}}}));
  // DUT 1 has no room for both table blocks: the lower one is unmapped
  // rather than put on block 1021 of the other partition.
  EXPECT_EQ(Translate(s, 1023), (V{1023, 1022, 1023, 1023}));
  EXPECT_EQ(Translate(s, 1022), (V{1022, kNone, 1022, 1022}));
  EXPECT_EQ(h.Host().FailReports().size(), 1u);
  EXPECT_EQ(h.Host().FailReports()[0].op, AlgorithmTypes::BADBLOCK);
  EXPECT_EQ(h.Host().FailReports()[0].dutMask, 0x2);
  EXPECT_TRUE(h.LogHas("There are too many bad blocks(1) in partition#1 on DUT1, only #0 BB allowed\n"));

  // Table pages: signature by the nominal block, the bad block's field 00
  // on its DUT only, every sector with its parity.
  const Bytes ffParity = {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    // The pages come in one buffer per DUT: each is checked before the next.
    const unsigned char* top = PageFor(h, 1023, 0, d);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(TableBytes(top, 514, 4), (Bytes{'B', 'b', 't', '0'}));
    EXPECT_EQ(TableBytes(top, 528 + 514, 4), (Bytes{'B', 'b', 't', '0'}));
    EXPECT_EQ(TableByte(top, 528 + 512), 0x01);
    EXPECT_EQ(TableByte(top, 125), d == 2 ? 0xFC : 0xFF);  // block 500: byte 125, bits 0-1
    EXPECT_EQ(TableBytes(top, 3 * 528 + 518, 10), ffParity);
    if (d == 0 || d == 3) {
      EXPECT_EQ(TableBytes(top, 518, 10), ffParity);
    }
    const unsigned char* low = nullptr;
    low = PageFor(h, 1022, 0, d);
    EXPECT_EQ(TableBytes(low, 514, 4), (Bytes{'1', 't', 'b', 'B'}));
    // Page 1 holds no table entries (1024 < 1 * 2048 * 4): the image's page.
    EXPECT_EQ(memcmp(PageFor(h, 1023, 1, d), h.Host().Image().data() + (1023 * 2 + 1) * 2112, 2112), 0);
  }
}

TEST_F(TableTail, ProgrammingExchangesBlockZeroAndTheTable) {
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(Translate(s, 0), (V{0, 0, 0, 0}));
  h.Host().CurOpSet(3);
  EXPECT_EQ(Translate(s, 0), (V{1023, 1023, 1023, 1023}));
  EXPECT_EQ(Translate(s, 1023), (V{0, 0, 0, 0}));
  const unsigned char* first = PageFor(h, 0, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TableBytes(first, 514, 4), (Bytes{'B', 'b', 't', '0'}));
  // Outside the table bytes the page is image block 1023's (sector byte 513).
  const uint8_t* img = h.Host().Image().data() + size_t{1023} * 2 * 2112;
  EXPECT_EQ(first[512], img[512]);
  EXPECT_NE(img[512], h.Host().Image()[512]);
  EXPECT_EQ(memcmp(PageFor(h, 1023, 1, 0), h.Host().Image().data() + 2112, 2112), 0);
  h.Host().CurOpSet(0);
}

TEST_F(TableTail, TableReadBackGivesTheBadBlocks) {
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{}, V{300, 1000}, V{}, V{7}}}));
  // What programming wrote into each DUT's table blocks.
  std::vector<Bytes> pages[2];
  for (int k = 0; k < 2; ++k) {
    for (int d = 0; d < 4; ++d) {
      const unsigned char* p = PageFor(h, 1022 + k, 0, d);
      pages[k].emplace_back(p, p + 2112);
    }
  }
  auto scan = [&](bool corrupt) {
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    const int n = s->BB_TableGetNumPages();
    for (int i = 0; i < n; ++i) {
      unsigned short* data[4];
      std::vector<Bytes> copy = pages[i];
      if (corrupt) copy[3][520 ^ 1] ^= 0x10;
      std::vector<std::vector<unsigned short>> words(4);
      for (int d = 0; d < 4; ++d) {
        words[d] = harness::ScanWords(copy[d]);
        data[d] = words[d].data();
      }
      EXPECT_EQ(s->BB_TableAnalyzeResult(i, data), 1);
    }
    std::vector<unsigned char> info(1024, 0);
    const int got = s->BB_GetBadBlockInfo(info.data());
    return std::make_pair(got, info);
  };
  auto [got, info] = scan(false);
  ASSERT_EQ(got, 1);
  for (uint32_t b = 0; b < 1024; ++b) {
    const unsigned char want = b == 300 || b == 1000 ? 0x2 : b == 7 ? 0x8 : 0;
    ASSERT_EQ(info[b], want) << b;
  }
  EXPECT_EQ(scan(true).first, 0);  // a wrong parity on DUT 3: the default scan
}

TEST(MixedStyle, SecondSectorCoversTheUpperBlocks) {
  SchemeHarness h(Geo(4096, 4096));
  SetParts(h, {{0, 4093, 4000, 0xFFFF0001}, {4094, 4095, 2, 0xFFFF0003}});
  BadBlockMgr* s = h.Build(156);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->BBMDisturbBlankCheck());
  EXPECT_FALSE(h.PowerUp({{V{}, V{3000}, V{}, V{4094}}}));
  const unsigned char* p = PageFor(h, 4094, 0, 1);
  EXPECT_EQ(TableByte(p, 528 + (3000 - 2048) / 4), 0xFC);
  EXPECT_EQ(TableByte(p, (3000 - 2048) / 4), 0xFF);
  // Style 3 writes 1:1 and leaves the bad block's pages out on its DUT.
  EXPECT_EQ(Translate(s, 4094), (V{4094, 4094, 4094, 4094}));
  EXPECT_EQ(PageFor(h, 4094, 0, 3), nullptr);
  EXPECT_EQ(PageFor(h, 4094, 1, 3), nullptr);
  EXPECT_NE(PageFor(h, 4094, 1, 2), nullptr);

  // Read back: a page counts only when both of its sectors check.
  std::vector<Bytes> pages;
  for (int d = 0; d < 4; ++d) {
    const unsigned char* q = PageFor(h, 4094, 0, d);
    pages.emplace_back(q != nullptr ? q : PageFor(h, 4094, 0, 0),
                       (q != nullptr ? q : PageFor(h, 4094, 0, 0)) + 2112);
  }
  pages[3] = pages[0];  // DUT 3 left the page out: give it DUT 0's table
  for (bool corrupt : {false, true}) {
    std::vector<Bytes> copy = pages;
    if (corrupt) copy[1][(528 + 520) ^ 1] ^= 0x01;  // sector 1 parity of DUT 1
    unsigned short* data[4];
    std::vector<std::vector<unsigned short>> words(4);
    for (int d = 0; d < 4; ++d) {
      words[d] = harness::ScanWords(copy[d]);
      data[d] = words[d].data();
    }
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, data), 1);
    std::vector<unsigned char> info(4096, 0);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), corrupt ? 0 : 1) << corrupt;
    if (!corrupt) {
      EXPECT_EQ(info[3000], 0x2);
      EXPECT_EQ(info[4094], 0x0);
    }
  }
}

TEST(MixedStyle, StyleNoneLeavesBadBlocksOut) {
  SchemeHarness h(Geo(1024));
  SetParts(h, {{0, 3, 4, 0xFFFF0000}});
  BadBlockMgr* s = h.Build(156);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->BBMDisturbBlankCheck());
  EXPECT_FALSE(h.PowerUp({{V{}, V{2}, V{}, V{}}}));
  EXPECT_EQ(Translate(s, 2), (V{2, 2, 2, 2}));
  EXPECT_EQ(PageFor(h, 2, 1, 1), nullptr);
  const unsigned char* img = h.Host().Image().data() + (2 * 2 + 1) * 2112;
  EXPECT_EQ(PageFor(h, 2, 1, 0), img);
}

TEST(MixedStyle, SettingErrors) {
  {
    SchemeHarness h(Geo(1024));
    SetParts(h, {{0, 1024, 10, kNone}});
    const sim::HostRaise r = RaiseOf([&] { h.Build(156); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message,
              "Partition End Address exceeds device size. Partition 1 (Start 0, End 1024, Length 10) reaches "
              "past the device's last block 1023.");
  }
  {
    SchemeHarness h(Geo(1024));
    SetParts(h, {{0, 99, 10, 0x05}});
    BadBlockMgr* s = h.Build(156);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(h.PowerUp({}));
    EXPECT_EQ(RaiseOf([&] { Translate(s, 1); }).code, 40u);
  }
  {
    // A style setting of 0xFFFFFFFF takes effect; an allowance of
    // 0xFFFFFFFF is never exceeded.
    SchemeHarness h(Geo(1024));
    SetParts(h, {{0, 9, 9, 0x01}});
    h.Host().SettingSet("QMP Partition 1 maxBB", kNone);
    BadBlockMgr* s = h.Build(156);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(h.PowerUp({{V{3, 4, 5}, V{}, V{}, V{}}}));
    EXPECT_TRUE(h.Host().FailReports().empty());
    EXPECT_EQ(Translate(s, 6), (V{9, 6, 6, 6}));
    EXPECT_EQ(Translate(s, 7), (V{kNone, 7, 7, 7}));
  }
}

TEST(MixedStyle, SkippedPartitionsStayInsideThemselves) {
  for (harness::Pattern pat : harness::AllPatterns()) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      SchemeHarness h(Geo(4096));
      h.ContextSet(std::string(harness::PatternName(pat)) + "/" + std::to_string(seed));
      // Forward skip below, backward skip above; both with room for 40.
      SetParts(h, {{0, 2047, 2008, kNone}, {2048, 4095, 2008, 0xFFFF0002}});
      BadBlockMgr* s = h.Build(156);
      ASSERT_NE(s, nullptr);
      h.PowerUp(harness::MakePattern(pat, h.Geo(), seed));
      uint8_t failed = 0;
      for (const auto& f : h.Host().FailReports()) failed |= f.dutMask;
      std::vector<std::vector<bool>> used(4, std::vector<bool>(4096, false));
      for (uint32_t l = 0; l < 4096; ++l) {
        if (!h.Host().SectorSelected(1, l)) continue;
        const V p = Translate(s, l);
        const uint32_t lo = l < 2048 ? 0 : 2048, hi = lo + 2047;
        for (int d = 0; d < 4; ++d) {
          if ((failed >> d) & 1 || p[d] == kNone) continue;
          const auto& bad = h.Bad()[d];
          ASSERT_TRUE(p[d] >= lo && p[d] <= hi) << h.Context() << " DUT " << d << " " << l << " -> " << p[d];
          ASSERT_EQ(std::count(bad.begin(), bad.end(), p[d]), 0) << h.Context() << " DUT " << d << " " << l;
          ASSERT_FALSE(used[d][p[d]]) << h.Context() << " DUT " << d << " shares " << p[d];
          used[d][p[d]] = true;
        }
      }
    }
  }
}

}  // namespace
