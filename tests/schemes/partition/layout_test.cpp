// Every partition scheme through the scheme harness, over every bad-block
// pattern: the DUTs each scheme fails, the physical block of every image
// block on the others (against the model), the host's selection, the layout
// invariants and the image pages handed out.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "tests/schemes/partition/PartitionModel.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Pattern;
using harness::SchemeHarness;
using partmodel::Part;

enum class Family { Qmp, Generic, Smp, SmpPaired, SmpBoot, SmpNoGaps };

struct SchemeRow {
  uint32_t number;
  const char* name;
  Family family;
};
void PrintTo(const SchemeRow& r, std::ostream* os) {
  *os << r.name;
}

const SchemeRow kSchemes[] = {
    {26, "QualcommMPF", Family::Qmp},
    {219, "QmpSpecialMark", Family::Qmp},
    {231, "QmpBrcm", Family::Qmp},
    {116, "GenericMPF", Family::Generic},
    {114, "XLoaderSkip", Family::Generic},
    {129, "NfcMpf", Family::Generic},
    {66, "SkipPartition", Family::Smp},
    {215, "SkipPartitionV21", Family::SmpPaired},
    {120, "SkipPartitionOmap", Family::SmpBoot},
    {149, "SkipPartitionNoOmap", Family::SmpNoGaps},
};

// Three partitions over the whole device, with a gap-free layout so the
// schemes that keep the host's selection outside the partitions lay out
// every selected block. The boot scheme's first partition is two blocks.
std::vector<Part> LayoutFor(Family f) {
  if (f == Family::SmpBoot) return {{0, 1, 1}, {2, 2999, 2900}, {3000, 4095, 1000}};
  return {{0, 99, 90}, {100, 2999, 2850}, {3000, 4095, 1000}};
}

constexpr uint32_t kPairStart = 200;
constexpr uint32_t kPairEnd = 999;

using Param = std::tuple<SchemeRow, Pattern>;
class PartitionLayouts : public ::testing::TestWithParam<Param> {};

TEST_P(PartitionLayouts, PlaceEveryImageBlockOnItsPartitionsGoodBlocks) {
  const SchemeRow& scheme = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  const uint32_t seed = 0x9A27000u + static_cast<uint32_t>(pattern) * 131u + scheme.number;
  SchemeHarness h;
  std::ostringstream ctx;
  ctx << "scheme " << scheme.number << " pattern " << harness::PatternName(pattern) << " seed 0x" << std::hex
      << seed;
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());

  const std::vector<Part> parts = LayoutFor(scheme.family);
  const uint32_t ppb = h.Geo().pagesPerBlk;
  const bool smp = scheme.family >= Family::Smp;
  if (smp) {
    partmodel::SetSmp(h.Host(), parts, ppb);
  } else {
    partmodel::SetQmp(h.Host(), parts);
  }
  const bool paired = scheme.family == Family::SmpPaired;
  if (paired) {
    h.Host().SettingSet("SWP: Special Range Start Block", kPairStart);
    h.Host().SettingSet("SWP: Special Range End Block", kPairEnd);
  }
  ASSERT_NE(h.Build(scheme.number), nullptr);
  BadBlockMgr* s = h.Scheme();
  EXPECT_EQ(s->NumBlocksProgGet(), h.Geo().devBlocks);
  EXPECT_EQ(s->NumBlocksReadGet(), h.Geo().devBlocks);

  // The boot scheme's first partition keeps a reserve of one block.
  std::vector<Part> model = parts;
  if (scheme.family == Family::SmpBoot) model[0].len = model[0].end - model[0].start;

  // Selected for programming: exactly the image blocks.
  for (uint32_t b = 0; b < h.Geo().devBlocks; ++b) {
    bool image = false;
    for (const Part& p : model) image = image || (b >= p.start && b < p.start + p.len);
    ASSERT_EQ(h.Host().SectorSelected(1, b), image) << "block " << b;
  }

  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  EXPECT_FALSE(h.PowerUp(bad));

  uint8_t failing = 0;
  std::vector<partmodel::DutLayout> expected;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], h.Geo().badMax);
    expected.push_back(
        partmodel::ExpectedLayout(model, listed, h.Geo().devBlocks, paired, kPairStart, kPairEnd));
    if (partmodel::BaseFails(bad[d], h.Geo().badMax) || expected.back().shortOfBlocks)
      failing |= static_cast<uint8_t>(1u << d);
    for (uint32_t j : expected.back().shortParts) {
      const std::string line = "Not enough blocks in partition " + std::to_string(j) +
                               (scheme.family <= Family::Qmp ? " on SKT " : " on DUT") +
                               std::to_string(4 - d) + " \n";
      EXPECT_TRUE(h.LogHas(line)) << line;
    }
  }
  EXPECT_EQ(h.FailedDuts(), failing);

  // Every image block sits where the model puts it, on every DUT: on a
  // failing DUT the blocks without a good block in their partition are
  // unmapped rather than pushed onto another partition.
  for (int d = 0; d < 4; ++d) {
    for (const Part& p : model) {
      for (uint32_t l = p.start; l < p.start + p.len; ++l) {
        uint32_t phys[4] = {0, 0, 0, 0};
        s->BlockNumTranslate(l, phys);
        ASSERT_EQ(phys[d], expected[d].map[l]) << "DUT " << d << " logical " << l;
      }
    }
  }
  h.CheckLayout(failing);
  const uint32_t first = scheme.family == Family::SmpBoot ? 2 : 0;
  h.CheckImagePages(first, 2, failing);

  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u) << "maps or mark table not returned";
}

INSTANTIATE_TEST_SUITE_P(Harness, PartitionLayouts,
                         ::testing::Combine(::testing::ValuesIn(kSchemes),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

}  // namespace
