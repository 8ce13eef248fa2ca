// The QMP layouts with their own rules: Harman (190), Harman V2 (221) with
// its valid-page counts, and the Broadcom XOR placement (86).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/partition/PartitionModel.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;
using partmodel::kNone;
using partmodel::Part;

// The XOR placement on a 512 MiB device of 128 KiB blocks (offset 0): the
// block number's bits 5 to 11 flipped, the same map both ways.
uint32_t Xor512(uint32_t b) {
  // Flips whole groups of 32 blocks and keeps the order inside each group: 0 gives 4064, 31 gives
  // 4095 and 32 gives 4032.
  return b ^ 0xFE0u;
}

// ---- Every scheme over every bad-block pattern -------------------------------

struct Row {
  uint32_t number;
  const char* name;
};
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}
const Row kSchemes[] = {{190, "Harman"}, {221, "HarmanV2"}, {86, "BroadcomXor"}};
// Each row is start, end and image length. The blocks past the image are the reserve for bad ones:
// 10, 50 and 96 blocks here.
const std::vector<Part> kParts = {{0, 99, 90}, {100, 2999, 2850}, {3000, 4095, 1000}};

using Param = std::tuple<Row, Pattern>;
class QmpOwnLayouts : public ::testing::TestWithParam<Param> {};

TEST_P(QmpOwnLayouts, PlaceEveryImageBlockOnAGoodBlock) {
  const Row& scheme = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  // The scheme numbers never differ by a multiple of 29, so no two cases share a seed and a
  // failure can be replayed from the trace.
  const uint32_t seed = 0x4A2000u + static_cast<uint32_t>(pattern) * 29u + scheme.number;
  SchemeHarness h;
  std::ostringstream ctx;
  ctx << "scheme " << scheme.number << " pattern " << harness::PatternName(pattern) << " seed 0x" << std::hex
      << seed;
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());
  // The partition settings have to be in the host before Build, which constructs the scheme from
  // them.
  partmodel::SetQmp(h.Host(), kParts);
  ASSERT_NE(h.Build(scheme.number), nullptr);
  BadBlockMgr* s = h.Scheme();
  EXPECT_EQ(s->NumBlocksProgGet(), h.Geo().devBlocks);
  // Only image blocks may be selected, so the reserves stay out: of partition 0, blocks 0 to 89
  // are selected and 90 to 99 are not.
  for (uint32_t b = 0; b < h.Geo().devBlocks; ++b) {
    bool image = false;
    for (const Part& p : kParts) image = image || (b >= p.start && b < p.start + p.len);
    ASSERT_EQ(h.Host().SectorSelected(1, b), image) << "block " << b;
  }

  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  // False is expected for patterns that fail DUTs too; those failures are read from FailedDuts
  // further down.
  EXPECT_FALSE(h.PowerUp(bad));

  const bool xorScheme = scheme.number == 86;
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    std::vector<uint32_t> listed = partmodel::Listed(bad[d], h.Geo().badMax);
    if (xorScheme) {
      // The model only knows plain skipping, so the bad blocks are first turned into positions in
      // the XOR order. Bad block 4064 becomes position 0, logical block 0 then takes position 1,
      // and the way back gives block 4065.
      for (uint32_t& b : listed) b = Xor512(b);
      // The XOR breaks the ascending order of the list, so it is sorted again before the model
      // gets it.
      std::sort(listed.begin(), listed.end());
    }
    const partmodel::DutLayout want = partmodel::ExpectedLayout(kParts, listed, h.Geo().devBlocks);
    if (partmodel::BaseFails(bad[d], h.Geo().badMax) || want.shortOfBlocks)
      failing |= static_cast<uint8_t>(1u << d);
    for (uint32_t j : want.shortParts) {
      // The log numbers DUTs the other way round and from 1: index 0 is printed as DUT4, index 3
      // as DUT1.
      const std::string line =
          "Not enough blocks in partition " + std::to_string(j) + " on DUT" + std::to_string(4 - d) + " \n";
      EXPECT_TRUE(h.LogHas(line)) << line;
    }
    for (const Part& p : kParts) {
      for (uint32_t l = p.start; l < p.start + p.len; ++l) {
        uint32_t phys[4] = {0, 0, 0, 0};
        s->BlockNumTranslate(l, phys);
        uint32_t expect = want.map[l];
        // An unmapped block must stay kNone. Put through the XOR it would become 0xFFFFF01F and
        // never match.
        if (xorScheme && expect != kNone) expect = Xor512(expect);
        // The comparison runs on failing DUTs as well, so blocks the model could not place must
        // read back as kNone there.
        ASSERT_EQ(phys[d], expect) << "DUT " << d << " logical " << l;
      }
    }
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  h.CheckImagePages(0, 2, failing);

  // The counts below mean something only after Destroy, since the scheme holds host memory while
  // it exists.
  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u) << "host memory not returned";
}

INSTANTIATE_TEST_SUITE_P(Harness, QmpOwnLayouts,
                         ::testing::Combine(::testing::ValuesIn(kSchemes),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // a new row's name must keep to them.
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

// ---- The 64-entry mark table of 190 and 221 -----------------------------------

struct MarkCase {
  const char* name;
  uint32_t mainWords;
  unsigned char width;
  uint32_t valid, offset, masks;
  // Index and value of each expected entry. An entry left out is expected to be 0, or 15 at index
  // 63.
  std::vector<std::pair<int, unsigned short>> set;  // entries not 0 besides the end code
};
// Where the valid flag is 1 and the offset is usable, a second entry with the value of entry 0
// appears at that offset: offset 40 gives entries 0 and 40. Narrow512 gets its second entry, at 5,
// with the flag at 0.
const MarkCase kMarks[] = {
    {"Wide4096", 2048, 16, 0, 0, 0, {{0, 1}}},
    {"Narrow512", 512, 8, 0, 0, 0, {{0, 3}, {5, 3}}},
    {"Narrow2048Offset", 2048, 8, 1, 40, 0, {{0, 3}, {40, 3}}},
    {"WideMasks1", 1024, 16, 1, 6, 1, {{0, 3}, {6, 3}}},
    {"WideMasks2", 1024, 16, 1, 6, 2, {{0, 5}, {6, 5}}},
    // An offset on the end code is not used: the table keeps its end.
    {"OffsetOnEnd", 1024, 16, 1, 63, 0, {{0, 1}}},
    {"OffsetBeyond", 1024, 16, 1, 500, 0, {{0, 1}}},
};
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

class HarmanMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(HarmanMarks, TableHasSixtyFourEntries) {
  const MarkCase& c = GetParam();
  // Both schemes must build the same table from the same settings, so each row runs once per
  // scheme on a fresh harness.
  for (uint32_t scheme : {190u, 221u}) {
    SCOPED_TRACE(scheme);
    Geometry geo;
    geo.mainWords = c.mainWords;
    // Keeps the spare area in proportion to the page: 2048 main words get 64 spare words, 512 get
    // 16.
    geo.spareWords = c.mainWords / 32;
    geo.width = c.width;
    SchemeHarness h(geo);
    partmodel::SetQmp(h.Host(), kParts);
    h.Host().SettingSet("Special BB Mark Valid", c.valid);
    h.Host().SettingSet("Bad Block Marker Offset", c.offset);
    h.Host().SettingSet("Bad Block Mark Masks", c.masks);
    ASSERT_NE(h.Build(scheme), nullptr);
    EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), 1);
    // The whole table is compared, so a stray entry fails the case as surely as a missing one. The
    // end code 15 is set first; for OffsetOnEnd nothing replaces it.
    std::vector<unsigned short> want(64, 0);
    want[63] = 15;
    for (const auto& e : c.set) want[e.first] = e.second;
    const unsigned short* t = h.Scheme()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::vector<unsigned short>(t, t + 64), want);
  }
}

INSTANTIATE_TEST_SUITE_P(Harman, HarmanMarks, ::testing::ValuesIn(kMarks),
                         [](const ::testing::TestParamInfo<MarkCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(HarmanMarks, OtherBusWidthIsRefused) {
  Geometry geo;
  geo.width = 32;
  SchemeHarness h(geo);
  partmodel::SetQmp(h.Host(), kParts);
  // The raise comes out of Build itself, so no scheme exists afterwards and only the raise is
  // checked.
  const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(190); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "device data width specified niether 16 nor 8!?");
  EXPECT_EQ(r.file, "BBMgr_HarmanMPF");
}

// ---- Harman V2: the valid-page counts ------------------------------------------

// Six partitions; partition 6 is blocks 100..109 with three image blocks.
std::vector<Part> SixParts() {
  // The setting names count partitions from 1, so index 4 is partition 5, with image blocks 80 to
  // 89, and index 5 is partition 6, with image blocks 100 to 102.
  return {{0, 19, 10}, {20, 39, 10}, {40, 59, 10}, {60, 79, 10}, {80, 99, 10}, {100, 109, 3}};
}

struct ValidCase {
  const char* name;
  uint32_t valid6;
  uint32_t lastProgrammed;  // highest page of block 102 handed out
};
// The limit is the count less the pages of the whole blocks in front. For partition 6 those are
// blocks 100 and 101, or 128 pages: 140 - 128 = 12 and 191 - 128 = 63. For 10 the unsigned result
// is 4294967178, above any page number.
const ValidCase kValid[] = {
    {"TailHeldBack", 140, 12},
    {"CountIsWhole", 191, 63},
    // Below the whole blocks in front the difference wraps: nothing held.
    {"CountWraps", 10, 63},
};

TEST(HarmanV2, ValidPagesOfTheLastImageBlock) {
  for (const ValidCase& c : kValid) {
    SCOPED_TRACE(c.name);
    Geometry geo;
    // The host image has to reach block 109, the end of partition 6, because the slice below
    // covers blocks 80 to 109.
    geo.imageBlocks = 110;
    SchemeHarness h(geo);
    partmodel::SetQmp(h.Host(), SixParts());
    h.Host().SettingSet("QMP Partition 5 validpagecnt", 640);
    h.Host().SettingSet("QMP Partition 6 validpagecnt", c.valid6);
    ASSERT_NE(h.Build(221), nullptr);
    EXPECT_FALSE(h.PowerUp(BadBlocks{}));
    ImagePageInfo info = h.Slice(80, 30);
    // Block 89 ends partition 5, blocks 100 and 101 are the whole blocks in front, and 102 is the
    // only one where pages can be held back.
    for (uint32_t block : {89u, 100u, 101u, 102u}) {
      for (uint32_t page = 0; page < 64; ++page) {
        // Starts at the other mode, so the check after the call proves that PageDataGet set it.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
        h.Scheme()->PageDataGet(block, page, mode, data, info);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        const bool programmed = block != 102 || page <= c.lastProgrammed;
        // Addresses are compared, not contents: the scheme must point straight into the host
        // image. Block 102 page 12 is image page 102 * 64 + 12 = 6540. A held-back page gives
        // null.
        const unsigned char* want =
            programmed ? h.Host().Image().data() + (uint64_t{block} * 64 + page) * geo.PageBytes() : nullptr;
        ASSERT_EQ(data[0], want) << "block " << block << " page " << page;
        for (int d = 1; d < 4; ++d) EXPECT_EQ(data[d], data[0]);
      }
    }
    // Partition 5's last image block (89) is whole at 640 = 10 blocks.
  }
}

TEST(HarmanV2, CountsReadOnlyForLeadingUsedPartitionsFromFive) {
  // Partition 3 unused: two partitions in use, nothing read.
  std::vector<Part> parts = SixParts();
  // The gap ends the run of used partitions at two. Partitions 4 to 6 are still set but must not
  // bring the count to five.
  parts[2] = {kNone, kNone, kNone};
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), parts);
  ASSERT_NE(h.Build(221), nullptr);
  for (const std::string& n : h.Host().SettingLookups())
    EXPECT_EQ(n.find("validpagecnt"), std::string::npos) << n;

  // Six in use and partition 6's count missing.
  SchemeHarness h2;
  partmodel::SetQmp(h2.Host(), SixParts());
  // Partition 5's count is present, so the raise below must name partition 6, and a missing count
  // is an error rather than a default.
  h2.Host().SettingSet("QMP Partition 5 validpagecnt", 640);
  const sim::HostRaise r = partmodel::RaiseOf([&] { h2.Build(221); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "Missing parameter: QMP Partition 6 validpagecnt");
  EXPECT_EQ(r.file, "BBMgr_HarmanMPF_V2");
}

// ---- Broadcom: the start offset and the placement ------------------------------

struct OffsetCase {
  uint32_t blocks;
  uint32_t offset;
  const char* line;
};
// For the two small devices the offset is 512 MiB less the device size: 1024 blocks of 128 KiB are
// 0x08000000 bytes, which leaves 0x18000000. The 1 GiB device gets 0.
const OffsetCase kOffsets[] = {
    {1024, 0x18000000u, "m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n"},
    {2048, 0x10000000u, "m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n"},
    {8192, 0, "m_dev_blocks = 8192, m_dwStartOffset = 0x   0\n"},
};

TEST(BroadcomXor, StartOffsetFollowsTheDeviceSize) {
  for (const OffsetCase& c : kOffsets) {
    Geometry geo;
    geo.devBlocks = geo.imgBlocks = c.blocks;
    SchemeHarness h(geo);
    partmodel::SetQmp(h.Host(), {{0, 99, 90}});
    // The line is printed while the scheme is built, so the capture has to be on and empty before
    // Build.
    plat::DebugPortCapture(true);
    plat::DebugPortClear();
    ASSERT_NE(h.Build(86), nullptr);
    EXPECT_NE(plat::DebugPortText().find(c.line), std::string::npos) << plat::DebugPortText();
    plat::DebugPortCapture(false);
    EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), 0);
    EXPECT_EQ(h.Scheme()->GetSpecialBBmark(), nullptr);
  }
}

TEST(BroadcomXor, PiecesOfTheLowSpaceInReverseOrder) {
  Geometry geo;
  geo.devBlocks = geo.imgBlocks = 1024;  // 128 MiB of 128 KiB blocks
  SchemeHarness h(geo);
  partmodel::SetQmp(h.Host(), {{0, 1023, 1000}});
  ASSERT_NE(h.Build(86), nullptr);
  BadBlocks bad;
  // Block 992 is where logical block 0 would go, so this one bad block shifts everything behind it
  // on DUT 1, while DUT 0 shows the undisturbed order.
  bad[1] = {992};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0);
  auto at = [&](uint32_t logical, int dut) {
    uint32_t phys[4] = {0, 0, 0, 0};
    h.Scheme()->BlockNumTranslate(logical, phys);
    return phys[dut];
  };
  // On this device the undisturbed place is the logical number XOR 0x3E0: 0 gives 992, 32 gives
  // 960 and 1023 gives 31.
  EXPECT_EQ(at(0, 0), 992u);
  EXPECT_EQ(at(31, 0), 1023u);
  EXPECT_EQ(at(32, 0), 960u);
  EXPECT_EQ(at(1023, 0), 31u);
  // Block 992 bad on DUT 1: every later block takes the next place.
  EXPECT_EQ(at(0, 1), 993u);
  EXPECT_EQ(at(1, 1), 994u);
  // Position 31 now holds logical block 30, so 31 moves to position 32, the first block of the
  // next piece.
  EXPECT_EQ(at(31, 1), 960u);
  h.CheckLayout();
}

TEST(BroadcomXor, PartitionBeyondTheLowSpaceIsPlacedPlainly) {
  Geometry geo;
  geo.devBlocks = geo.imgBlocks = 8192;  // 1 GiB
  SchemeHarness h(geo);
  // The low space is 512 MiB, or blocks 0 to 4095. Partition 0 lies inside it and gets the XOR;
  // the one from 5000 lies above it and only skips bad blocks.
  partmodel::SetQmp(h.Host(), {{0, 99, 90}, {5000, 5999, 900}});
  ASSERT_NE(h.Build(86), nullptr);
  BadBlocks bad;
  bad[0] = {5000, 5001};
  EXPECT_FALSE(h.PowerUp(bad));
  uint32_t phys[4] = {0, 0, 0, 0};
  h.Scheme()->BlockNumTranslate(5000, phys);
  EXPECT_EQ(phys[0], 5002u);
  EXPECT_EQ(phys[1], 5000u);
  h.Scheme()->BlockNumTranslate(0, phys);
  EXPECT_EQ(phys[0], 0xFE0u);
  h.CheckLayout();
}

// A 384 MiB device gets the offset 0: the XOR places blocks past its end.
// Those image blocks stay unmapped and the DUTs are reported, once each.
TEST(BroadcomXor, PlacesPastTheDeviceEndStayUnmapped) {
  Geometry geo;
  geo.devBlocks = geo.imgBlocks = 3072;
  SchemeHarness h(geo);
  partmodel::SetQmp(h.Host(), {{0, 99, 90}});
  ASSERT_NE(h.Build(86), nullptr);
  EXPECT_FALSE(h.PowerUp(BadBlocks{}));
  EXPECT_EQ(h.FailedDuts(), 0xF);
  // Ninety image blocks have no place on each DUT, yet one line per DUT is expected. Logical 0
  // would go to 4064 and 89 to 4025, both above the last block, 3071.
  EXPECT_EQ(h.LogLines("Not enough blocks").size(), 4u);
  uint32_t phys[4] = {0, 0, 0, 0};
  h.Scheme()->BlockNumTranslate(0, phys);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], kNone);
}

// ---- Destructor lines --------------------------------------------------------------

TEST(QmpOwnLayouts, DestructorsPrintTheirLines) {
  const struct {
    uint32_t scheme;
    const char* text;
  } rows[] = {{190, "BBMgr_HarmanMPF: dtor\n"},
              {221, "BBMgr_HarmanMPF_V2: dtor\n"},
              {86, "BBMgr_BH200_Broadcom: dtor\n"}};
  for (const auto& r : rows) {
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), kParts);
    ASSERT_NE(h.Build(r.scheme), nullptr);
    plat::DebugPortCapture(true);
    plat::DebugPortClear();
    h.Destroy();
    // Position 0 means the scheme's own line comes first; text printed after it, as by a base
    // class destructor, is allowed.
    EXPECT_EQ(plat::DebugPortText().find(r.text), 0u) << plat::DebugPortText();
    plat::DebugPortCapture(false);
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  }
}

}  // namespace
