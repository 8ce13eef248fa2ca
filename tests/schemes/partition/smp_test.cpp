// The SMP template (66) and its copies (120 boot copies, 149 without gap
// deselection, 215 paired range): settings in pages, selection, the paired
// map, the boot block, the errors and the mark table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "schemes/partition/BBMgr_Skip_Partition.h"
#include "schemes/partition/BBMgr_Skip_Partition_V21.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/partition/PartitionModel.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::SchemeHarness;
using partmodel::kNone;
using partmodel::Part;
using partmodel::RaiseOf;

// One entry per DUT, DUT 0 first. The array goes in as zeros, so a kNone in the result was written
// by the scheme.
std::vector<uint32_t> Translate(BadBlockMgr* s, uint32_t logical) {
  uint32_t phys[4] = {0, 0, 0, 0};
  s->BlockNumTranslate(logical, phys);
  return {phys[0], phys[1], phys[2], phys[3]};
}

// Start 0, End 64 x ppb - 1 and Length 60.5 x ppb: 61 image blocks and a
// reserve of 3, which is deselected.
TEST(SkipPartition, LengthRoundsUpToWholeBlocks) {
  SchemeHarness h;
  const uint32_t ppb = h.Geo().pagesPerBlk;
  partmodel::SetSmp(h.Host(), {{0, 63, 0}, {64, 4095, 4000}}, ppb, {60 * ppb + ppb / 2, 4000 * ppb});
  ASSERT_NE(h.Build(66), nullptr);
  auto* s = static_cast<BBMgr_SkipMPF*>(h.Scheme());
  EXPECT_EQ(s->m_part_len[0], 61u);
  EXPECT_EQ(s->m_part_reserve[0], 3u);
  for (uint32_t b = 0; b < 70; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 61 || b >= 64) << b;
  // However many blocks are deselected, the build commits the selection one time.
  EXPECT_EQ(h.Host().SectorCommits(), 1);
}

// Bad blocks 3 and 4 on DUT 1 in a partition from block 0: logical 0 to 2
// stay, 3 goes to 5 and every later block two higher.
TEST(SkipPartition, SkipsARunOfBadBlocks) {
  SchemeHarness h;
  // Length 90 in 100 blocks leaves a reserve of 10, enough for the two bad blocks: the last image
  // block, 89, lands on 91.
  partmodel::SetSmp(h.Host(), {{0, 99, 90}}, h.Geo().pagesPerBlk);
  ASSERT_NE(h.Build(66), nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, {3, 4}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  const std::vector<uint32_t> map = h.Map(1);
  EXPECT_EQ(std::vector<uint32_t>(map.begin(), map.begin() + 6), (std::vector<uint32_t>{0, 1, 2, 5, 6, 7}));
  EXPECT_EQ(map[89], 91u);
  EXPECT_EQ(Translate(h.Scheme(), 3)[0], 3u);
}

// "SMP Partition Number" 0: every block is deselected and nothing mapped.
TEST(SkipPartition, NoPartitionDeselectsTheDevice) {
  for (uint32_t scheme : {66u, 215u}) {
    SCOPED_TRACE(scheme);
    SchemeHarness h;
    partmodel::SetSmp(h.Host(), {}, h.Geo().pagesPerBlk);
    ASSERT_NE(h.Build(scheme), nullptr);
    EXPECT_FALSE(h.PowerUp({}));
    for (uint32_t b = 0; b < h.Geo().devBlocks; ++b) ASSERT_FALSE(h.Host().SectorSelected(1, b)) << b;
    EXPECT_EQ(Translate(h.Scheme(), 0), std::vector<uint32_t>(4, kNone));
  }
}

// Scheme 66 deselects a gap between partitions; 149 and 120 keep the host's
// selection there, and the block is written nowhere.
TEST(SkipPartition, GapBetweenPartitions) {
  // Lengths 8 and 4084 fill their partitions, so blocks 0, 1, 10 and 11 are the ones that belong
  // to no partition.
  const std::vector<Part> parts = {{2, 9, 8}, {12, 4095, 4084}};
  for (uint32_t scheme : {66u, 149u, 120u}) {
    SCOPED_TRACE(scheme);
    SchemeHarness h;
    partmodel::SetSmp(h.Host(), parts, h.Geo().pagesPerBlk);
    ASSERT_NE(h.Build(scheme), nullptr);
    h.PowerUp({});
    const bool keeps = scheme != 66;
    EXPECT_EQ(h.Host().SectorSelected(1, 10), keeps);
    EXPECT_EQ(h.Host().SectorSelected(1, 0), keeps);
    EXPECT_EQ(Translate(h.Scheme(), 10), std::vector<uint32_t>(4, kNone));
    ImagePageInfo info = h.Slice(0, 4);
    // Starts as PER_DUT, so the COMMON found afterwards was set by the call. The data pointer
    // stays null, as block 0 has no page to write.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    unsigned char* data[4] = {};
    h.Scheme()->PageDataGet(0, 3, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(data[0], nullptr);
  }
}

// The count check against each partition's reserve, named by the 0-based
// index and the socket; the map goes on for the other partitions.
TEST(SkipPartition, ShortPartitionFailsOnlyItsDut) {
  SchemeHarness h;
  partmodel::SetSmp(h.Host(), {{0, 9, 9}, {10, 19, 9}, {20, 29, 8}}, h.Geo().pagesPerBlk);
  ASSERT_NE(h.Build(66), nullptr);
  // DUT 0: three bad in partition 2 (reserve 2); DUT 3: exactly two.
  EXPECT_FALSE(h.PowerUp({{{21, 22, 23}, {}, {}, {20, 29}}}));
  EXPECT_EQ(h.FailedDuts(), 0x1);
  EXPECT_EQ(h.LogLines("Not enough"),
            std::vector<std::string>{"Not enough blocks in partition 2 on DUT4 \n"});
  EXPECT_EQ(Translate(h.Scheme(), 27)[0], kNone);  // would be block 30, in no partition
  // DUT 3 skips bad block 20, so 27 goes to 28. Its second bad block, 29, lies behind the last
  // image block and moves nothing.
  EXPECT_EQ(Translate(h.Scheme(), 27)[3], 28u);
  EXPECT_EQ(Translate(h.Scheme(), 5)[0], 5u);
}

// ---- Paired range (215) ---------------------------------------------------------

struct PairCase {
  const char* name;
  std::vector<Part> parts;
  std::vector<uint32_t> bad;  // DUT 0
  uint8_t failing;
  std::vector<std::pair<uint32_t, uint32_t>> pins;  // logical -> physical on DUT 0
};

// The rows set no range, so the default 509 to 3708 applies. With 510 bad, the pair 509/510 is
// passed over and logical 509 goes to 511. Behind the range blocks are skipped singly: with 3800
// bad too, 3797 goes to 3799 and 3798 to 3801. In PairsNeedMoreThanTheCount the pair 599/600 is
// lost, so logical 3707 would need 3709, past the partition's end at 3708.
const PairCase kPairCases[] = {
    {"BadSecondOfPair", {{0, 3999, 3900}}, {510}, 0, {{508, 508}, {509, 511}, {510, 512}, {3708, 3710}}},
    {"WholePairBad", {{0, 3999, 3900}}, {509, 510}, 0, {{508, 508}, {509, 511}, {510, 512}}},
    {"LaterBadStillSkipped", {{0, 3999, 3900}}, {510, 3800}, 0, {{3709, 3711}, {3797, 3799}, {3798, 3801}}},
    // Pairs follow p: one bad block before the range shifts every pair.
    {"PairsFollowThePosition",
     {{0, 3999, 3900}},
     {100, 511},
     0,
     {{508, 509}, {509, 512}, {510, 513}, {511, 514}}},
    // A range over two partitions: no pairing at all.
    {"RangeSpansTwoPartitions", {{0, 1999, 1900}, {2000, 4095, 2000}}, {510}, 0, {{509, 509}, {510, 511}}},
    // The count passes (one bad block, reserve one) but the pair skip takes
    // two blocks: the last image block has no place and the DUT is reported.
    {"PairsNeedMoreThanTheCount", {{509, 3708, 3199}}, {600}, 0x1, {{3706, 3708}, {3707, kNone}}},
};

class PairedRange : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairedRange, MapsPairsOntoAdjacentGoodBlocks) {
  // In PairsFollowThePosition bad block 100 has already moved logical 509 to position 510. The
  // pair 510/511 there holds bad block 511, so 509 and 510 go to 512 and 513.
  const PairCase& c = GetParam();
  SchemeHarness h;
  partmodel::SetSmp(h.Host(), c.parts, h.Geo().pagesPerBlk);
  ASSERT_NE(h.Build(215), nullptr);
  EXPECT_FALSE(h.PowerUp({{c.bad, {}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), c.failing);
  for (auto& pin : c.pins) EXPECT_EQ(Translate(h.Scheme(), pin.first)[0], pin.second) << pin.first;
  EXPECT_EQ(Translate(h.Scheme(), 509)[1], 509u) << "a DUT without bad blocks keeps the identity";
  h.CheckLayout(c.failing);
}

INSTANTIATE_TEST_SUITE_P(Cases, PairedRange, ::testing::ValuesIn(kPairCases),
                         [](const ::testing::TestParamInfo<PairCase>& i) { return i.param.name; });

TEST(PairedRange, SettingsAndOddRange) {
  SchemeHarness h;
  partmodel::SetSmp(h.Host(), {{0, 99, 90}}, h.Geo().pagesPerBlk);
  // 10 to 20 with both ends counted is 11 blocks, which do not divide into pairs, so the build
  // raises.
  h.Host().SettingSet("SWP: Special Range Start Block", 10);
  h.Host().SettingSet("SWP: Special Range End Block", 20);
  const sim::HostRaise r = RaiseOf([&] { h.Build(215); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.file, "BBMgr_Skip_Partition_V21");
  EXPECT_EQ(r.message, "The special Range must have even number of blocks!");

  // A fresh harness without the range settings shows the defaults: 509 to 3708, which is 3200
  // blocks and so an even number.
  SchemeHarness h2;
  partmodel::SetSmp(h2.Host(), {{0, 99, 90}}, h2.Geo().pagesPerBlk);
  ASSERT_NE(h2.Build(215), nullptr);
  auto* s = static_cast<BBMgr_SkipMPF_V21*>(h2.Scheme());
  EXPECT_EQ(s->m_special_start, 509u);
  EXPECT_EQ(s->m_special_end, 3708u);
}

// ---- Boot copies (120) --------------------------------------------------------------

class BootCopies : public ::testing::TestWithParam<std::vector<uint32_t>> {};

// Partition 1 = blocks 0 to 7: every good block of it but the reserve holds
// the first image block, page by page; its end block is deselected.
TEST_P(BootCopies, FillPartitionOneWithTheFirstImageBlock) {
  const std::vector<uint32_t> bad = GetParam();
  Geometry g;
  // Image block 0 feeds the copies and image block 8 is the first of partition 2, so the checks
  // below need nine.
  g.imageBlocks = 9;
  SchemeHarness h(g);
  const uint32_t ppb = h.Geo().pagesPerBlk;
  // The length is 1, yet partition 1 takes seven copies: its eight blocks less one in reserve.
  // Hence the loop over logical 0 to 6 below.
  partmodel::SetSmp(h.Host(), {{0, 7, 1}, {8, 4095, 4000}}, ppb);
  ASSERT_NE(h.Build(120), nullptr);
  for (uint32_t b = 0; b < 8; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 7) << b;
  EXPECT_FALSE(h.PowerUp({{bad, {}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);

  // The expected places in order. With block 2 bad the list is 0, 1, 3, 4, 5, 6, 7, so logical 6
  // falls on the reserve block 7. Without a bad block the list has eight entries and the last is
  // not looked at.
  std::vector<uint32_t> good;
  for (uint32_t b = 0; b < 8; ++b) {
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) good.push_back(b);
  }
  // The slice starts at image block 8, so the pages of image block 0 have to reach the DUTs from
  // elsewhere than this buffer.
  ImagePageInfo info = h.Slice(8, 1);
  const uint8_t* block0 = h.Host().Image().data();
  const uint32_t pageBytes = h.Geo().PageBytes();
  for (uint32_t l = 0; l < 7; ++l) {
    EXPECT_EQ(Translate(h.Scheme(), l)[0], good[l]) << l;
    for (uint32_t pg : {0u, 1u, ppb - 1}) {
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
      unsigned char* data[4] = {};
      h.Scheme()->PageDataGet(l, pg, mode, data, info);
      ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
      for (int d = 0; d < 4; ++d) {
        ASSERT_NE(data[d], nullptr);
        EXPECT_EQ(memcmp(data[d], block0 + pg * pageBytes, pageBytes), 0) << "block " << l << " page " << pg;
      }
    }
  }
  // Partition 2 takes its own image blocks.
  h.CheckImagePages(8, 1);
}

INSTANTIATE_TEST_SUITE_P(BadBlocks, BootCopies,
                         ::testing::Values(std::vector<uint32_t>{}, std::vector<uint32_t>{2}),
                         [](const ::testing::TestParamInfo<std::vector<uint32_t>>& i) {
                           // GoogleTest wants unique names within a suite: a further non-empty bad
                           // list would also be called Block2Bad, so it needs a name of its own
                           // here.
                           return i.param.empty() ? std::string("NoBadBlock") : std::string("Block2Bad");
                         });

TEST(BootCopies, TwoBadBlocksFailTheDut) {
  SchemeHarness h;
  partmodel::SetSmp(h.Host(), {{0, 7, 1}, {8, 4095, 4000}}, h.Geo().pagesPerBlk);
  ASSERT_NE(h.Build(120), nullptr);
  // Seven copies in eight blocks leave room for one bad block, and 3 and 5 are two. Mask 0x4 is
  // DUT 2. The log counts partitions from 0, so partition 1 of the settings appears as partition
  // 0.
  h.PowerUp({{{}, {}, {3, 5}, {}}});
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Not enough blocks in partition 0 on DUT2 \n"));
}

TEST(BootCopies, NeedAWholeBlockOfWorkSpace) {
  SchemeHarness h;
  partmodel::SetSmp(h.Host(), {{0, 7, 1}}, h.Geo().pagesPerBlk);
  // One byte less than a block is already refused, and at build time, before a power-up.
  h.Host().WorkSpaceSizeSet(h.Geo().BlockBytes() - 1);
  const sim::HostRaise r = RaiseOf([&] { h.Build(120); });
  EXPECT_EQ(r.code, 545u);
}

// ---- Settings and errors ------------------------------------------------------------

struct SmpErrorCase {
  const char* name;
  uint32_t scheme;
  std::vector<Part> parts;
  const char* removed;
  uint32_t count;  // "SMP Partition Number" when non-zero
  // True expects a successful build and the raise from PowerUp; false expects it from Build.
  bool atPowerUp;
  uint32_t code;
  const char* file;
  const char* message;
};

// The file column differs per scheme, so a copy reporting under another scheme's name is caught.
// Block 4095 is the device's last: End 4097 brings the "exceeds device size" sentence in front,
// while End 4096, equal to the block count, brings the "reaches past" text alone. 17 is the first
// count above the 16 slots. Partition numbers in these messages start at 1, unlike those in the
// power-up log lines.
const SmpErrorCase kSmpErrors[] = {
    {"MissingNumber",
     66,
     {},
     "SMP Partition Number",
     0,
     false,
     553,
     "BBMgr_Skip_Partition",
     "Missing parameter: SMP Partition Number"},
    {"MissingEnd",
     149,
     {{0, 9, 9}, {10, 19, 9}},
     "SMP Partition 2 End",
     0,
     false,
     553,
     "BBMgr_Skip_Partition_NO_OMAP_boot",
     "Missing parameter: SMP Partition 2 End"},
    {"EndBeyondDevice",
     66,
     {{0, 4097, 9}},
     nullptr,
     0,
     false,
     553,
     "BBMgr_Skip_Partition",
     "Partition End Address exceeds device size. Partition 1 (Start 0, End 4097, Length 9) reaches past the "
     "device's last block 4095."},
    {"EndAtDeviceCount",
     215,
     {{0, 4095, 9}, {4096, 4096, 0}},
     nullptr,
     0,
     false,
     553,
     "BBMgr_Skip_Partition_V21",
     "Partition 2 (Start 4096, End 4096, Length 0) reaches past the device's last block 4095."},
    {"MorePartitionsThanSlots",
     120,
     {{0, 9, 9}},
     nullptr,
     17,
     false,
     553,
     "BBMgr_Skip_Partition_OMAP_boot",
     "SMP Partition Number 17 exceeds the 16 partitions supported."},
};

class SmpErrors : public ::testing::TestWithParam<SmpErrorCase> {};

TEST_P(SmpErrors, Raise) {
  const SmpErrorCase& c = GetParam();
  SchemeHarness h;
  partmodel::SetSmp(h.Host(), c.parts, h.Geo().pagesPerBlk);
  // The count and the removal must follow SetSmp, which writes the settings they change; done
  // earlier, they would be undone.
  if (c.count != 0) h.Host().SettingSet("SMP Partition Number", c.count);
  if (c.removed != nullptr) h.Host().SettingRemove(c.removed);
  sim::HostRaise r(0, 0, "", nullptr);
  if (c.atPowerUp) {
    ASSERT_NE(h.Build(c.scheme), nullptr);
    r = RaiseOf([&] { h.PowerUp({}); });
  } else {
    r = RaiseOf([&] { h.Build(c.scheme); });
  }
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(r.file, c.file);
  EXPECT_EQ(r.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(Settings, SmpErrors, ::testing::ValuesIn(kSmpErrors),
                         [](const ::testing::TestParamInfo<SmpErrorCase>& i) { return i.param.name; });

// ---- Mark table --------------------------------------------------------------------

struct SmpMarkCase {
  const char* name;
  uint32_t scheme;
  // Counted in words: 256 at width 16 and 512 at width 8 are both 512-byte pages, 1024 at width 16
  // is a 2048-byte page.
  uint32_t mainWords;
  unsigned char width;
  std::vector<std::pair<const char*, uint32_t>> settings;
  std::vector<std::pair<size_t, unsigned short>> set;  // non-zero entries before entry 63
};

// In these rows the 512-byte pages have entries at 0 and 5 and the 2048-byte pages at 0. The
// marker offset adds one more when "Special BB Mark Valid" is set, so offset 2 on a small page
// gives 0, 2 and 5. The entries of a row share one value, which varies with the settings:
// Large16BitNoMark has 1 where Large16BitMasks1 has 3.
const SmpMarkCase kSmpMarks[] = {
    {"Small16BitMasks2",
     66,
     256,
     16,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}},
     {{0, 5}, {2, 5}, {5, 5}}},
    {"Large16BitMasks1",
     215,
     1024,
     16,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 1}},
     {{0, 3}, {7, 3}}},
    {"Large16BitNoMark", 66, 1024, 16, {{"Bad Block Mark Masks", 1}}, {{0, 1}}},
    {"Small8Bit",
     66,
     512,
     8,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}},
     {{0, 3}, {5, 3}, {9, 3}}},
    // The end code's entry is never overwritten.
    {"OffsetOnEndCode",
     66,
     1024,
     16,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
     {{0, 1}}},
};

class SmpMarkTables : public ::testing::TestWithParam<SmpMarkCase> {};

TEST_P(SmpMarkTables, HoldTheirGoldenEntries) {
  const SmpMarkCase& c = GetParam();
  Geometry g;
  g.devBlocks = 256;
  g.imgBlocks = 256;
  g.badMax = 10;
  g.mainWords = c.mainWords;
  // Gives 16 spare bytes on the 512-byte pages and 64 on the 2048-byte ones.
  g.spareWords = c.mainWords / 32;
  g.width = c.width;
  g.imageBlocks = 1;
  SchemeHarness h(g);
  partmodel::SetSmp(h.Host(), {{0, 255, 250}}, g.pagesPerBlk);
  for (auto& s : c.settings) h.Host().SettingSet(s.first, s.second);
  ASSERT_NE(h.Build(c.scheme), nullptr);
  // Expected to be 1 even for Large16BitNoMark, which does not enable the special mark: the table
  // is there in either case.
  EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), 1);
  const unsigned short* t = h.Scheme()->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  // Comparing all 64 entries catches a stray mark as well as a missing one. Entry 63 is filled in
  // last, so no row can displace the end code.
  std::vector<unsigned short> want(64, 0);
  for (auto& e : c.set) want[e.first] = e.second;
  want[63] = 15;
  EXPECT_EQ(std::vector<unsigned short>(t, t + 64), want);
}

INSTANTIATE_TEST_SUITE_P(Golden, SmpMarkTables, ::testing::ValuesIn(kSmpMarks),
                         [](const ::testing::TestParamInfo<SmpMarkCase>& i) { return i.param.name; });

TEST(SkipPartitionCopies, BootAndNoGapSchemesHaveNoMarkTable) {
  // Schemes 66 and 215 report 1 and hand out a table. For these two the flag and the pointer are
  // checked together, so that they agree on there being none.
  for (uint32_t scheme : {120u, 149u}) {
    SchemeHarness h;
    partmodel::SetSmp(h.Host(), {{0, 99, 90}}, h.Geo().pagesPerBlk);
    ASSERT_NE(h.Build(scheme), nullptr);
    EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), 0) << scheme;
    EXPECT_EQ(h.Scheme()->GetSpecialBBmark(), nullptr) << scheme;
  }
}

}  // namespace
