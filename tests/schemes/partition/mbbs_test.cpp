// Scheme 243: fixed, paired and skipped partitions, their settings, the
// per-DUT leave-out of pages and the shortage reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Pattern;
using harness::SchemeHarness;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMbbs = 243;

struct Part {
  uint32_t start, len, size;
};

void SetPart(sim::SimHost& host, int i, const Part& p) {
  const std::string n = "ALG_MBBS: Partition " + std::to_string(i);
  host.SettingSet(n + " Start", p.start);
  host.SettingSet(n + " Length", p.len);
  host.SettingSet(n + " Size", p.size);
}

void SetParts(sim::SimHost& host, const std::vector<Part>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) SetPart(host, static_cast<int>(i), parts[i]);
}

uint32_t Phys(BadBlockMgr* s, uint32_t logical, int dut) {
  uint32_t p[4] = {0, 0, 0, 0};
  s->BlockNumTranslate(logical, p);
  return p[dut];
}

// The layout read plainly: kind 0 fixed, 1 pairs aligned to the partition
// start, 2 skip. Returns the map and whether the DUT fails.
struct ModelOut {
  std::vector<uint32_t> map;
  bool fails = false;
};
ModelOut Model(const std::vector<Part>& parts, const std::vector<int>& kind, const std::vector<uint32_t>& bad,
               uint32_t dev) {
  ModelOut o;
  o.map.assign(dev, kNone);
  const std::set<uint32_t> b(bad.begin(), bad.end());
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    const uint32_t end = p.start + p.size - 1;
    if (kind[i] == 0) {
      bool any = false;
      for (uint32_t x = p.start; x <= end; ++x) {
        if (!b.count(x)) o.map[x] = x, any = true;
      }
      o.fails |= !any;
    } else if (kind[i] == 1) {
      bool any = false;
      for (uint32_t x = p.start; x + 1 <= end; x += 2) {
        if (!b.count(x) && !b.count(x + 1)) o.map[x] = x, o.map[x + 1] = x + 1, any = true;
      }
      o.fails |= !any;
    } else {
      uint32_t badIn = 0;
      for (uint32_t x : bad) badIn += x >= p.start && x <= end;
      o.fails |= badIn > p.size - p.len;
      uint32_t phys = p.start;
      for (uint32_t l = p.start; l <= end; ++l, ++phys) {
        while (b.count(phys)) ++phys;
        o.map[l] = phys <= end ? phys : kNone;
      }
    }
  }
  return o;
}

// ---- Every bad-block pattern through the three runs --------------------------

const std::vector<Part> kLayout = {{0, 4, 4}, {4, 4, 4}, {8, 6, 8}, {16, 1000, 1100}, {1116, 2800, 2980}};
const std::vector<int> kKinds = {0, 1, 2, 2, 2};

class MbbsLayouts : public ::testing::TestWithParam<Pattern> {};

TEST_P(MbbsLayouts, MatchThePlainReading) {
  const Pattern pattern = GetParam();
  const uint32_t seed = 0x243000u + static_cast<uint32_t>(pattern) * 31u;
  SchemeHarness h;
  std::ostringstream ctx;
  ctx << "pattern " << harness::PatternName(pattern) << " seed 0x" << std::hex << seed;
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());
  SetParts(h.Host(), kLayout);
  ASSERT_NE(h.Build(kMbbs), nullptr);
  BadBlockMgr* s = h.Scheme();
  const uint32_t dev = h.Geo().devBlocks;
  EXPECT_EQ(s->NumBlocksProgGet(), dev);
  EXPECT_EQ(s->NumBlocksReadGet(), dev);
  EXPECT_EQ(s->HasSpecialBBmark(), 1);
  EXPECT_NE(s->GetSpecialBBmark(), nullptr);
  EXPECT_TRUE(s->BBMDisturbBlankCheck());

  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  EXPECT_FALSE(h.PowerUp(bad));

  uint8_t failing = 0;
  uint8_t lowBad = 0;
  for (int d = 0; d < 4; ++d) {
    std::vector<uint32_t> listed = bad[d];
    const bool baseFails = listed.size() > h.Geo().badMax || (!listed.empty() && listed.front() == 0);
    if (listed.size() > h.Geo().badMax) listed.resize(h.Geo().badMax);
    // Fixed runs leave bad blocks unmapped on purpose; the map check above
    // covers those DUTs.
    for (uint32_t b : listed) lowBad |= static_cast<uint8_t>(b < 8 ? 1u << d : 0);
    if (baseFails) {
      failing |= static_cast<uint8_t>(1u << d);
      continue;
    }
    const ModelOut m = Model(kLayout, kKinds, listed, dev);
    if (m.fails) failing |= static_cast<uint8_t>(1u << d);
    if (m.fails) continue;
    for (uint32_t l = 0; l < dev; ++l) ASSERT_EQ(Phys(s, l, d), m.map[l]) << "DUT " << d << " logical " << l;
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing | lowBad);
  h.CheckImagePages(0, 4, failing | lowBad);

  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u) << "maps, flags or mark table not returned";
}

INSTANTIATE_TEST_SUITE_P(Harness, MbbsLayouts, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return harness::PatternName(i.param);
                         });

// ---- The runs in detail --------------------------------------------------------

class Mbbs : public ::testing::Test {
 protected:
  BadBlockMgr* Build(const std::vector<Part>& parts) {
    SetParts(h.Host(), parts);
    return h.Build(kMbbs);
  }
  SchemeHarness h;
};

TEST_F(Mbbs, FixedBlockLeftOutOnItsDutOnly) {
  // Defaults: partition 0 fixed, 1 pairs, the rest skipped.
  BadBlockMgr* s = Build({{10, 10, 10}, {20, 8, 8}, {30, 10, 20}});
  BadBlocks bad;
  bad[1] = {12, 23, 31};
  ASSERT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Phys(s, 12, 1), kNone);
  EXPECT_EQ(Phys(s, 13, 1), 13u);
  EXPECT_EQ(Phys(s, 12, 0), 12u);
  // The pair 22/23 is left out whole, 20/21 stays.
  EXPECT_EQ(Phys(s, 20, 1), 20u);
  EXPECT_EQ(Phys(s, 21, 1), 21u);
  EXPECT_EQ(Phys(s, 22, 1), kNone);
  EXPECT_EQ(Phys(s, 23, 1), kNone);
  EXPECT_EQ(Phys(s, 22, 2), 22u);
  // The skip partition moves over block 31.
  EXPECT_EQ(Phys(s, 30, 1), 30u);
  EXPECT_EQ(Phys(s, 31, 1), 32u);
  EXPECT_EQ(Phys(s, 39, 1), 40u);

  // Pages of block 12 are handed to the other DUTs only.
  std::vector<uint8_t> image(size_t{h.Geo().BlockBytes()} * 24u, 0x5A);
  h.Host().ImageSet(image);
  ImagePageInfo info = h.Slice(0, 24);
  for (uint32_t block : {12u, 22u}) {
    unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    s->PageDataGet(block, 3, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT) << block;
    EXPECT_EQ(data[1], nullptr) << block;
    const unsigned char* want =
        info.beg_data_p + size_t{block} * h.Geo().BlockBytes() + 3u * h.Geo().PageBytes();
    for (int d : {0, 2, 3}) EXPECT_EQ(data[d], want) << block << " DUT " << d;
  }
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  s->PageDataGet(13, 0, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_NE(data[1], nullptr);
}

struct ShortCase {
  const char* name;
  std::vector<Part> parts;
  uint32_t bbs1;              // kNone: default
  std::vector<uint32_t> bad;  // on DUT 2 (socket 2)
  const char* line;           // null: the DUT passes
  uint8_t failing = 0x4;      // DUTs reported with the line
};
void PrintTo(const ShortCase& c, std::ostream* os) {
  *os << c.name;
}

const ShortCase kShort[] = {
    {"FixedAllBad",
     {{10, 3, 3}, {20, 4, 4}},
     kNone,
     {10, 11, 12},
     "Not enough blocks in partition 0 on SKT 2 \n"},
    {"FixedOneGood", {{10, 3, 3}, {20, 4, 4}}, kNone, {10, 12}, nullptr},
    {"PairsNoGoodPair",
     {{10, 3, 3}, {20, 4, 4}},
     kNone,
     {20, 23},
     "Not enough blocks in partition 1 on SKT 2 \n"},
    {"PairsOneGoodPair", {{10, 3, 3}, {20, 4, 4}}, kNone, {20}, nullptr},
    // Size 0 in a fixed run has no usable block.
    {"FixedEmpty", {{10, 0, 0}}, kNone, {}, "Not enough blocks in partition 0 on SKT 2 \n", 0xF},
    {"SkipExactSpare", {{0, 1, 1}, {2, 2, 2}, {10, 6, 8}}, kNone, {11, 15}, nullptr},
    {"SkipOneMore",
     {{0, 1, 1}, {2, 2, 2}, {10, 6, 8}},
     kNone,
     {11, 15, 17},
     "Not enough blocks in partition 2 on SKT 2 \n"},
    // BBS 1 at 15: partition 2 is paired, nothing is skipped.
    {"NoSkipRun", {{0, 1, 1}, {2, 2, 2}, {10, 6, 8}}, 15, {11, 15, 17}, nullptr},
};

class MbbsShortage : public ::testing::TestWithParam<ShortCase> {};

TEST_P(MbbsShortage, ReportsTheDutWithThePartitionIndex) {
  const ShortCase& c = GetParam();
  SchemeHarness h;
  SetParts(h.Host(), c.parts);
  if (c.bbs1 != kNone) h.Host().SettingSet("ALG_MBBS: BBS 1 partition", c.bbs1);
  ASSERT_NE(h.Build(kMbbs), nullptr);
  BadBlocks bad;
  bad[2] = c.bad;
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), c.line ? c.failing : 0);
  const std::vector<std::string> lines = h.LogLines("Not enough blocks");
  if (c.line) {
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    if (c.failing == 0x4) {
      EXPECT_EQ(lines.size(), 1u);
    }
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MbbsShortage, ::testing::ValuesIn(kShort),
                         [](const ::testing::TestParamInfo<ShortCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(Mbbs, FailedFixedPartitionEndsItsRunOnThatDut) {
  h.Host().SettingSet("ALG_MBBS: BBS 0 partition", 1);
  h.Host().SettingSet("ALG_MBBS: BBS 1 partition", 2);
  BadBlockMgr* s = Build({{10, 2, 2}, {20, 4, 4}, {30, 4, 4}, {40, 8, 10}});
  BadBlocks bad;
  bad[0] = {10, 11};
  ASSERT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0x1);
  // Partition 1 stays unmapped on DUT 0; the pair and skip runs go on.
  EXPECT_EQ(Phys(s, 20, 0), kNone);
  EXPECT_EQ(Phys(s, 20, 1), 20u);
  EXPECT_EQ(Phys(s, 30, 0), 30u);
  EXPECT_EQ(Phys(s, 40, 0), 40u);
}

TEST_F(Mbbs, OddPairPartitionStaysInsideItself) {
  // Partition 1 is blocks 20-24; its last block is judged alone and block 25
  // (the skip partition's) is neither judged nor touched.
  BadBlockMgr* s = Build({{10, 2, 2}, {20, 5, 5}, {25, 3, 4}});
  BadBlocks bad;
  bad[3] = {25};
  ASSERT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Phys(s, 24, 3), 24u);
  EXPECT_EQ(Phys(s, 25, 3), 26u);
}

TEST_F(Mbbs, RunSettingsBeyondThePartitionsStayInside) {
  // A BBS value of 16 or more names no partition: all partitions are fixed.
  h.Host().SettingSet("ALG_MBBS: BBS 0 partition", 40);
  h.Host().SettingSet("ALG_MBBS: BBS 1 partition", 41);
  BadBlockMgr* s = Build({{10, 2, 2}, {20, 5, 5}});
  BadBlocks bad;
  bad[0] = {21};
  ASSERT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(Phys(s, 21, 0), kNone);
  EXPECT_EQ(Phys(s, 20, 0), 20u);
  EXPECT_EQ(Phys(s, 22, 0), 22u);
}

TEST_F(Mbbs, ProgramsOnlyTheImageRanges) {
  h.Host().SettingSet("ALG_MBBS: Partition 4 Start", 200);
  h.Host().SettingSet("ALG_MBBS: Partition 4 Length", 4);  // no Size: unused
  Build({{10, 2, 4}, {20, 4, 4}, {30, 5, 10}, {40, 3, 10}});
  struct {
    uint32_t block;
    bool on;
  } const kSel[] = {{0, false}, {9, false}, {10, true},  {11, true},   {12, false},
                    {20, true}, {23, true}, {24, false}, {34, true},   {35, false},
                    {40, true}, {42, true}, {43, false}, {200, false}, {4095, false}};
  for (const auto& e : kSel) EXPECT_EQ(h.Host().SectorSelected(1, e.block), e.on) << e.block;
  const std::vector<std::string>& looked = h.Host().SettingLookups();
  EXPECT_NE(std::find(looked.begin(), looked.end(), "ALG_MBBS: Partition 4 Size"), looked.end());
  EXPECT_EQ(std::find(looked.begin(), looked.end(), "ALG_MBBS: Partition 5 Length"), looked.end())
      << "Length looked up without a Start";
}

struct ErrCase {
  const char* name;
  std::vector<Part> parts;  // index kNone start = not set
  const char* message;
};
void PrintTo(const ErrCase& c, std::ostream* os) {
  *os << c.name;
}
const ErrCase kErrors[] = {
    {"LengthAboveSize", {{10, 5, 4}}, "Partition size too small for data."},
    {"StartsInsidePrevious", {{0, 1, 1}, {10, 5, 10}, {19, 1, 1}}, "Partition overlap."},
    {"BehindUnused", {{0, 1, 1}, {10, 5, 10}, {kNone, 0, 0}, {40, 1, 1}}, "Partition overlap."},
    // Nothing would be programmed, and the job would pass.
    {"NoPartition",
     {},
     "No partition is set: \"ALG_MBBS: Partition N Start\", \"Length\" and \"Size\" place the image; set "
     "them "
     "for at least one partition."},
};
class MbbsErrors : public ::testing::TestWithParam<ErrCase> {};

TEST_P(MbbsErrors, RaiseParameter) {
  const ErrCase& c = GetParam();
  SchemeHarness h;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    if (c.parts[i].start != kNone) SetPart(h.Host(), static_cast<int>(i), c.parts[i]);
  }
  try {
    h.Build(kMbbs);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BBMgr_MBBS_MPF");
    EXPECT_EQ(r.message, c.message);
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, MbbsErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(Mbbs, PartitionOneIsNotCheckedAgainstPartitionZero) {
  EXPECT_NE(Build({{10, 5, 10}, {12, 2, 2}}), nullptr);
}

TEST_F(Mbbs, SkipPartitionPastTheDeviceRefusedAtInitialize) {
  try {
    Build({{10, 2, 2}, {20, 2, 2}, {4090, 2, 10}});
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message,
              "Partition 2 (Start 4090, End 4099, Length 2) reaches past the device's last block 4095.");
  }
}

TEST_F(Mbbs, DestructorLine) {
  Build({{10, 2, 2}});
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  EXPECT_NE(plat::DebugPortText().find("BBMgr_MBBS_MPF: dtor\n"), std::string::npos);
  plat::DebugPortCapture(false);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

}  // namespace
