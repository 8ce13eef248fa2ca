// Every replacement-table scheme over the harness's bad-block patterns: the
// sockets a scheme lays out never map a logical block to a bad block, past
// the device or onto another logical block's block.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/schemes/replace/Common.h"

namespace {

using harness::Pattern;
using harness::SchemeHarness;

struct Scheme {
  uint32_t number;
  harness::Geometry geo;
};

harness::Geometry Geo(uint32_t badMax, uint32_t mainWords, uint32_t spareWords, unsigned char width,
                      uint32_t pages) {
  harness::Geometry g;
  g.devBlocks = g.imgBlocks = 2048;
  g.badMax = badMax;
  g.mainWords = mainWords;
  g.spareWords = spareWords;
  g.width = width;
  g.pagesPerBlk = pages;
  return g;
}

const Scheme kSchemes[] = {
    {148, Geo(20, 2048, 64, 8, 8)}, {174, Geo(40, 1024, 32, 16, 8)}, {11, Geo(40, 1024, 32, 16, 8)},
    {16, Geo(40, 1024, 32, 16, 8)}, {127, Geo(40, 2048, 64, 8, 64)}, {169, Geo(40, 2048, 64, 8, 64)},
    {275, Geo(63, 2048, 64, 8, 4)},
};

class ReplacementLayout : public ::testing::TestWithParam<std::tuple<int, Pattern>> {};

TEST_P(ReplacementLayout, KeepsTheLayoutInvariants) {
  const Scheme& sc = kSchemes[std::get<0>(GetParam())];
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SchemeHarness h(sc.geo);
    h.ContextSet(std::to_string(sc.number) + "/" + harness::PatternName(std::get<1>(GetParam())) + "/" +
                 std::to_string(seed));
    h.Host().SettingSet("Bad Block Table Size", 20);
    h.Host().SettingSet("Bit Mask Table Size", 256);
    h.Host().FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
    ASSERT_NE(h.Build(sc.number), nullptr);
    try {
      h.PowerUp(harness::MakePattern(std::get<1>(GetParam()), sc.geo, seed));
    } catch (const sim::HostRaise& r) {
      // The boot-area schemes stop a power-up whose reserve runs out.
      EXPECT_TRUE(sc.number == 127 || sc.number == 169) << h.Context() << ": " << r.what();
      EXPECT_EQ(r.message, "Too many bad blocks in Device") << h.Context();
      continue;
    }
    h.CheckLayout(h.FailedDuts());
  }
}

INSTANTIATE_TEST_SUITE_P(All, ReplacementLayout,
                         ::testing::Combine(::testing::Range(0, 7),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const auto& info) {
                           return std::to_string(kSchemes[std::get<0>(info.param)].number) + "_" +
                                  harness::PatternName(std::get<1>(info.param));
                         });

}  // namespace
