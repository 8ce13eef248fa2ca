// QMP v2.1 schemes 115 (and its second registration 266) and 182: partitions
// numbered from 0 with an image data offset, the selection, the maps with
// and without the offset, the mark table and the settings errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/partition/PartitionModel.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;
using partmodel::kNone;
using partmodel::Part;

// Spare words count too, because the data offset is measured over whole pages: 64 pages of 1024 +
// 32 words make 67584 words per block.
uint32_t BlockWords(const Geometry& g) {
  return g.pagesPerBlk * (g.mainWords + g.spareWords);
}

// "QMP Max Partitions", "QMP Data Offset" (in blocks here) and the
// partitions numbered from 0.
void SetParts(sim::SimHost& host, const Geometry& g, uint32_t offsetBlocks, const std::vector<Part>& parts) {
  // Callers give the offset in blocks but the setting is in words, so 2 blocks of 67584 words are
  // written as 135168. Tests that need another count or offset overwrite these two settings
  // afterwards, so this call has to come first.
  host.SettingSet("QMP Max Partitions", static_cast<uint32_t>(parts.size()));
  host.SettingSet("QMP Data Offset", offsetBlocks * BlockWords(g));
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string n = "QMP Partition " + std::to_string(i);
    host.SettingSet(n + " Start", parts[i].start);
    host.SettingSet(n + " End", parts[i].end);
    host.SettingSet(n + " Length", parts[i].len);
  }
}

// Needs a scheme that is already built, and one that is powered up if the answer is to reflect the
// bad blocks.
uint32_t Phys(SchemeHarness& h, uint32_t logical, int dut) {
  uint32_t phys[4] = {0, 0, 0, 0};
  h.Scheme()->BlockNumTranslate(logical, phys);
  return phys[dut];
}

// The spares are 10, 50 and 101 blocks, each more than the largest offset of 2 used with this
// layout in the pattern test, so image blocks shifted by the offset still lie before End. Blocks
// 4001 to 4095 belong to no partition.
const std::vector<Part> kParts = {{0, 99, 90}, {100, 2999, 2850}, {3000, 4000, 900}};

// ---- 115 and 266 against the plain model, with and without an offset ----------

using Param = std::tuple<uint32_t, uint32_t, Pattern>;  // scheme, offset blocks, pattern
class Qmp21Layout : public ::testing::TestWithParam<Param> {};

TEST_P(Qmp21Layout, ImageBlocksOnTheirPartitionsGoodBlocks) {
  const uint32_t scheme = std::get<0>(GetParam());
  const uint32_t off = std::get<1>(GetParam());
  const Pattern pattern = std::get<2>(GetParam());
  // The scheme number is left out of the seed, so 115 and 266 are tested against the same bad
  // blocks for a given pattern and offset.
  const uint32_t seed = 0x2100u + static_cast<uint32_t>(pattern) * 13u + off;
  SchemeHarness h;
  std::ostringstream ctx;
  ctx << "scheme " << scheme << " offset " << off << " pattern " << harness::PatternName(pattern);
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());
  SetParts(h.Host(), h.Geo(), off, kParts);
  ASSERT_NE(h.Build(scheme), nullptr);
  for (uint32_t b = 0; b < h.Geo().devBlocks; ++b) {
    bool image = false;
    // The selection is in image numbers, which lie off blocks above the device numbers. With an
    // offset of 2 the first partition's 90 image blocks are 2 to 91, while its device blocks still
    // start at 0.
    for (const Part& p : kParts) image = image || (b >= p.start + off && b < p.start + off + p.len);
    ASSERT_EQ(h.Host().SectorSelected(1, b), image) << "block " << b;
  }

  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], h.Geo().badMax);
    // The model gets the partitions without the offset, so shortages are judged on device blocks
    // from Start to End whatever the offset is.
    const partmodel::DutLayout want = partmodel::ExpectedLayout(kParts, listed, h.Geo().devBlocks);
    if (partmodel::BaseFails(bad[d], h.Geo().badMax) || want.shortOfBlocks)
      failing |= static_cast<uint8_t>(1u << d);
    for (uint32_t j : want.shortParts) {
      // The number behind "DUT" in this line is 4 - d, so a shortage on DUT 0 is logged as DUT4.
      const std::string line =
          "Not enough blocks in partition " + std::to_string(j) + " on DUT" + std::to_string(4 - d) + " \n";
      EXPECT_TRUE(h.LogHas(line)) << line;
    }
    // Image block n sits where the model puts device block n - O.
    for (const Part& p : kParts) {
      for (uint32_t n = p.start; n < p.start + p.len; ++n)
        ASSERT_EQ(Phys(h, n + off, d), want.map[n]) << "DUT " << d << " logical " << n + off;
    }
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u) << "host memory not returned";
}

INSTANTIATE_TEST_SUITE_P(Harness, Qmp21Layout,
                         ::testing::Combine(::testing::Values(115u, 266u), ::testing::Values(0u, 2u),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return "S" + std::to_string(std::get<0>(i.param)) + "_Off" +
                                  std::to_string(std::get<1>(i.param)) + "_" +
                                  harness::PatternName(std::get<2>(i.param));
                         });

TEST(Qmp21, OnlyThePartitionsBelowTheMaximumAreRead) {
  SchemeHarness h;
  SetParts(h.Host(), h.Geo(), 0, {{0, 99, 90}, {100, 199, 90}, {200, 299, 90}});
  // SetParts has written 3 here, so this must follow it. The settings of partition 2 stay present,
  // which means that only the lower count can keep them from being looked up.
  h.Host().SettingSet("QMP Max Partitions", 2);
  ASSERT_NE(h.Build(115), nullptr);
  const auto& looked = h.Host().SettingLookups();
  EXPECT_NE(std::find(looked.begin(), looked.end(), "QMP Partition 1 Length"), looked.end());
  EXPECT_EQ(std::find(looked.begin(), looked.end(), "QMP Partition 2 Start"), looked.end());
  EXPECT_FALSE(h.Host().SectorSelected(1, 200));
  EXPECT_EQ(h.Host().SectorCommits(), 1);
}

TEST(Qmp21, OffsetOfTwoBlocksPutsImageBlockTwoOnBlockZero) {
  SchemeHarness h;
  SetParts(h.Host(), h.Geo(), 2, {{0, 9, 4}});
  ASSERT_NE(h.Build(115), nullptr);
  // The four image blocks are numbered 2 to 5 and land on device blocks 0 to 3. Blocks 0 and 1 lie
  // below the offset and must stay deselected.
  for (uint32_t b = 0; b < 12; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b >= 2 && b <= 5) << b;
  EXPECT_FALSE(h.Host().SectorSelected(1, 4095));
  EXPECT_FALSE(h.PowerUp({}));
  for (uint32_t n = 2; n <= 5; ++n) EXPECT_EQ(Phys(h, n, 0), n - 2);
  h.CheckLayout();
  h.CheckImagePages(2, 2);
}

// A partition with fewer spare blocks than the offset: its last image blocks
// lie behind End and must still skip its bad blocks, not be taken over by
// the next partition's walk (which would put two image blocks on one block).
TEST(Qmp21, ImageBlocksBehindEndStayInTheirPartition) {
  SchemeHarness h;
  // Partition 0 has 11 blocks for 10 image blocks, so one spare against an offset of 2. Its image
  // blocks are 2 to 11, and number 11 equals the Start of partition 1 although it belongs to
  // partition 0. The image blocks of partition 1 begin at 13.
  SetParts(h.Host(), h.Geo(), 2, {{0, 10, 10}, {11, 30, 10}});
  ASSERT_NE(h.Build(115), nullptr);
  BadBlocks bad;
  bad[1] = {3};
  bad[2] = {3, 5};  // one more than the single spare block
  EXPECT_FALSE(h.PowerUp(bad));
  // Without bad blocks 11 maps to 11 - 2 = 9. On DUT 1 the bad block 3 pushes 10 and 11 up by one,
  // to 9 and 10, which uses the only spare. On DUT 2 two bad blocks leave nine good ones for ten
  // image blocks, so the tenth, number 11, gets none.
  EXPECT_EQ(Phys(h, 11, 0), 9u);
  EXPECT_EQ(Phys(h, 10, 1), 9u);
  EXPECT_EQ(Phys(h, 11, 1), 10u);
  EXPECT_EQ(Phys(h, 11, 2), 0xFFFFFFFFu);  // no good block left in [0, 10]
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Not enough blocks in partition 0 on DUT2 \n"));
  h.CheckLayout(0x4);
}

// Without a following partition the image blocks behind End are mapped too.
TEST(Qmp21, ImageBlocksBehindTheLastEndAreMapped) {
  SchemeHarness h;
  SetParts(h.Host(), h.Geo(), 1, {{0, 9, 10}});
  ASSERT_NE(h.Build(115), nullptr);
  // The image blocks are 1 to 10, so number 10 lies behind End 9 and must still be selected and
  // mapped, to device block 9.
  EXPECT_TRUE(h.Host().SectorSelected(1, 10));
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(Phys(h, 10, 3), 9u);
  h.CheckLayout();
}

TEST(Qmp21, LengthBeyondThePartitionFailsEveryDut) {
  SchemeHarness h;
  // Eleven image blocks cannot fit into the ten blocks 0 to 9. Build accepts this; the shortage
  // appears only at PowerUp, on all four DUTs and without a single bad block, and image block 10
  // has no place.
  SetParts(h.Host(), h.Geo(), 0, {{0, 9, 11}});
  ASSERT_NE(h.Build(115), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(h.FailedDuts(), 0xF);
  EXPECT_EQ(Phys(h, 10, 0), 0xFFFFFFFFu);
  h.CheckLayout(0xF);
}

TEST(Qmp21, EndAtTheDeviceEndRefusedAtInitialize) {
  SchemeHarness h;
  // 4096 is one past the last block 4095. The text here starts directly with the partition, while
  // an End of 4097 is refused with an additional sentence in front, as the settings cases below
  // expect.
  SetParts(h.Host(), h.Geo(), 0, {{0, 4096, 90}});
  const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(115); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message,
            "Partition 0 (Start 0, End 4096, Length 90) reaches past the device's last block 4095.");
}

// ---- 182 -------------------------------------------------------------------------

TEST(NcL300, FirstPartitionOneToOneWithBadBlocksLeftOut) {
  SchemeHarness h;
  // Partition 0 is completely full, so a shift past the bad block would run out of room. Instead
  // block 3 simply has no place on DUT 1, block 4 stays on 4, and the DUT is not reported as
  // failed.
  SetParts(h.Host(), h.Geo(), 0, {{0, 9, 10}, {10, 99, 80}});
  ASSERT_NE(h.Build(182), nullptr);
  BadBlocks bad;
  bad[1] = {3};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(Phys(h, 3, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Phys(h, 4, 1), 4u);
  EXPECT_EQ(Phys(h, 3, 0), 3u);
  // The End block of partition 0 is an image block here and is mapped.
  for (int d = 0; d < 4; ++d) EXPECT_EQ(Phys(h, 9, d), 9u);
  EXPECT_EQ(h.FailedDuts(), 0);
  // DUT 1 is in this mask although it has not failed, because its image block 3 is not mapped.
  h.CheckLayout(0x2);
}

// Partitions from 1 on skip every listed block their counter meets, below
// Start too (with an offset the counter begins O blocks below Start).
TEST(NcL300, LaterPartitionsSkipEveryListedBlock) {
  SchemeHarness h;
  SetParts(h.Host(), h.Geo(), 2, {{0, 9, 6}, {10, 99, 80}});
  ASSERT_NE(h.Build(182), nullptr);
  BadBlocks bad;
  bad[0] = {8, 12};
  EXPECT_FALSE(h.PowerUp(bad));
  // Logical 10 and 11 walk blocks 8 (bad, skipped) and 9, 10; image block 12
  // (the partition's first) lands on 11, then 13 after the bad 12.
  EXPECT_EQ(Phys(h, 12, 0), 11u);
  EXPECT_EQ(Phys(h, 13, 0), 13u);
  // DUT 1 has no bad blocks and shows the plain offset, 12 - 2 = 10. The extra step to 11 on DUT 0
  // comes from block 8, which lies in partition 0.
  EXPECT_EQ(Phys(h, 12, 1), 10u);
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
}

TEST(NcL300, BadBlockSevenFailsTheDutOncePerLaterPartition) {
  SchemeHarness h;
  SetParts(h.Host(), h.Geo(), 0,
           {{0, 9, 9}, {10, 99, 80}, {100, 199, 90}, {200, 299, 90}, {kNone, kNone, kNone}});
  ASSERT_NE(h.Build(182), nullptr);
  BadBlocks bad;
  bad[0] = {7};
  EXPECT_FALSE(h.PowerUp(bad));
  // Bad block 7 lies in partition 0, but the report comes from the partitions behind it: 1, 2 and
  // 3 give one line each, and the unused fifth entry gives none. DUT 0 is logged as DUT4.
  EXPECT_EQ(h.LogLines("Block#7 is bad on DUT4 \n").size(), 3u);
  size_t reports = 0;
  // Counts only reports that name DUT 0 alone. The repeated reports still leave a single bit in
  // FailedDuts.
  for (const auto& f : h.Host().FailReports()) reports += f.dutMask == 1 ? 1 : 0;
  EXPECT_EQ(reports, 3u);
  EXPECT_EQ(h.FailedDuts(), 0x1);
}

TEST(NcL300, ShortPartitionReportsTheDut) {
  SchemeHarness h;
  SetParts(h.Host(), h.Geo(), 0, {{0, 9, 9}, {10, 19, 9}});
  ASSERT_NE(h.Build(182), nullptr);
  BadBlocks bad;
  // Blocks 10 to 19 hold nine image blocks and one spare. With 12 and 15 bad, eight good blocks
  // remain: image block 17 takes block 19, and 18 gets none. DUT 3 is logged as DUT1.
  bad[3] = {12, 15};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.LogHas("Not enough blocks in partition 1 on DUT1 \n"));
  EXPECT_EQ(h.FailedDuts(), 0x8);
  EXPECT_EQ(Phys(h, 18, 3), 0xFFFFFFFFu);
  h.CheckLayout(0x8);
}

// ---- Mark table --------------------------------------------------------------------

struct MarkCase {
  const char* name;
  uint32_t scheme;
  uint32_t mainWords;
  unsigned char width;
  // The wider signed type keeps -1 apart from a real position of 0, which adds a mark at entry 0
  // in Qmp8bit512Pos0.
  int64_t position;  // -1: not set
  std::vector<uint32_t> marked;
  unsigned short code;
};
// The default entry is 5 for 512 words on 8 bits and 0 in the other rows, with code 3 for 8-bit
// and 1 for 16-bit devices. Position 10 on a 16-bit device is expected at entry 5 for 115 but at
// entry 10 for 182. A position of 63 must not replace the end code, and 5000, outside the 64
// entries, must add nothing.
const MarkCase kMarks[] = {
    {"Qmp8bit512Default", 115, 512, 8, -1, {5}, 3},   {"Qmp8bit512Pos0", 115, 512, 8, 0, {0, 5}, 3},
    {"Qmp8bit2048Pos6", 115, 2048, 8, 6, {0, 6}, 3},  {"Qmp16bitPos10", 115, 1024, 16, 10, {0, 5}, 1},
    {"Nc16bitPos10", 182, 1024, 16, 10, {0, 10}, 1},  {"Nc8bit512Pos7", 182, 512, 8, 7, {5, 7}, 3},
    {"QmpPosOnTheEndCode", 115, 2048, 8, 63, {0}, 3}, {"NcPosBeyondTheTable", 182, 1024, 16, 5000, {0}, 1},
};
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}
class Qmp21Marks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(Qmp21Marks, TableHasTheMarkAtEntryZeroOrFiveAndThePosition) {
  const MarkCase& c = GetParam();
  Geometry geo;
  geo.mainWords = c.mainWords;
  geo.spareWords = c.mainWords / 32;
  geo.width = c.width;
  SchemeHarness h(geo);
  SetParts(h.Host(), geo, 0, kParts);
  // The setting is left out altogether for -1, so that case tests a missing key and not some
  // default value.
  if (c.position >= 0) h.Host().SettingSet("BB Mark position", static_cast<uint32_t>(c.position));
  ASSERT_NE(h.Build(c.scheme), nullptr);
  EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), 1);
  std::vector<unsigned short> want(64, 0);
  for (uint32_t e : c.marked) want[e] = c.code;
  // Written after the marks, so the expected table ends in 15 whatever the case lists.
  want[63] = 15;
  const unsigned short* t = h.Scheme()->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::vector<unsigned short>(t, t + 64), want);
}

INSTANTIATE_TEST_SUITE_P(Both, Qmp21Marks, ::testing::ValuesIn(kMarks),
                         [](const ::testing::TestParamInfo<MarkCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- Settings errors and destructor lines ------------------------------------------

TEST(Qmp21Settings, ErrorsNameTheSchemesFile) {
  const struct {
    const char* name;
    const char* remove;
    uint32_t maxParts;
    uint32_t offsetWords;  // 0xFFFFFFFF: one block
    uint32_t end0;
    unsigned char width;
    const char* message;
  } cases[] = {
      {"NoMax", "QMP Max Partitions", 2, 0, 99, 16, "Missing parameter: QMP Max Partitions"},
      {"NoOffset", "QMP Data Offset", 2, 0, 99, 16, "Missing parameter: QMP Data Offset"},
      {"NoLength", "QMP Partition 1 Length", 2, 0, 99, 16, "Missing parameter: QMP Partition 1 Length"},
      {"ZeroMax", nullptr, 0, 0, 99, 16, "Image Error: Number of Partitions set to 0."},
      {"HalfBlock", nullptr, 2, 64 * 1056 * 3 / 2, 99, 16,
       "This algorithm only supports data beginning at a block offset."},
      {"EndBeyond", nullptr, 2, 0, 4097, 16,
       "Partition End Address exceeds device size. Partition 0 (Start 0, End 4097, Length 90) reaches past "
       "the device's last block 4095."},
      // A count far beyond the partitions given stops at the first missing
      // one (it once sized eight arrays of 2^32 entries first).
      {"MaxFarBeyondSettings", nullptr, 0xFFFFFFFF, 0, 99, 16, "Missing parameter: QMP Partition 2 Start"},
      {"Width", nullptr, 2, 0, 99, 32, "device data width specified niether 16 nor 8!?"},
  };
  // Both schemes must give the same code and text for each case; only the file name differs.
  for (uint32_t scheme : {115u, 182u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(scheme));
      Geometry geo;
      geo.width = c.width;
      SchemeHarness h(geo);
      // SetParts writes valid settings first and the case then spoils them. The order matters: run
      // later, SetParts would restore a removed key and overwrite the count and the offset.
      SetParts(h.Host(), geo, 0, {{0, c.end0, 90}, {200, 299, 90}});
      h.Host().SettingSet("QMP Max Partitions", c.maxParts);
      // Written directly in words, since SetParts can express whole blocks only. HalfBlock uses 64
      // * 1056 * 3 / 2 = 101376 words, which is one and a half blocks of 67584.
      h.Host().SettingSet("QMP Data Offset", c.offsetWords);
      if (c.remove != nullptr) h.Host().SettingRemove(c.remove);
      const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(scheme); });
      EXPECT_EQ(r.code, 553u);
      EXPECT_EQ(r.message, c.message);
      EXPECT_EQ(r.file, scheme == 115 ? "BBMgr_QualcommMPF_21" : "BBMgr_NC_L300_04");
    }
  }
}

TEST(Qmp21Settings, DestructorsPrintTheirLinesAndReturnTheMemory) {
  // 266 is expected to print the same line as 115, since it is a second registration of that
  // scheme.
  const struct {
    uint32_t scheme;
    const char* text;
  } rows[] = {{115, "BBMgr_QualcommMPF_21: dtor\n"},
              {266, "BBMgr_QualcommMPF_21: dtor\n"},
              {182, "BBMgr_NC_L300_04: dtor\n"}};
  for (const auto& r : rows) {
    SchemeHarness h;
    SetParts(h.Host(), h.Geo(), 1, kParts);
    ASSERT_NE(h.Build(r.scheme), nullptr);
    EXPECT_FALSE(h.PowerUp({}));
    plat::DebugPortCapture(true);
    plat::DebugPortClear();
    h.Destroy();
    // The capture was cleared just before Destroy, so the line must be the first text in it.
    EXPECT_EQ(plat::DebugPortText().find(r.text), 0u) << plat::DebugPortText();
    plat::DebugPortCapture(false);
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  }
}

}  // namespace
