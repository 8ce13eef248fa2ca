// The EFS schemes (9, 56, 43): the code area and the file-system area on
// their good blocks, the image gap, the padding checks and their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Pattern;
using harness::SchemeHarness;

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Efs {
  uint32_t devStart = 1023;
  uint32_t imgStart = 1023;
  uint32_t codeSize = 900;
};

void SetEfs(sim::SimHost& host, const Efs& e) {
  host.SettingSet("EFS: Device Start block", e.devStart);
  host.SettingSet("EFS: Image Start block", e.imgStart);
  host.SettingSet("EFS: Boot/Code Partition Size", e.codeSize);
}

// The plain reading of the layout: the n-th code block on the n-th good
// block from 0, the n-th file-system block on the n-th good block from the
// device start; with skipGap the gap's blocks follow the code area while
// they stay below the device start.
std::vector<uint32_t> Model(const Efs& e, const std::vector<uint32_t>& bad, uint32_t dev, uint32_t prog,
                            bool skipGap) {
  std::vector<uint32_t> map(dev, kNone);
  const std::set<uint32_t> b(bad.begin(), bad.end());
  uint32_t p = 0;
  uint32_t l = 0;
  for (; l < e.codeSize; ++l, ++p) {
    while (b.count(p)) ++p;
    map[l] = p;
  }
  for (; l < e.imgStart; ++l) {
    while (skipGap && b.count(p)) ++p;
    if (skipGap && p < e.devStart) map[l] = p++;
  }
  p = e.devStart;
  for (; l < prog; ++l, ++p) {
    while (b.count(p)) ++p;
    map[l] = p < dev ? p : kNone;
  }
  return map;
}

std::string PaddingLine(uint32_t padding, int skt) {
  return "There are too many bad blocks before the FS start on the device need:" + std::to_string(padding) +
         " blocks of padding on DUT" + std::to_string(skt) + " \n";
}

// ---- Every EFS scheme over every bad-block pattern ---------------------------

struct Row {
  uint32_t number;
  const char* name;
};
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}
const Row kSchemes[] = {{9, "Efs"}, {56, "Efs6280"}, {43, "SkipEfs"}};

using Param = std::tuple<Row, Pattern>;
class EfsLayouts : public ::testing::TestWithParam<Param> {};

TEST_P(EfsLayouts, PlaceCodeAndFileSystemOnGoodBlocks) {
  const Row& scheme = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  const uint32_t seed = 0xEF5000u + static_cast<uint32_t>(pattern) * 17u + scheme.number;
  SchemeHarness h;
  std::ostringstream ctx;
  ctx << "scheme " << scheme.number << " pattern " << harness::PatternName(pattern) << " seed 0x" << std::hex
      << seed;
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());

  ASSERT_NE(h.Build(scheme.number), nullptr);
  BadBlockMgr* s = h.Scheme();
  const uint32_t dev = h.Geo().devBlocks;
  const uint32_t prog = dev - h.Geo().badMax;
  EXPECT_EQ(s->NumBlocksProgGet(), prog);
  EXPECT_EQ(s->NumBlocksReadGet(), prog);
  EXPECT_EQ(s->HasSpecialBBmark(), 0);
  // No settings: the image gap 900..1022 is not programmed.
  for (uint32_t b : {0u, 899u, 1023u, 4000u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {900u, 1000u, 1022u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;

  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  EXPECT_FALSE(h.PowerUp(bad));

  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const bool baseFails = bad[d].size() > h.Geo().badMax || (!bad[d].empty() && bad[d].front() == 0);
    std::vector<uint32_t> listed = bad[d];
    if (listed.size() > h.Geo().badMax) listed.resize(h.Geo().badMax);
    uint32_t upTo = 0;
    bool startBad = false;
    for (uint32_t b : listed) {
      upTo += b <= 1023 ? 1 : 0;
      startBad = startBad || b == 1023;
    }
    const bool fsFails = (scheme.number == 9 && startBad) || upTo > 123;
    if (baseFails || fsFails) failing |= static_cast<uint8_t>(1u << d);
    if (baseFails || fsFails) continue;
    const std::vector<uint32_t> model = Model(Efs(), listed, dev, prog, scheme.number == 43);
    for (uint32_t l = 0; l < prog; ++l) {
      uint32_t phys[4] = {0, 0, 0, 0};
      s->BlockNumTranslate(l, phys);
      ASSERT_EQ(phys[d], model[l]) << "DUT " << d << " logical " << l;
    }
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  h.CheckImagePages(0, 2, failing);

  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u) << "maps not returned";
}

INSTANTIATE_TEST_SUITE_P(Harness, EfsLayouts,
                         ::testing::Combine(::testing::ValuesIn(kSchemes),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

// ---- Padding checks and their lines --------------------------------------------

struct CheckCase {
  const char* name;
  uint32_t scheme;
  Efs efs;
  std::vector<uint32_t> bad;  // on DUT 1 (socket 3)
  bool fails;
  const char* line;  // the one line for DUT 1, or null
};

// Settings with room to count: padding 20 - 10 = 10 blocks.
const Efs kSmall{20, 15, 10};
const std::vector<uint32_t> kTen{1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
const std::vector<uint32_t> kEleven{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};

const CheckCase kChecks[] = {
    {"ExactPadding9", 9, kSmall, kTen, false, nullptr},
    {"OneOver9", 9, kSmall, kEleven, true, "padding"},
    {"OneOver43", 43, kSmall, kEleven, true, "padding"},
    // The start block itself counts as one of the blocks up to the start.
    {"StartBadCounts43", 43, kSmall, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 20}, true, "padding"},
    {"StartBadAlone43", 43, kSmall, {20}, false, nullptr},
    // Scheme 9 refuses a bad start block on its own, and says only that.
    {"StartBad9",
     9,
     kSmall,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 20},
     true,
     "Device FS Start block is bad on DUT 3."},
    // Blocks behind the start do not count for the padding check...
    {"BehindStart9", 9, kSmall, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 30, 31}, false, nullptr},
    // ...but scheme 56 also checks all of them against the padding.
    {"AllCount56",
     56,
     kSmall,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 30},
     true,
     "Reserved block array too small, need:11 blocks on DUT3 \n"},
    {"StartBad56", 56, kSmall, {20}, false, nullptr},
};
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class EfsChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(EfsChecks, FailTheDutWithItsLine) {
  const CheckCase& c = GetParam();
  SchemeHarness h;
  SetEfs(h.Host(), c.efs);
  ASSERT_NE(h.Build(c.scheme), nullptr);
  BadBlocks bad;
  bad[1] = c.bad;
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), c.fails ? 0x2 : 0);
  std::vector<std::string> lines;
  for (const std::string& l : h.Host().EventLog()) {
    if (l.find("DUT") != std::string::npos) lines.push_back(l);
  }
  std::vector<std::string> want;
  if (c.line != nullptr) {
    const uint32_t padding = c.efs.devStart - c.efs.codeSize;
    want.push_back(std::string(c.line) == "padding" ? PaddingLine(padding, 3) : c.line);
  }
  EXPECT_EQ(lines, want);
}

INSTANTIATE_TEST_SUITE_P(Efs, EfsChecks, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<CheckCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(EfsChecks, StopAnswerEndsThePowerUpWithoutMaps) {
  SchemeHarness h;
  SetEfs(h.Host(), kSmall);
  ASSERT_NE(h.Build(9), nullptr);
  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  BadBlocks bad;
  bad[0] = kEleven;
  EXPECT_TRUE(h.PowerUp(bad));
  uint32_t phys[4] = {0, 0, 0, 0};
  h.Scheme()->BlockNumTranslate(0, phys);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], kNone) << "map built after a stop";
}

// ---- Maps with chosen settings ---------------------------------------------------

struct Pin {
  uint32_t logical;
  uint32_t physical;
};
struct MapCase {
  const char* name;
  uint32_t scheme;
  Efs efs;
  std::vector<uint32_t> bad;  // on DUT 0
  std::vector<Pin> pins;
  std::vector<uint32_t> eraseDeselected;
};
const MapCase kMaps[] = {
    {"CodeBadRun",
     9,
     Efs(),
     {3, 4},
     {{2, 2}, {3, 5}, {899, 901}, {900, kNone}, {1022, kNone}, {1023, 1023}},
     {}},
    {"FsBadRun", 9, Efs(), {1024, 1025}, {{1023, 1023}, {1024, 1026}, {2000, 2002}}, {}},
    // No gap: the file-system area follows the code area in the image.
    {"NoGap", 9, Efs{1000, 900, 900}, {}, {{899, 899}, {900, 1000}, {901, 1001}}, {}},
    // The gap stays unmapped in scheme 9...
    {"GapUnmapped9",
     9,
     Efs{1000, 1000, 900},
     {10, 20, 30, 40, 50},
     {{899, 904}, {900, kNone}, {999, kNone}, {1000, 1000}},
     {}},
    // ...and runs on over the padding in scheme 43 until the device start.
    {"GapOnPadding43",
     43,
     Efs{1000, 1000, 900},
     {10, 20, 30, 40, 50},
     {{899, 904}, {900, 905}, {994, 999}, {995, kNone}, {999, kNone}, {1000, 1000}},
     {995, 996, 997, 998, 999}},
    // A run of bad blocks over the device start: the file-system area
    // starts behind the run.
    {"RunOverStart43",
     43,
     Efs{1000, 1000, 900},
     {998, 999, 1000, 1001},
     {{997, 997}, {998, kNone}, {1000, 1002}},
     {998, 999}},
};
void PrintTo(const MapCase& c, std::ostream* os) {
  *os << c.name;
}

class EfsMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(EfsMaps, PlaceBlocks) {
  const MapCase& c = GetParam();
  SchemeHarness h;
  SetEfs(h.Host(), c.efs);
  ASSERT_NE(h.Build(c.scheme), nullptr);
  BadBlocks bad;
  bad[0] = c.bad;
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0);
  for (const Pin& pin : c.pins) {
    uint32_t phys[4] = {0, 0, 0, 0};
    h.Scheme()->BlockNumTranslate(pin.logical, phys);
    EXPECT_EQ(phys[0], pin.physical) << "logical " << pin.logical;
  }
  for (uint32_t b = 0; b < h.Geo().devBlocks; ++b) {
    const bool deselected =
        std::find(c.eraseDeselected.begin(), c.eraseDeselected.end(), b) != c.eraseDeselected.end();
    ASSERT_EQ(h.Host().SectorSelected(0, b), !deselected) << "erase selection of block " << b;
  }
  h.CheckLayout();
}

INSTANTIATE_TEST_SUITE_P(Efs, EfsMaps, ::testing::ValuesIn(kMaps),
                         [](const ::testing::TestParamInfo<MapCase>& i) {
                           return std::string(i.param.name);
                         });

// The file-system area of these settings ends at the device's end: image
// blocks placed past it even without bad blocks are not programmed, and a
// bad block that pushes one past the end fails the DUT with the block
// unmapped, on scheme 9 and its copy alike.
TEST(EfsMaps, NothingLandsPastTheDeviceEnd) {
  for (uint32_t scheme : {9u, 43u}) {
    SCOPED_TRACE(scheme);
    SchemeHarness h;
    SetEfs(h.Host(), Efs{4000, 3900, 900});
    ASSERT_NE(h.Build(scheme), nullptr);
    for (uint32_t b = 3900; b < 4016; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 3996) << b;
    BadBlocks bad;
    bad[0] = {4000};
    EXPECT_FALSE(h.PowerUp(bad));
    EXPECT_EQ(h.FailedDuts(), 0x1);
    EXPECT_EQ(h.LogLines("Not enough blocks"),
              std::vector<std::string>{"Not enough blocks in the FS area on DUT4 \n"});
    uint32_t phys[4] = {0, 0, 0, 0};
    h.Scheme()->BlockNumTranslate(3995, phys);
    EXPECT_EQ(phys[0], kNone);
    EXPECT_EQ(phys[1], 4095u);
    h.Scheme()->BlockNumTranslate(3900, phys);
    EXPECT_EQ(phys[0], 4001u);
    h.CheckLayout(0x1);
  }
}

TEST(EfsSettings, ImageStartBeyondDeviceStartIsRefused) {
  for (uint32_t scheme : {9u, 56u, 43u}) {
    SchemeHarness h;
    SetEfs(h.Host(), Efs{1000, 1001, 900});
    try {
      h.Build(scheme);
      ADD_FAILURE() << "no raise for " << scheme;
    } catch (const sim::HostRaise& r) {
      EXPECT_EQ(r.code, 553u);
      EXPECT_EQ(r.message, "Device FS start is less than the Image FS start.");
      EXPECT_EQ(r.file, scheme == 43 ? "BBMgr_QualcommSkipEFS" : "BBMgr_QualcommEFS");
    }
  }
}

TEST(EfsSettings, DestructorsPrintTheirLines) {
  const struct {
    uint32_t scheme;
    const char* text;
  } rows[] = {{9, "BBMgr_QualcommEFS: dtor\n"},
              {56, "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n"},
              {43, "BBMgr_QualcommSkipEFS: dtor\n"}};
  for (const auto& r : rows) {
    SchemeHarness h;
    ASSERT_NE(h.Build(r.scheme), nullptr);
    plat::DebugPortCapture(true);
    plat::DebugPortClear();
    h.Destroy();
    EXPECT_NE(plat::DebugPortText().find(r.text), std::string::npos) << plat::DebugPortText();
    plat::DebugPortCapture(false);
  }
}

}  // namespace
