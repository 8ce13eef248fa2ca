// The generic schemes None, Skip Bad Blocks, the Qualcomm base and the two
// registration records that build Skip, through the scheme harness: every
// scheme over every bad-block pattern, then the translation's own cases.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;

// The number selects the scheme in Build and also feeds the pattern seed; the name becomes part of
// the test name.
struct SchemeRow {
  uint32_t number;
  const char* name;
  bool skips;  // lays the image out on good blocks and fails unusable sockets
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of dumping the
// struct's bytes.
void PrintTo(const SchemeRow& c, std::ostream* os) {
  *os << c.name;
}

const SchemeRow kSchemes[] = {
    {0, "None", false},
    {1, "SkipBadBlocks", true},
    {6, "Qualcomm", true},
    {181, "SkipAtmelLargepage", true},
    {278, "SkipWith3ByteECC", true},
};

using Param = std::tuple<SchemeRow, Pattern>;

class GenericSchemes : public ::testing::TestWithParam<Param> {};

// The base's end-of-scan rule: the line each skipping scheme writes for a
// DUT it cannot use, or empty.
std::string ExpectedFailure(const std::vector<uint32_t>& bad, uint32_t max, int dut) {
  // Sockets count down as DUTs count up: DUT 0 is Skt4 and DUT 3 is Skt1.
  const int skt = 4 - dut;
  // The limit is tested before block 0, so a socket that breaks both rules is expected to log this
  // line alone. With a limit of 80, a list of 81 gives "need:82", one more than the blocks found.
  if (bad.size() > max) {
    return "To many bad blocks on Skt" + std::to_string(skt) + ", need:" + std::to_string(bad.size() + 1) +
           " blocks";
  }
  // Looking at the front entry alone is enough only because the list is in ascending order.
  if (!bad.empty() && bad.front() == 0) return "Block 0 is bad on Skt" + std::to_string(skt);
  return "";
}

TEST_P(GenericSchemes, KeepTheLayoutInvariants) {
  const SchemeRow& scheme = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  // The seed depends on nothing but the two parameters, so a failing combination gets the same bad
  // blocks on a rerun. The context below prints it in hex.
  const uint32_t seed = 0x5EED0000u + static_cast<uint32_t>(pattern) * 97u + scheme.number;
  SchemeHarness h;
  std::ostringstream ctx;
  ctx << "scheme " << scheme.number << " pattern " << harness::PatternName(pattern) << " seed 0x" << std::hex
      << seed;
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());

  BadBlockMgr* s = h.Build(scheme.number);
  ASSERT_NE(s, nullptr);
  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  // False is expected even when sockets fail: a bad socket is reported and dropped, while the run
  // goes on with the others.
  EXPECT_FALSE(h.PowerUp(bad));

  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    // None expects no line on any DUT, so its failing mask stays 0 and the report count below must
    // be 0 too.
    const std::string line = scheme.skips ? ExpectedFailure(bad[d], h.Geo().badMax, d) : "";
    if (line.empty()) continue;
    failing |= static_cast<uint8_t>(1u << d);
    EXPECT_TRUE(h.LogHas(line)) << line;
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  // One report per failed socket, hence the count of set bits in the mask.
  EXPECT_EQ(h.Host().FailReports().size(), static_cast<size_t>(__builtin_popcount(failing)));

  if (scheme.skips) {
    // The count gives up the whole allowance of bad blocks, however many were really found: 4096
    // blocks with a limit of 80 leave 4016 on every DUT.
    EXPECT_EQ(s->NumBlocksProgGet(), h.Geo().devBlocks - h.Geo().badMax);
    EXPECT_EQ(s->NumBlocksReadGet(), s->NumBlocksProgGet());
    h.CheckLayout(failing);
    // The layout keeps the image's block order on every DUT.
    for (int d = 0; d < 4; ++d) {
      // A failed socket is promised no layout, so its map is not examined.
      if (failing & (1u << d)) continue;
      const std::vector<uint32_t> map = h.Map(d);
      for (size_t l = 1; l < map.size(); ++l) {
        // Strictly rising order also rules out two logical blocks sharing one physical block. The
        // loop stops at the first break, as one shift could otherwise flood the log with thousands
        // of failures.
        if (map[l] <= map[l - 1]) {
          ADD_FAILURE() << "DUT " << d << " logical " << l << " does not follow " << l - 1;
          break;
        }
      }
    }
  } else {
    // None reserves nothing for bad blocks, so it counts the full device and must map every block
    // to itself.
    EXPECT_EQ(s->NumBlocksProgGet(), h.Geo().devBlocks);
    for (int d = 0; d < 4; ++d) {
      const std::vector<uint32_t> map = h.Map(d);
      for (size_t l = 0; l < map.size(); ++l) {
        if (map[l] != l) {
          ADD_FAILURE() << "None moved logical " << l << " to " << map[l] << " on DUT " << d;
          break;
        }
      }
    }
  }
  h.CheckImagePages(0, h.Geo().imageBlocks, failing);

  h.Destroy();
  // The scheme's arena memory is released by Destroy, so the counter is meaningful only after that
  // call.
  EXPECT_EQ(pPSCurPtrNum, 0);
}

INSTANTIATE_TEST_SUITE_P(Harness, GenericSchemes,
                         ::testing::Combine(::testing::ValuesIn(kSchemes),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // names must be unique within the suite.
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

// ---- The skip translation ------------------------------------------------------------

struct TranslateCase {
  // The bad list is given in ascending order and is put on DUT 1 only. Listed blocks below start
  // are not counted as skipped.
  const char* name;
  std::vector<uint32_t> bad;
  uint32_t start;
  std::vector<std::pair<uint32_t, uint32_t>> map;  // logical -> physical
};
void PrintTo(const TranslateCase& c, std::ostream* os) {
  *os << c.name;
}

class SkipTranslation : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(SkipTranslation, CountsListedBlocksToAFixpoint) {
  const TranslateCase& c = GetParam();
  SchemeHarness h;
  // The cast is unchecked, so scheme number 1 must go on building a BBMgr_Skip for the calls below
  // to be valid.
  auto* s = static_cast<BBMgr_Skip*>(h.Build(1));
  BadBlocks bad;
  bad[1] = c.bad;
  // Block0Bad fails its socket here under the base's rule, yet the translation must still answer
  // for that DUT, so the result of the call is not tested.
  h.PowerUp(bad);
  for (const auto& m : c.map) {
    uint32_t phys[4] = {};
    s->BlockNumTranslate(m.first, phys, c.start);
    EXPECT_EQ(phys[1], m.second) << "logical " << m.first;
    EXPECT_EQ(phys[0], m.first) << "another DUT's list moved DUT 0";
    // The base's service gives the same answer.
    uint32_t service[4] = {};
    s->BlockNumTranslate_Skip(m.first, service, c.start);
    EXPECT_EQ(service[1], m.second);
  }
}

// Each skipped block can push the target onto further bad ones, so counting repeats until nothing
// changes. In FromZero, logical 5 passes blocks 2 and 3 and lands on 7, which is bad too, giving
// 8. In FromStart3, logical 3 ignores bad block 2, passes 3 and gives 4.
INSTANTIATE_TEST_SUITE_P(
    Schemes, SkipTranslation,
    ::testing::Values(
        TranslateCase{"FromZero", {2, 3, 7}, 0, {{0, 0}, {1, 1}, {2, 4}, {3, 5}, {4, 6}, {5, 8}}},
        TranslateCase{"FromStart3", {2, 3, 7}, 3, {{2, 2}, {3, 4}, {6, 8}}},
        // a run of bad blocks reached only after skipping earlier ones
        TranslateCase{"ChainedRuns", {1, 3, 4, 5}, 0, {{0, 0}, {1, 2}, {2, 6}}},
        TranslateCase{"Block0Bad", {0}, 0, {{0, 1}, {4094, 4095}}}),
    [](const ::testing::TestParamInfo<TranslateCase>& i) { return std::string(i.param.name); });

TEST(Schemes, SkipAtTheLimitReachesTheLastBlockAndNoFurther) {
  SchemeHarness h;
  // Only DUT 0 is active, so DUT 3's list shows that translation also covers inactive DUTs.
  h.ActiveMaskSet(0b0001);
  BadBlockMgr* s = h.Build(1);
  BadBlocks bad;
  // Exactly 80 blocks, 1000 to 1079, is at the limit and not over it. The last logical block is
  // then 4096 - 80 - 1 = 4015, and 4015 + 80 = 4095 is the device's last block.
  for (uint32_t b = 1000; b < 1080; ++b) bad[3].push_back(b);  // 80, on inactive DUT 3
  EXPECT_FALSE(h.PowerUp(bad));
  uint32_t phys[4] = {};
  s->BlockNumTranslate(4015, phys);
  EXPECT_EQ(phys[3], 4095u);
  // Beyond the scheme's own count the translation runs off the device and
  // raises, whether the DUT is active or not.
  try {
    s->BlockNumTranslate(4016, phys);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 40u);
    EXPECT_EQ(r.file, "BBMgr_Skip");
    // 4016 + 80 = 4096, one past the end. The message names Skt1, which is DUT 3.
    EXPECT_EQ(r.message, "Logical block 4016 goes to block 4096 on Skt1, beyond the device's 4096 blocks");
  }
  // The array held 4015 for DUT 0 after the first call, so 4016 shows that the results are written
  // before the raise.
  EXPECT_EQ(phys[0], 4016u);
  EXPECT_GE(phys[3], 4096u);
}

TEST(Schemes, NoneIgnoresAnyNumberOfBadBlocks) {
  SchemeHarness h;
  h.Build(0);
  BadBlocks bad;
  // Blocks 0, 3, 6 up to 297: over the limit and with block 0 bad, either of which would fail a
  // socket under a skipping scheme.
  for (uint32_t b = 0; b < 100; ++b) bad[0].push_back(b * 3);
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.Host().FailReports().empty());
  // All 100 blocks are counted as found, but the list itself holds 81, one above the limit of 80.
  EXPECT_EQ(h.Scheme()->m_bad_blk_cnt[0], 81u) << "None does not cut the list back";
  EXPECT_EQ(h.LogLines("Skt4 bad blocks= <100> found(only 81 listed) 0, 3,").size(), 1u);
}

TEST(Schemes, ImageShorterThanTheDevice) {
  Geometry g;
  // The image space is now the smaller bound, so both schemes report 100 and not 4096 or 4016.
  g.imgBlocks = 100;
  SchemeHarness h(g);
  BadBlockMgr* none = h.Build(0);
  EXPECT_EQ(none->NumBlocksProgGet(), 100u);
  EXPECT_EQ(none->NumBlocksReadGet(), 100u);
  h.Destroy();
  BadBlockMgr* skip = h.Build(1);
  EXPECT_EQ(skip->NumBlocksProgGet(), 100u);
}

// The value matters only when present is set, and the offset only when no raise is expected.
struct MarkOffsetCase {
  const char* name;
  bool present;
  uint32_t value;
  uint32_t mainWords;
  uint32_t offset;  // expected GetBadBlockMarkOffset
  bool raises;
};
void PrintTo(const MarkOffsetCase& c, std::ostream* os) {
  *os << c.name;
}

class NoneMarkOffset : public ::testing::TestWithParam<MarkOffsetCase> {};

TEST_P(NoneMarkOffset, SettingOneMovesTheMarkOnLargePages) {
  const MarkOffsetCase& c = GetParam();
  Geometry g;
  g.mainWords = c.mainWords;
  g.imageBlocks = 1;
  SchemeHarness h(g);
  // The setting has to be in place before Build, because the scheme reads it in its constructor.
  if (c.present) h.Host().SettingSet("Bad Block Marker Offset", c.value);
  try {
    h.Build(0);
    // Reaching this line means that nothing was raised, so a case that expects a raise fails here.
    EXPECT_FALSE(c.raises);
    EXPECT_EQ(h.MarkOffset(), c.offset);
  } catch (const sim::HostRaise& r) {
    EXPECT_TRUE(c.raises) << r.what();
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BBMgr_None");
    // The message calls the setting by a different name from the key it is stored under; the test
    // matches both as they are.
    EXPECT_EQ(r.message, "Invalid setting for \"BB Marker Offset\"");
    // The raise in the constructor gave the arena block back.
    EXPECT_EQ(pPSCurPtrNum, 0);
  }
}

// A value of 1 moves the mark to 48 on 2048-word pages and is refused on 1024-word pages. A value
// of 2 behaves as if the setting were absent.
INSTANTIATE_TEST_SUITE_P(Schemes, NoneMarkOffset,
                         ::testing::Values(MarkOffsetCase{"Absent", false, 0, 1024, 0, false},
                                           MarkOffsetCase{"OneOn2048Words", true, 1, 2048, 48, false},
                                           MarkOffsetCase{"OneOn1024Words", true, 1, 1024, 0, true},
                                           MarkOffsetCase{"TwoIgnored", true, 2, 1024, 0, false}),
                         [](const ::testing::TestParamInfo<MarkOffsetCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
