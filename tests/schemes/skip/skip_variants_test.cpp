// Skip schemes with their own rules: special mark tables, required-good
// areas, zones, a private area, a fixed block 0 and a block-0-only
// selection. Every scheme runs through the scheme harness over every
// bad-block pattern against a model of which sockets it must fail; then
// each scheme's own rules, tables and setting errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "schemes/skip/BBMgr_1000_Logical_Block_Skip.h"
#include "schemes/skip/BBMgr_1000_Logical_Block_Skip_2.h"
#include "schemes/skip/BBMgr_Skip_BBMark.h"
#include "schemes/skip/BBMgr_Skip_with_Check_image_ECC.h"
#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;

// 8-bit large-page device: 2048 + 64 bytes per page.
Geometry LargePage8() {
  Geometry g;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  return g;
}

Geometry LargePage16() {
  Geometry g;
  g.mainWords = 1024;
  g.spareWords = 64;
  g.width = 16;
  return g;
}

enum class Kind {
  Skip,         // the base's end-of-scan rule only
  GoodArea,     // bad blocks in [areaStart, areaStart + areaSize) fail at report time
  Zone1,        // base rule, then more than 22 bad blocks in a 1024-block zone
  Zone2,        // base rule, then more than 24 in a zone
  EmpMgmt,      // base rule, then blocks 0 and 1 reported again (value 0)
  FixedBlock0,  // base rule without the block-0 test; logical 0 stays on block 0
};

struct Setting {
  const char* name;
  uint32_t value;
};

struct Row {
  uint32_t number;
  const char* name;
  Kind kind;
  uint32_t blocks;  // NumBlocksProgGet on the 4096-block device, limit 80
  const char* dtor;
  std::vector<Setting> settings;
  uint32_t areaStart = 0, areaSize = 0;
  bool onlyBlock0 = false;  // only block 0 is selected for programming
};
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

const Row kRows[] = {
    {60, "SkipBBMark", Kind::Skip, 4016, "BBMgr_Skip_BBMark: dtor\n", {{"Bad Block Marker Offset", 0}}},
    {23, "ThalesNav", Kind::Skip, 4016, "BBMgr_Thales_Nav_Skip: dtor\n", {}},
    {150, "MagellanNav", Kind::Skip, 4016, "BBMgr_Magellan_Nav_Skip: dtor\n", {}},
    {192, "MonahansEcc", Kind::Skip, 4016, "BBMgr_Skip_Monahans_ECC: dtor\n", {}},
    {251, "Bch24Ec", Kind::Skip, 4016, "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\n", {}},
    {88, "Inventec", Kind::GoodArea, 4016, "BBMgr_Skip_Inventec: dtor\n", {}, 0, 10},
    {94,
     "RequiredGood",
     Kind::GoodArea,
     4016,
     "BBMgr_Skip_RGB: dtor\n",
     {{"Required good block area: Start block", 2000}, {"Required good block area: Number of blocks", 300}},
     2000,
     300},
    {107, "PrivateArea", Kind::Skip, 3000, "BBMgr_Skip_PRA: dtor\n", {{"Blocks of Private Area", 3000}}},
    {146, "EmpSdkr2a", Kind::EmpMgmt, 4016, "BBMgr_EMP_SDKR2A:\tdtor\n", {}},
    {21, "Zone1000", Kind::Zone1, 4001, "BBMgr_1000_Logical_Block_Skip: dtor\n", {}},
    {54, "Zone1000v2", Kind::Zone2, 4000, "BBMgr_2_1000_LogBlock_Skip: dtor\n", {}},
    {209, "Block0Only", Kind::Skip, 4096, "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\n", {}, 0, 0, true},
    {254,
     "CheckImageEcc",
     Kind::FixedBlock0,
     4016,
     "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\n",
     {}},
};

// What the model expects of one DUT.
struct Expect {
  std::vector<std::string> lines;  // event-log lines
  bool failed = false;             // reported READ, address 0, value 1
  bool outOfLayout = false;        // no layout check on this DUT
};

Expect Model(const Row& r, const std::vector<uint32_t>& reported, uint32_t max, int dut) {
  Expect e;
  const int skt = 4 - dut;
  std::vector<uint32_t> bad;
  for (uint32_t b : reported) {
    if (r.kind == Kind::GoodArea && b >= r.areaStart && b < r.areaStart + r.areaSize) {
      e.outOfLayout = true;  // reported at once with value 0, not listed
      continue;
    }
    bad.push_back(b);
  }
  if (bad.size() > max) {
    e.lines.push_back("To many bad blocks on Skt" + std::to_string(skt) +
                      ", need:" + std::to_string(max + 2) + " blocks");
    e.failed = true;
    bad.resize(max);
  } else if (!bad.empty() && bad.front() == 0 && r.kind != Kind::FixedBlock0) {
    e.lines.push_back("Block 0 is bad on Skt" + std::to_string(skt));
    e.failed = true;
  }
  if (r.kind == Kind::Zone1 || r.kind == Kind::Zone2) {
    const uint32_t limit = r.kind == Kind::Zone1 ? 22 : 24;
    for (uint32_t z = 0; z < 4; ++z) {
      const auto n = std::count_if(bad.begin(), bad.end(), [&](uint32_t b) { return b / 1024 == z; });
      if (n > limit) {
        e.lines.push_back("Too many bad blocks in DUT" + std::to_string(dut + 1) + " (Zone " +
                          std::to_string(z) + ": " + std::to_string(n) + " blks)");
        e.failed = true;
        break;
      }
    }
  }
  if (r.kind == Kind::FixedBlock0 && !bad.empty() && bad.front() == 0) e.outOfLayout = true;
  e.outOfLayout = e.outOfLayout || e.failed;
  return e;
}

using Param = std::tuple<Row, Pattern>;
class SkipVariants : public ::testing::TestWithParam<Param> {};

TEST_P(SkipVariants, FailTheSocketsTheirRulesRefuseAndLayTheRestOut) {
  const Row& row = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  const uint32_t seed = 0x5B00u + static_cast<uint32_t>(pattern) * 131u + row.number;
  SchemeHarness h(LargePage8());
  std::ostringstream ctx;
  ctx << row.name << " pattern " << harness::PatternName(pattern) << " seed 0x" << std::hex << seed;
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());
  for (const Setting& s : row.settings) h.Host().SettingSet(s.name, s.value);
  // The host leaves the last block selected; with only block 0 programmed
  // that block is out of the job here.
  if (row.onlyBlock0) h.Host().SectorSelect(1, h.Geo().devBlocks - 1, false);

  BadBlockMgr* s = h.Build(row.number);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->NumBlocksProgGet(), row.blocks);
  EXPECT_EQ(s->NumBlocksReadGet(), row.blocks);

  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  EXPECT_FALSE(h.PowerUp(bad));

  uint8_t failed = 0, skip = 0;
  for (int d = 0; d < 4; ++d) {
    const Expect e = Model(row, bad[d], h.Geo().badMax, d);
    for (const std::string& line : e.lines) EXPECT_TRUE(h.LogHas(line)) << line;
    if (e.failed) failed |= static_cast<uint8_t>(1u << d);
    if (e.outOfLayout) skip |= static_cast<uint8_t>(1u << d);
  }
  EXPECT_EQ(h.FailedDuts(), failed);
  // The programmer switches failed sockets off.
  h.ActiveMaskSet(static_cast<uint8_t>(0xF & ~failed));
  h.CheckLayout(skip);
  h.CheckImagePages(0, h.Geo().imageBlocks, skip);

  plat::DebugPortClear();
  h.Destroy();
  EXPECT_NE(plat::DebugPortText().find(std::string(row.dtor) + "BadBlockMgr: dtor\n"), std::string::npos)
      << plat::DebugPortText();
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u) << "host memory kept after the scheme is gone";
}

INSTANTIATE_TEST_SUITE_P(Harness, SkipVariants,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

// ---- Special bad-block mark tables ---------------------------------------------------

struct TableCase {
  const char* name;
  uint32_t number;
  Geometry geo;
  std::vector<Setting> settings;
  uint32_t entries;
  std::vector<std::pair<uint32_t, uint16_t>> codes;  // every non-zero entry
  int has;                                           // HasSpecialBBmark
};
void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(MarkTables, HoldExactlyTheirCodes) {
  const TableCase& c = GetParam();
  SchemeHarness h(c.geo);
  for (const Setting& s : c.settings) h.Host().SettingSet(s.name, s.value);
  BadBlockMgr* s = h.Build(c.number);
  EXPECT_EQ(s->HasSpecialBBmark(), c.has);
  const unsigned short* t = s->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  std::vector<uint16_t> want(c.entries, 0);
  for (const auto& e : c.codes) want[e.first] = e.second;
  EXPECT_EQ(std::vector<uint16_t>(t, t + c.entries), want);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MarkTables,
    ::testing::Values(
        TableCase{"BBMark8BitOffset0",
                  60,
                  LargePage8(),
                  {{"Bad Block Marker Offset", 0}},
                  32,
                  {{0, 3}, {5, 3}, {31, 15}},
                  1},
        TableCase{"BBMark8BitOffset7MaskIgnored",
                  60,
                  LargePage8(),
                  {{"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 2}},
                  32,
                  {{0, 3}, {5, 3}, {7, 3}, {31, 15}},
                  1},
        TableCase{"BBMark16BitWholeWord",
                  60,
                  LargePage16(),
                  {{"Bad Block Marker Offset", 9}},
                  32,
                  {{0, 1}, {5, 1}, {9, 1}, {31, 15}},
                  1},
        TableCase{"BBMark16BitLowByte",
                  60,
                  LargePage16(),
                  {{"Bad Block Marker Offset", 6}, {"Bad Block Mark Masks", 1}},
                  32,
                  {{0, 3}, {5, 3}, {6, 3}, {31, 15}},
                  1},
        // a position among words 1 to 4 is cleared again
        TableCase{"BBMark16BitFirstByteOffset2",
                  60,
                  LargePage16(),
                  {{"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}},
                  32,
                  {{0, 5}, {5, 5}, {31, 15}},
                  1},
        TableCase{"BBMark16BitUnknownMask",
                  60,
                  LargePage16(),
                  {{"Bad Block Marker Offset", 6}, {"Bad Block Mark Masks", 3}},
                  32,
                  {{31, 15}},
                  1},
        // a position past the table has no entry
        TableCase{"BBMarkOffsetPastTable",
                  60,
                  LargePage8(),
                  {{"Bad Block Marker Offset", 40}},
                  32,
                  {{0, 3}, {5, 3}, {31, 15}},
                  1},
        TableCase{"Magellan8Bit", 150, LargePage8(), {}, 64, {{5, 3}, {63, 15}}, 1},
        TableCase{"Inventec8Bit", 88, LargePage8(), {}, 64, {{5, 4}, {21, 4}, {37, 4}, {53, 4}, {63, 15}}, 0},
        TableCase{"Inventec16Bit", 88, LargePage16(), {}, 64, {{0, 1}, {63, 15}}, 0},
        TableCase{
            "Rgb8Bit",
            94,
            LargePage8(),
            {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 0}},
            64,
            {{5, 3}, {63, 15}},
            0},
        TableCase{
            "Rgb16Bit",
            94,
            LargePage16(),
            {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 0}},
            64,
            {{0, 1}, {63, 15}},
            0},
        TableCase{"Emp8Bit", 146, LargePage8(), {}, 7, {{0, 3}, {1, 3}, {5, 3}, {6, 15}}, 1},
        TableCase{"Emp16Bit", 146, LargePage16(), {}, 7, {{0, 3}, {1, 3}, {5, 3}, {6, 15}}, 1}),
    [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

TEST(MarkTables, AreKeptAcrossInitialisationsEvenWhenSettingsChange) {
  SchemeHarness h(LargePage8());
  h.Host().SettingSet("Bad Block Marker Offset", 7);
  BadBlockMgr* s = h.Build(60);
  const unsigned short* t = s->GetSpecialBBmark();
  h.Host().SettingSet("Bad Block Marker Offset", 9);
  s->Initialize();
  EXPECT_EQ(s->GetSpecialBBmark(), t);
  EXPECT_EQ(t[7], 3);
  EXPECT_EQ(t[9], 0);
}

TEST(MarkTables, NoHostMemoryLeavesTheTableNull) {
  SchemeHarness h(LargePage8());
  h.Host().SettingSet("Bad Block Marker Offset", 0);
  h.Host().MemFailNth(1);
  BadBlockMgr* s = h.Build(60);
  EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

// ---- Setting and device errors --------------------------------------------------------

struct ErrorCase {
  const char* name;
  uint32_t number;
  Geometry geo;
  std::vector<Setting> settings;
  uint32_t code;
  const char* file;
  const char* message;
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

Geometry Small16() {
  Geometry g;  // the harness's 1024 + 32 words
  return g;
}
Geometry Blocks(uint32_t n) {
  Geometry g = LargePage8();
  g.devBlocks = n;
  g.imgBlocks = n;
  g.badMax = 20;
  return g;
}

class SettingErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SettingErrors, RaiseWithTheSchemesOwnText) {
  const ErrorCase& c = GetParam();
  SchemeHarness h(c.geo);
  for (const Setting& s : c.settings) h.Host().SettingSet(s.name, s.value);
  try {
    h.Build(c.number);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.file, c.file);
    EXPECT_EQ(r.message, c.message);
  }
}

const char kArea[] = "Required good block area: Start block";
const char kAreaSize[] = "Required good block area: Number of blocks";

INSTANTIATE_TEST_SUITE_P(
    Schemes, SettingErrors,
    ::testing::Values(ErrorCase{"BBMarkOffsetMissing",
                                60,
                                LargePage8(),
                                {},
                                553,
                                "BBMgr_Skip_BBMark",
                                "Missing parameter: Bad Block Marker Offset"},
                      ErrorCase{"MagellanOn16Bit",
                                150,
                                LargePage16(),
                                {},
                                553,
                                "BBMgr_Magellan_Nav_Skip",
                                "device data width specified niether 16 nor 8!?"},
                      ErrorCase{"InventecSmallSpare",
                                88,
                                Small16(),
                                {},
                                553,
                                "BBMgr_Skip_Inventec",
                                "Only Large page devices supportted by this BBM now"},
                      ErrorCase{"RgbSmallSpare",
                                94,
                                Small16(),
                                {},
                                553,
                                "BBMgr_Skip_RGB",
                                "Only Large page devices supportted by this BBM now"},
                      ErrorCase{"RgbStartMissing",
                                94,
                                LargePage8(),
                                {{kAreaSize, 4}},
                                553,
                                "BBMgr_Skip_RGB",
                                "Missed Special Feature 'Required good block area: Start block'"},
                      ErrorCase{"RgbSizeMissing",
                                94,
                                LargePage8(),
                                {{kArea, 4}},
                                553,
                                "BBMgr_Skip_RGB",
                                "Missed Special Feature 'Required good block area: Number of blocks'"},
                      ErrorCase{"PraSmallSpare",
                                107,
                                Small16(),
                                {{"Blocks of Private Area", 10}},
                                553,
                                "BBMgr_Skip_PrivateArea",
                                "Only Large page devices supportted by this BBM now"},
                      ErrorCase{"PraMissing",
                                107,
                                LargePage8(),
                                {},
                                553,
                                "BBMgr_Skip_PrivateArea",
                                "Missed Special Feature 'Blocks of Private Area'"},
                      ErrorCase{"PraOneTooMany",
                                107,
                                LargePage8(),
                                {{"Blocks of Private Area", 4017}},
                                553,
                                "BBMgr_Skip_PrivateArea",
                                "the value of 'Blocks of Private Area' is over range!"},
                      ErrorCase{"Zone1SmallDevice",
                                21,
                                Blocks(1023),
                                {},
                                553,
                                "BBMgr_1000_Logical_Block_Skip",
                                "Device does not contain the correct number of blocks for this method"},
                      ErrorCase{"Zone2SmallDevice",
                                54,
                                Blocks(1023),
                                {},
                                553,
                                "BBMgr_1000_Logical_Block_Skip_2",
                                "Device does not contain the correct number of blocks for this method"},
                      ErrorCase{"Zone1MarkOffsetOnSmallPage",
                                21,
                                LargePage16(),
                                {{"Bad Block Marker Offset", 1}},
                                553,
                                "BBMgr_1000_Logical_Block_Skip",
                                "Invalid setting for \"BB Marker Offset\""}),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST(PrivateArea, TakesTheWholeRoomLeftByTheLimit) {
  SchemeHarness h(LargePage8());
  h.Host().SettingSet("Blocks of Private Area", 4016);
  EXPECT_EQ(h.Build(107)->NumBlocksProgGet(), 4016u);
  EXPECT_NE(plat::DebugPortText().find("Blocks of Private Area=#4016\n"), std::string::npos);
}

// ---- Zones ---------------------------------------------------------------------------

struct ZoneCase {
  const char* name;
  uint32_t number;
  std::vector<uint32_t> bad;
  std::vector<std::pair<uint32_t, uint32_t>> map;  // logical -> physical on DUT 1
};
void PrintTo(const ZoneCase& c, std::ostream* os) {
  *os << c.name;
}

class Zones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(Zones, KeepEveryZoneOnItsOwnBlocks) {
  const ZoneCase& c = GetParam();
  SchemeHarness h(LargePage8());
  BadBlockMgr* s = h.Build(c.number);
  BadBlocks bad;
  bad[1] = c.bad;
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0);
  for (const auto& m : c.map) {
    uint32_t phys[4] = {};
    s->BlockNumTranslate(m.first, phys);
    EXPECT_EQ(phys[1], m.second) << "logical " << m.first;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, Zones,
    ::testing::Values(
        ZoneCase{"V1NoBad", 21, {}, {{0, 0}, {1000, 1000}, {1001, 1024}, {2001, 2048}, {4000, 4071}}},
        ZoneCase{"V2NoBad", 54, {}, {{999, 999}, {1000, 1024}, {3999, 4071}}},
        // a bad block in zone 0 does not move zone 1
        ZoneCase{"V1BadInZone1", 21, {5, 1030, 1031}, {{4, 4}, {5, 6}, {1001, 1024}, {1007, 1032}}},
        ZoneCase{
            "V2BadZoneStart", 54, {1024, 2047}, {{1000, 1025}, {1998, 2023}, {1999, 2024}, {2000, 2048}}}),
    [](const ::testing::TestParamInfo<ZoneCase>& i) { return std::string(i.param.name); });

// The zone limit counts the zone's first block and stops at 22 (version 1)
// or 24 (version 2); a DUT's later zones are not looked at once one fails.
TEST(Zones, LimitPerZone) {
  struct Case {
    uint32_t number;
    uint32_t count;
    bool fails;
  } cases[] = {{21, 22, false}, {21, 23, true}, {54, 24, false}, {54, 25, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("scheme " + std::to_string(c.number) + " count " + std::to_string(c.count));
    SchemeHarness h(LargePage8());
    BadBlockMgr* s = h.Build(c.number);
    BadBlocks bad;
    for (uint32_t i = 0; i < c.count; ++i) bad[0].push_back(2048 + i);  // zone 2 from its first block
    for (uint32_t i = 0; i < 30; ++i) bad[0].push_back(3072 + i);       // zone 3, never examined
    if (!c.fails) bad[0].resize(c.count);
    EXPECT_FALSE(h.PowerUp(bad));
    EXPECT_EQ(h.FailedDuts(), c.fails ? 0b0001 : 0);
    if (c.fails) {
      EXPECT_EQ(
          h.LogLines("Too many bad blocks in DUT1 (Zone 2: " + std::to_string(c.count) + " blks)").size(),
          1u);
      EXPECT_TRUE(h.LogLines("Too many bad blocks in DUT1 (Zone 3").empty());
    } else {
      // The zone's last logical block still fits inside the zone.
      uint32_t phys[4] = {};
      s->BlockNumTranslate(c.number == 21 ? 3000 : 2999, phys);
      EXPECT_EQ(phys[0], 3047u + c.count);
    }
  }
}

TEST(Zones, MarkOffsetOnA2048WordPage) {
  Geometry g = LargePage8();  // 2048 bus words of main area
  SchemeHarness h(g);
  h.Host().SettingSet("Bad Block Marker Offset", 1);
  h.Build(21);
  EXPECT_EQ(h.MarkOffset(), 53u);
  SchemeHarness other(g);
  other.Host().SettingSet("Bad Block Marker Offset", 2);
  other.Build(21);
  EXPECT_EQ(other.MarkOffset(), 0u);
}

// ---- Required-good areas ------------------------------------------------------------------

TEST(RequiredGoodArea, BadBlockInsideFailsAtOnceAndIsNotListed) {
  SchemeHarness h(LargePage8());
  BadBlockMgr* s = h.Build(88);
  BadBlocks bad;
  bad[0] = {9, 10, 700};
  bad[3] = {10};
  EXPECT_FALSE(h.PowerUp(bad));
  const auto& reports = h.Host().FailReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].dutMask, 0b0001);
  EXPECT_EQ(reports[0].address, 9u * 4096 + 2048);
  EXPECT_EQ(reports[0].expected, 0u);
  EXPECT_EQ(s->m_bad_blk_cnt[0], 2u);
  EXPECT_EQ(s->m_bad_blk_found[0], 3u);
  EXPECT_EQ(s->m_bad_blk_cnt[3], 1u);
  EXPECT_NE(
      plat::DebugPortText().find("BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the "
                                 "block#0~#9 is not allowed\n"),
      std::string::npos);
}

TEST(RequiredGoodArea, HostStopAnswerStopsPowerUp) {
  SchemeHarness h(LargePage8());
  h.Host().SettingSet(kArea, 100);
  h.Host().SettingSet(kAreaSize, 4);
  BadBlockMgr* s = h.Build(94);
  EXPECT_NE(plat::DebugPortText().find("RequiredGood Block start=#100, Number of Required good block=#4\n"),
            std::string::npos);
  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  s->NewDevicesNotify();
  EXPECT_EQ(s->ReportBadBlock(0b0100, 99), 0);
  EXPECT_EQ(s->ReportBadBlock(0b0100, 104), 0);
  EXPECT_NE(s->ReportBadBlock(0b0110, 103), 0);
  EXPECT_EQ(h.Host().FailReports().size(), 2u);
}

TEST(RequiredGoodArea, EmptyAreaNeverReports) {
  SchemeHarness h(LargePage8());
  h.Host().SettingSet(kArea, 100);
  h.Host().SettingSet(kAreaSize, 0);
  h.Build(94);
  BadBlocks bad;
  bad[0] = {99, 100, 101};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.Host().FailReports().empty());
}

// ---- Management blocks, block 0 rules, selection ------------------------------------

TEST(EmpManagementBlocks, Block0And1BadReportTheSocketThreeTimes) {
  SchemeHarness h(LargePage8());
  h.Build(146);
  BadBlocks bad;
  bad[1] = {0, 1, 50};
  bad[2] = {1};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.LogHas("Block 0 is bad on Skt3"));
  EXPECT_TRUE(h.LogHas("\tMBBS block of DUT2\tis bad\n"));
  EXPECT_TRUE(h.LogHas("\tIFBS block of DUT2\tis bad\n"));
  EXPECT_TRUE(h.LogHas("\tIFBS block of DUT3\tis bad\n"));
  std::vector<std::pair<uint8_t, uint32_t>> got;
  for (const auto& r : h.Host().FailReports()) got.push_back({r.dutMask, r.expected});
  const std::vector<std::pair<uint8_t, uint32_t>> want = {{0b0010, 1}, {0b0010, 0}, {0b0010, 0}, {0b0100, 0}};
  EXPECT_EQ(got, want);
}

TEST(CheckImageEcc, Block0StaysAndDoesNotFailTheSocket) {
  SchemeHarness h(LargePage8());
  auto* s = static_cast<BBMgr_Skip_with_Check_image_ECC*>(h.Build(254));
  EXPECT_TRUE(s->NeedBBMStyleErase());
  BadBlocks bad;
  bad[0] = {0, 5};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.Host().FailReports().empty());
  uint32_t phys[4] = {};
  s->BlockNumTranslate(0, phys);
  EXPECT_EQ(phys[0], 0u);
  s->BlockNumTranslate(1, phys);
  EXPECT_EQ(phys[0], 2u);
  EXPECT_EQ(phys[1], 1u);
  s->BlockNumTranslate(5, phys, 3);  // block 0 lies below start
  EXPECT_EQ(phys[0], 6u);
}

TEST(CheckImageEcc, RequiredGoodAreaStillApplies) {
  SchemeHarness h(LargePage8());
  h.Host().SettingSet(kArea, 0);
  h.Host().SettingSet(kAreaSize, 8);
  h.Build(254);
  BadBlocks bad;
  bad[0] = {0};     // block 0 is exempt
  bad[1] = {0, 7};  // block 7 is not
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0b0010);
  EXPECT_TRUE(h.LogHas("Bad block in Required good block area on Skt3"));
}

TEST(Block0Only, SelectsBlock0AndDeselectsAllButTheLastBlock) {
  SchemeHarness h(LargePage8());
  h.Host().SectorSelect(1, 0, false);
  h.Host().SectorSelect(1, 4095, false);
  const int commits = h.Host().SectorCommits();
  h.Build(209);
  EXPECT_NE(plat::DebugPortText().find("BBMgr_Block0OnlyType: construct\n"), std::string::npos);
  EXPECT_NE(plat::DebugPortText().find("*******StdNand was built at "), std::string::npos);
  EXPECT_TRUE(h.Host().SectorSelected(1, 0));
  for (uint32_t b : {1u, 2u, 2000u, 4094u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  EXPECT_FALSE(h.Host().SectorSelected(1, 4095)) << "the last block keeps the host's selection";
  EXPECT_EQ(h.Host().SectorCommits(), commits + 1);

  SchemeHarness other(LargePage8());
  other.Build(209);
  EXPECT_TRUE(other.Host().SectorSelected(1, 4095));
}

// Schemes that differ from Skip Bad Blocks only in name give its blocks.
TEST(PlainSkips, TranslateAsSkipBadBlocks) {
  BadBlocks bad;
  bad[0] = {2, 3, 7};
  bad[2] = {1, 4000, 4001};
  std::vector<std::vector<uint32_t>> maps;
  for (uint32_t number : {1u, 23u, 192u, 251u, 60u, 150u}) {
    SchemeHarness h(LargePage8());
    h.Host().SettingSet("Bad Block Marker Offset", 0);
    BadBlockMgr* s = h.Build(number);
    h.PowerUp(bad);
    std::vector<uint32_t> map;
    for (uint32_t l : {0u, 2u, 5u, 3998u, 4015u}) {
      uint32_t phys[4] = {};
      s->BlockNumTranslate(l, phys);
      map.insert(map.end(), phys, phys + 4);
    }
    maps.push_back(map);
    // Past the device the translation raises with the scheme's own file.
    BBMgr_Skip_BBMark* mark = number == 60 ? static_cast<BBMgr_Skip_BBMark*>(s) : nullptr;
    if (mark != nullptr) {
      uint32_t phys[4] = {};
      try {
        mark->BlockNumTranslate(4094, phys, 0);
        FAIL() << "no raise";
      } catch (const sim::HostRaise& r) {
        EXPECT_EQ(r.code, 40u);
        EXPECT_EQ(r.file, "BBMgr_Skip_BBMark");
      }
    }
  }
  for (size_t i = 1; i < maps.size(); ++i) EXPECT_EQ(maps[i], maps[0]) << "scheme row " << i;
}

}  // namespace
