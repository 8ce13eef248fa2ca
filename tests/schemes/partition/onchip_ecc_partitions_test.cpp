// QMP partitions for a device with on-chip ECC: scheme 257 with its own
// checks, identity outside the partitions and event-log reports, and scheme
// 259, the template with the ECC off below partition 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_MPF_IECC.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/partition/PartitionModel.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;
using partmodel::kNone;
using partmodel::Part;

constexpr uint32_t kIecc = 257;
constexpr uint32_t kMixed = 259;

// End is inclusive and the third value counts image blocks, so the partitions keep 10, 30 and 96
// spare blocks: 120 to 2999, for one, is 2880 blocks less 2850. Blocks 100 to 119 belong to no
// partition, and the layout test checks what each scheme answers there.
const std::vector<Part> kParts = {{0, 99, 90}, {120, 2999, 2850}, {3000, 4095, 1000}};

// One translate call fills the entries of all four DUTs, so callers index the result by DUT.
std::vector<uint32_t> Phys(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

// Tests against Start plus Length, not End, because the spare blocks at a partition's tail are not
// image blocks. In kParts block 89 is inside and blocks 90 to 99 are not.
bool InImage(const std::vector<Part>& parts, uint32_t b) {
  for (const Part& p : parts) {
    if (b >= p.start && b < p.start + p.len) return true;
  }
  return false;
}

// ---- Both schemes over every bad-block pattern ----------------------------------

struct Row {
  uint32_t number;
  const char* name;
  const char* shortFmt;  // the shortage line up to the socket number
};
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}
const Row kSchemes[] = {{kIecc, "IECC", " on DUT"}, {kMixed, "MixedECC", " on SKT "}};

using Param = std::tuple<Row, Pattern>;
class OnChipEccLayout : public ::testing::TestWithParam<Param> {};

// The settings go in before Build because the scheme reads and checks them there. The host's
// selection is already final after Build and does not depend on bad blocks. Translations are
// compared only after PowerUp has brought the bad blocks in. PowerUp returns false even when DUTs
// fail, so failures have to be read from FailedDuts.
TEST_P(OnChipEccLayout, PartitionsOnTheirGoodBlocks) {
  const Row& row = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  SchemeHarness h;
  h.ContextSet(std::string(row.name) + " " + harness::PatternName(pattern));
  partmodel::SetQmp(h.Host(), kParts);
  BadBlockMgr* s = h.Build(row.number);
  for (uint32_t b = 0; b < h.Geo().devBlocks; ++b)
    ASSERT_EQ(h.Host().SectorSelected(1, b), InImage(kParts, b)) << "block " << b;

  // The seed depends on the pattern alone, so both schemes are tested against the same bad blocks.
  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), 0x257 + static_cast<uint32_t>(pattern));
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], h.Geo().badMax);
    const partmodel::DutLayout want = partmodel::ExpectedLayout(kParts, listed, h.Geo().devBlocks);
    // Either the base check on the bad-block list or a partition short of good blocks puts bit d
    // in the mask. FailedDuts must later equal this mask exactly, so a DUT failed without cause is
    // caught as well.
    if (partmodel::BaseFails(bad[d], h.Geo().badMax) || want.shortOfBlocks)
      failing |= static_cast<uint8_t>(1u << d);
    // The log numbers sockets against the DUT index: DUT 0 is socket 4 and DUT 3 is socket 1. A
    // shortage on DUT 0 therefore ends in "on DUT4" for 257 and "on SKT 4" for 259.
    for (uint32_t j : want.shortParts) {
      const std::string line = "Not enough blocks in partition " + std::to_string(j) + row.shortFmt +
                               std::to_string(4 - d) + " \n";
      EXPECT_TRUE(h.LogHas(line)) << line;
    }
    for (const Part& p : kParts) {
      // This runs for failing DUTs too, so a short partition must still match the model entry by
      // entry.
      for (uint32_t l = p.start; l < p.start + p.len; ++l) ASSERT_EQ(Phys(s, l)[d], want.map[l]) << l;
    }
    // Between partitions: the block's own place (257) or none (259).
    for (uint32_t l = 100; l < 120; ++l) EXPECT_EQ(Phys(s, l)[d], row.number == kIecc ? l : kNone) << l;
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  h.CheckImagePages(0, h.Geo().imageBlocks, failing);
  h.Destroy();
  // These two counts hold only after Destroy, since a living scheme still owns its maps and its
  // mark table.
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Harness, OnChipEccLayout,
                         ::testing::Combine(::testing::ValuesIn(kSchemes),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

// ---- The on-chip ECC answer ------------------------------------------------------

TEST(OnChipEcc, StateFollowsTheSettings) {
  struct Case {
    uint32_t scheme;
    std::vector<Part> parts;
    int64_t startSetting;  // -1: "Internal ECC Starting Block #" absent
    uint32_t firstOn;      // first block answered 15; 4096 = none
  };
  // Without the setting 257 answers 15 from block 0 on, and with it from the given block on. 259
  // takes its limit from the Start of partition 2, here 40. With no second partition no block may
  // answer 15; 4096 expresses that because the loop ends at 4095.
  const Case cases[] = {
      {kIecc, kParts, -1, 0},
      {kIecc, kParts, 100, 100},
      {kMixed, {{0, 39, 30}, {40, 4095, 4000}}, -1, 40},
      {kMixed, {{0, 39, 30}}, -1, 4096},  // partition 2 unused: off everywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scheme) + " first on " + std::to_string(c.firstOn));
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), c.parts);
    if (c.startSetting >= 0)
      h.Host().SettingSet("Internal ECC Starting Block #", static_cast<uint32_t>(c.startSetting));
    BadBlockMgr* s = h.Build(c.scheme);
    for (int b = 0; b < 4096; ++b)
      ASSERT_EQ(s->QueryExpOnChipECCState(b), static_cast<uint32_t>(b) >= c.firstOn ? 15 : 0) << b;
  }
}

// ---- 257: checks, selection, reports ---------------------------------------------

TEST(MpfIecc, UsedPartitionsAndSettingChecks) {
  {
    // Both limits are still allowed here: the second partition starts directly behind End 99, and
    // its length of 100 fills 100 to 199 completely. The whole selection reaches the host in a
    // single commit.
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), {{0, 99, 90}, {100, 199, 100}});
    auto* s = static_cast<BBMgr_MPF_IECC*>(h.Build(kIecc));
    EXPECT_EQ(s->m_used_parts, 2u);
    EXPECT_EQ(h.Host().SectorCommits(), 1);
  }
  struct Case {
    const char* name;
    std::vector<Part> parts;
    const char* message;
  };
  // The inclusive End sets the limits: 0 to 99 holds 100 blocks, so a length of 101 is refused,
  // and a Start of 99 behind an End of 99 shares a block. Used partitions must also follow each
  // other from the first entry on; one behind an unused entry is refused with the overlap text.
  const Case cases[] = {
      {"EndBeyond",
       {{0, 4097, 10}},
       "Partition End Address exceeds device size. Partition 1 (Start 0, End 4097, Length 10) reaches past "
       "the device's last block 4095."},
      {"EndBeforeStart", {{0, 99, 90}, {200, 150, 1}}, "Partition Start address exceeds end address."},
      {"LengthAboveSize", {{0, 99, 101}}, "Partition length exceeds partition size."},
      {"Overlap", {{0, 99, 90}, {99, 199, 90}}, "Partition overlap."},
      {"UsedBehindUnused",
       {{0, 99, 90}, {100, 199, 90}, {kNone, kNone, kNone}, {300, 399, 90}},
       "Partition overlap."},
      {"FirstUnused", {{kNone, kNone, kNone}, {100, 199, 90}}, "Partition overlap."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), c.parts);
    const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(kIecc); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BBMgr_MPF_IECC");
    EXPECT_EQ(r.message, c.message);
  }
  {
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), kParts);
    // SetQmp has just written the full set, so exactly one key is absent and the message must name
    // it.
    h.Host().SettingRemove("QMP Partition 2 Length");
    EXPECT_EQ(partmodel::RaiseOf([&] { h.Build(kIecc); }).message,
              "Missing parameter: QMP Partition 2 Length");
  }
  {
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), kParts);
    h.Host().MemFailNth(2);  // the second map
    const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(kIecc); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "Malloc is not successful.");
  }
  {
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), kParts);
    BadBlockMgr* s = h.Build(kIecc);
    h.PowerUp(BadBlocks{});
    EXPECT_EQ(Phys(s, 4095)[0], 4095u);
    // Block 4095 is still valid although it is a spare block of partition 3, whose image blocks
    // end at 3999. 4096 is the first number refused, with code 552 instead of the 553 raised
    // during Build.
    const sim::HostRaise r = partmodel::RaiseOf([&] { Phys(s, 4096); });
    EXPECT_EQ(r.code, 552u);
    EXPECT_EQ(r.file, "BBMgr_MPF_IECC");
    EXPECT_EQ(r.message, "Wrong Block # Passed In");
  }
}

TEST(MpfIecc, TableScanOfTheFourTopBlocks) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), kParts);
  BadBlockMgr* s = h.Build(kIecc);
  EXPECT_EQ(s->BB_QueryStyle(), 2);
  // The scan covers blocks 4096 - 4 + i on page 0, and a return of 0 at index 4 ends it. The
  // outputs start at -1 so that a call which leaves them untouched is noticed.
  for (int i = 0; i < 4; ++i) {
    int block = -1, page = -1;
    EXPECT_EQ(s->BB_TableQueryPage(i, block, page), 1);
    EXPECT_EQ(block, 4092 + i);
    EXPECT_EQ(page, 0);
  }
  int block = 7, page = 7;
  EXPECT_EQ(s->BB_TableQueryPage(4, block, page), 0);
  EXPECT_EQ(s->BB_TableGetNumPages(), 0);
  unsigned char info[4096] = {};
  EXPECT_EQ(s->BB_GetBadBlockInfo(info), 0);
}

TEST(MpfIecc, MarkTableBySizeAndWidth) {
  struct Case {
    const char* name;
    uint32_t mainWords;
    unsigned char width;
    uint32_t valid, offset, masks;
    std::vector<std::pair<int, unsigned short>> set;  // entries besides the end code
  };
  // Narrow devices expect code 3 and wide ones code 1, or 5 in the row with masks 2. The main size
  // picks the default entries: 5 for 512 narrow words, 0 for 1024 and 2048, and both 0 and 5 for
  // 256 wide words. A valid offset adds its own entry, as 40 does, but an offset of 63 must not
  // overwrite the end code.
  const Case cases[] = {
      {"Narrow512", 512, 8, 0, 0, 0, {{5, 3}}},
      {"Narrow2048", 2048, 8, 0, 0, 0, {{0, 3}}},
      {"Narrow2048Offset", 2048, 8, 1, 40, 2, {{0, 3}, {40, 3}}},
      {"Wide1024", 1024, 16, 0, 0, 0, {{0, 1}}},
      {"Wide256Masks2", 256, 16, 1, 2, 2, {{0, 5}, {2, 5}, {5, 5}}},
      {"OffsetOnEnd", 1024, 16, 1, 63, 0, {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Geometry geo;
    geo.mainWords = c.mainWords;
    // The harness takes the geometry in its constructor, so all sizes must be set before that.
    geo.spareWords = c.mainWords / 32;
    geo.width = c.width;
    SchemeHarness h(geo);
    partmodel::SetQmp(h.Host(), kParts);
    h.Host().SettingSet("Special BB Mark Valid", c.valid);
    h.Host().SettingSet("Bad Block Marker Offset", c.offset);
    h.Host().SettingSet("Bad Block Mark Masks", c.masks);
    BadBlockMgr* s = h.Build(kIecc);
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    const unsigned short* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 64; ++i) {
      // Entries the case does not list must be 0, so a stray mark also fails the test.
      unsigned short want = i == 63 ? 15 : 0;
      for (const auto& e : c.set) {
        if (e.first == i) want = e.second;
      }
      EXPECT_EQ(t[i], want) << "entry " << i;
    }
  }
}

TEST(MpfIecc, BannerPartitionAndMappingReports) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), {{0, 99, 90}, {100, 2999, 2850}});
  h.Host().SettingSet("Internal ECC Starting Block #", 100);
  h.Host().SettingSet("Debug Messages in Eventlog", 3);
  // 0xB is binary 1011, so bit 2 is clear. DUT 2 then gets no partition table, yet its bad block
  // is still reported: the expected lines have tables for sockets 1, 3 and 4 only, but the mapping
  // lines begin with SKT:2.
  h.ActiveMaskSet(0xB);  // DUT 2 (socket 2) switched off
  BadBlockMgr* s = h.Build(kIecc);
  const std::vector<std::string> banner = h.LogLines("BBMgr_MPF_IECC was built on ");
  ASSERT_EQ(banner.size(), 1u);
  const std::string tail = "  Int. ECC Block# :100 dbg:3";
  EXPECT_EQ(banner[0].substr(banner[0].size() - tail.size()), tail);

  // The BB column counts bad blocks inside a partition. DUT 0 has one in each, while 3500 lies
  // behind End 2999 and is counted in neither. Blocks 5 and 110 move to the next good block, and
  // 3500 maps to itself.
  BadBlocks bad;
  bad[0] = {5, 110, 3500};
  bad[2] = {7};
  // Drops what Build logged, so that only lines from PowerUp are collected below.
  h.Host().ClearRecords();
  EXPECT_FALSE(h.PowerUp(bad));
  std::vector<std::string> want = {
      "Skt P StartB EndB Size BB",         "  1 0    0   99   90    0",    "  1 1  100 2999 2850    0",
      "Skt P StartB EndB Size BB",         "  3 0    0   99   90    0",    "  3 1  100 2999 2850    0",
      "Skt P StartB EndB Size BB",         "  4 0    0   99   90    1",    "  4 1  100 2999 2850    1",
      "SKT:2, Blocks mapped 7 --> 8",      "SKT:4, Blocks mapped 5 --> 6", "SKT:4, Blocks mapped 110 --> 111",
      "SKT:4, Blocks mapped 3500 --> 3500"};
  std::vector<std::string> got;
  // With position 0, rfind can match only at the start of a line, which makes it a prefix test.
  // Other log lines are passed over, but the order of the kept ones is part of the comparison.
  for (const std::string& line : h.Host().EventLog()) {
    if (line.rfind("Skt P", 0) == 0 || line.rfind("  ", 0) == 0 || line.rfind("SKT:", 0) == 0)
      got.push_back(line);
  }
  EXPECT_EQ(got, want);
  // A block behind the partitions keeps its place, bad or not, and stays
  // deselected.
  EXPECT_EQ(Phys(s, 3500)[0], 3500u);
  EXPECT_FALSE(h.Host().SectorSelected(1, 3500));
}

TEST(MpfIecc, DestructorReturnsTheMapsAndTheTable) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), kParts);
  h.Build(kIecc);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 5u);
  // The captured text is emptied right before Destroy, so the destructor's line must stand at
  // position 0. It carries the name BBMgr_Qualcomm, whereas this scheme's raises report
  // BBMgr_MPF_IECC.
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_EQ(text.find("BBMgr_Qualcomm: dtor\n"), 0u) << text;
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

// ---- 259: the template's table is built but not offered --------------------------

TEST(SkipMixedEcc, MarkTableNotOfferedAndItsOwnLines) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), kParts);
  BadBlockMgr* s = h.Build(kMixed);
  EXPECT_EQ(s->HasSpecialBBmark(), 0);
  EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 5u);  // four maps and the table
  // 259 commits 16 times although only three partitions are in use, unlike the single commit of
  // 257.
  EXPECT_EQ(h.Host().SectorCommits(), 16);
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_EQ(text.find("BBMgr_Skip_MixedECC: dtor\n"), 0u) << text;
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);

  // The check and its text are the same as for 257; only the file name tells which scheme raised.
  SchemeHarness e;
  partmodel::SetQmp(e.Host(), {{0, 4097, 10}});
  const sim::HostRaise r = partmodel::RaiseOf([&] { e.Build(kMixed); });
  EXPECT_EQ(r.file, "BBMgr_Skip_MixedECC");
  EXPECT_EQ(
      r.message,
      "Partition End Address exceeds device size. Partition 1 (Start 0, End 4097, Length 10) reaches past "
      "the device's last block 4095.");
}

TEST(OnChipEcc, BusWidthNeitherEightNorSixteen) {
  for (uint32_t scheme : {kIecc, kMixed}) {
    Geometry geo;
    geo.width = 32;
    geo.mainWords = 512;
    geo.spareWords = 16;
    SchemeHarness h(geo);
    partmodel::SetQmp(h.Host(), kParts);
    // The two schemes spell this message differently, and each text is compared letter by letter.
    const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(scheme); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, scheme == kIecc ? "device data width specified nither 16 nor 8!?"
                                         : "device data width specified niether 16 nor 8!?");
  }
}

}  // namespace
