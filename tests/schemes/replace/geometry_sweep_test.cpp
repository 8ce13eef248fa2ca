// The replacement-area and replacement-table schemes over a sweep of page
// geometries, two sets of settings and the harness's bad-block patterns:
// power-up, translation, page data, read-back places and the table scan of
// the last logical blocks (where the special blocks lie) never fail an
// internal check, and destroying a scheme returns every host buffer. Run
// under the sanitizer preset, the sweep also shows reads and writes past
// the schemes' buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::SchemeHarness;

constexpr unsigned short kMarkEnd = 15;  // the end code of a special mark table

// Settings of every scheme of the sweep; variant 1 moves the UBA start, lists
// 31 partitions, leaves the byte order alone and picks other table options.
void Settings(SchemeHarness& h, uint32_t dev, int v) {
  sim::SimHost& s = h.Host();
  const uint32_t rbaCount = dev / 8;
  s.SettingSet("RBA area: Start block", dev - rbaCount);
  s.SettingSet("RBA area: Number of blocks", rbaCount);
  s.SettingSet("UBA area: Start block", v ? 3 : 0);
  s.SettingSet("Unlocked area: Start block", dev / 4);
  s.SettingSet("OS: Start block", 0);
  s.SettingSet("OS: Number of blocks", 0);
  s.SettingSet("LPCB location in image file", 1);
  const int parts = v ? 31 : 2;
  s.SettingSet("NumOfPartEntry", static_cast<uint32_t>(parts));
  for (int k = 1; k <= parts; ++k) {
    const std::string p = "Partition " + std::to_string(k) + " ";
    s.SettingSet(p + "ID", static_cast<uint32_t>(k));
    s.SettingSet(p + "Attribute", 0);
    s.SettingSet(p + "Start", k == 1 ? 0 : 64u * static_cast<uint32_t>(k));
    s.SettingSet(p + "Length", 64);
  }
  s.SettingSet("EPIAID", 1);
  s.SettingSet("EPIASize", 2);
  s.SettingSet("Partition Table Format start size", v ? 0 : 1);
  s.JobParamSet(8, static_cast<uint32_t>(v));
  s.SettingSet("BootCode SizeBlock", v ? 7 : 2);
  s.SettingSet("Lex: Manufactory ID", 1);
  s.SettingSet("Lex: Device ID", 2);
  s.SettingSet("Lex: Number of Reserved blocks", 64);
  s.SettingSet("Lex: Data Swap Mode", v ? 0 : 1);
  s.SettingSet("Lex: Next Block of Reserved Area", v ? dev - 10 : dev);
  s.SettingSet("Bad Block Table Size", 20);
  s.SettingSet("Bit Mask Table Size", dev / 8);
  s.SettingSet("Special BB Mark Valid", 1);
  s.SettingSet("Bad Block Marker Offset", v ? 62 : 3);
  s.SettingSet("Bad Block Mark Masks", v ? 1 : 2);
  s.SettingSet("# of Allowable Bad Blocks in Boot Area", v ? 100 : 5);
}

struct Geo {
  uint32_t mainWords, spareWords;
  unsigned char width;
  uint32_t pages, blocks;
};

const Geo kGeos[] = {{512, 16, 8, 32, 1024},   {512, 16, 16, 8, 1024}, {1024, 32, 16, 8, 2048},
                     {2048, 64, 8, 64, 2048},  {1024, 32, 8, 8, 2048}, {2048, 64, 16, 8, 2048},
                     {4096, 128, 8, 64, 2048}, {256, 8, 8, 8, 1024},   {512, 16, 8, 4, 1024},
                     {2048, 64, 16, 4, 4096}};

// Every entry point the algorithm calls around a power-up, for the last
// logical blocks and the first two, all pages, and one past the end.
void Exercise(SchemeHarness& h, const Geo& g, harness::Pattern pattern) {
  BadBlockMgr* s = h.Scheme();
  if (s->HasSpecialBBmark()) {
    const unsigned short* t = s->GetSpecialBBmark();
    int i = 0;
    while (t != nullptr && t[i] != kMarkEnd && i < 256) ++i;
    EXPECT_LT(i, 256) << "mark table without its end code";
  }
  s->BB_InitialHandleBBMark();
  std::vector<unsigned short> words[4];
  unsigned short* data[4];
  for (int d = 0; d < 4; ++d) {
    words[d].resize(g.mainWords + g.spareWords);
    for (size_t k = 0; k < words[d].size(); ++k) words[d][k] = static_cast<unsigned short>(k * 40503u + d);
    data[d] = words[d].data();
  }
  for (int i = 0; i < s->BB_TableGetNumPages() && i < 8; ++i) {
    int block = 0;
    int page = 0;
    if (s->BB_TableQueryPage(i, block, page)) s->BB_TableAnalyzeResult(i, data);
  }
  std::vector<unsigned char> info(g.blocks, 0);
  s->BB_GetBadBlockInfo(info.data());

  h.PowerUp(harness::MakePattern(pattern, h.Geo(), 7));
  ImagePageInfo slice = h.Slice(0, 2);
  const uint32_t n = s->NumBlocksProgGet();
  std::vector<uint32_t> blocks = {0, 1};
  for (uint32_t l = n > 8 ? n - 8 : 0; l <= n; ++l) blocks.push_back(l);
  for (uint32_t l : blocks) {
    uint32_t physical[4];
    try {
      s->BlockNumTranslate(l, physical);
    } catch (const sim::HostRaise&) {
    }
    for (uint32_t p = 0; p < g.pages; ++p) {
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
      unsigned char* out[4] = {nullptr, nullptr, nullptr, nullptr};
      try {
        s->PageDataGet(l, p, mode, out, slice);
      } catch (const sim::HostRaise&) {
      }
      unsigned char* place = nullptr;
      try {
        s->PageDataGetRead(l, p, place, slice);
      } catch (const sim::HostRaise&) {
      }
    }
  }
  // A second power-up on devices without bad blocks.
  h.PowerUp({});
}

class Sweep : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Sweep, NoInternalCheckFailsAndHostBuffersReturn) {
  const uint32_t scheme = GetParam();
  int laidOut = 0;
  for (const Geo& g : kGeos) {
    for (int v = 0; v < 2; ++v) {
      for (harness::Pattern pattern : harness::AllPatterns()) {
        harness::Geometry geo;
        geo.devBlocks = geo.imgBlocks = g.blocks;
        geo.pagesPerBlk = g.pages;
        geo.badMax = 40;
        geo.mainWords = g.mainWords;
        geo.spareWords = g.spareWords;
        geo.width = g.width;
        geo.imageBlocks = 2;
        SchemeHarness h(geo);
        const std::string where = std::to_string(g.mainWords) + "x" + std::to_string(g.width) + "/" +
                                  std::to_string(g.pages) + " v" + std::to_string(v) + " " +
                                  harness::PatternName(pattern);
        Settings(h, g.blocks, v);
        h.Host().FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
        const size_t buffers = h.Host().MemOutstandingBlocks();
        try {
          ASSERT_NE(h.Build(scheme), nullptr);
          Exercise(h, g, pattern);
          ++laidOut;
        } catch (const sim::HostRaise& r) {
          // Unsupported geometries and settings are refused; an internal
          // check never fails.
          EXPECT_NE(r.code, 32u) << where << ": " << r.message;
        }
        for (const sim::HostRaise& r : h.Host().Raises())
          EXPECT_NE(r.code, 32u) << where << ": " << r.message;
        h.Destroy();
        EXPECT_EQ(h.Host().MemOutstandingBlocks(), buffers) << where;
      }
    }
  }
  EXPECT_GT(laidOut, 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, Sweep,
                         ::testing::Values(33u, 28u, 95u, 112u, 77u, 262u, 172u, 218u, 222u, 148u, 174u, 16u,
                                           11u, 127u, 169u, 275u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return std::to_string(i.param); });

}  // namespace
