// The QMP layout copies: Infinion (136) with its own setting names, Marvell
// (105) without the tail behind partition 16 and without commits, and 217
// with its page-size table length; their mark tables and settings errors.
#include <gtest/gtest.h>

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

// The 48 settings under prefix ("QMP" or "IMP"), -1 behind the given ones.
void SetParts(sim::SimHost& host, const char* prefix, const std::vector<Part>& parts) {
  for (uint32_t i = 0; i < 16; ++i) {
    const std::string n = std::string(prefix) + " Partition " + std::to_string(i + 1);
    const bool used = i < parts.size();
    host.SettingSet(n + " Start", used ? parts[i].start : kNone);
    host.SettingSet(n + " End", used ? parts[i].end : kNone);
    host.SettingSet(n + " Length", used ? parts[i].len : kNone);
  }
}

struct Row {
  uint32_t number;
  const char* name;
  const char* prefix;
  const char* shortFmt;  // ends in the socket number
};
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}
const Row kSchemes[] = {{136, "Infinion", "IMP", " on DUT"},
                        {105, "Marvell", "QMP", " on DUT"},
                        {217, "QmpOmap", "QMP", " on SKT "}};
const std::vector<Part> kParts = {{0, 99, 90}, {100, 2999, 2850}, {3000, 4095, 1000}};

using Param = std::tuple<Row, Pattern>;
class QmpCopies : public ::testing::TestWithParam<Param> {};

TEST_P(QmpCopies, PlaceEveryImageBlockOnItsPartitionsGoodBlocks) {
  const Row& scheme = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  const uint32_t seed = 0xC0B000u + static_cast<uint32_t>(pattern) * 7u + scheme.number;
  SchemeHarness h;
  std::ostringstream ctx;
  ctx << "scheme " << scheme.number << " pattern " << harness::PatternName(pattern) << " seed 0x" << std::hex
      << seed;
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());
  SetParts(h.Host(), scheme.prefix, kParts);
  ASSERT_NE(h.Build(scheme.number), nullptr);
  for (uint32_t b = 0; b < h.Geo().devBlocks; ++b) {
    bool image = false;
    for (const Part& p : kParts) image = image || (b >= p.start && b < p.start + p.len);
    ASSERT_EQ(h.Host().SectorSelected(1, b), image) << "block " << b;
  }
  EXPECT_EQ(h.Host().SectorCommits() == 0, scheme.number == 105);

  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], h.Geo().badMax);
    const partmodel::DutLayout want = partmodel::ExpectedLayout(kParts, listed, h.Geo().devBlocks);
    if (partmodel::BaseFails(bad[d], h.Geo().badMax) || want.shortOfBlocks)
      failing |= static_cast<uint8_t>(1u << d);
    for (uint32_t j : want.shortParts) {
      const std::string line = "Not enough blocks in partition " + std::to_string(j) + scheme.shortFmt +
                               std::to_string(4 - d) + " \n";
      EXPECT_TRUE(h.LogHas(line)) << line;
    }
    for (const Part& p : kParts) {
      for (uint32_t l = p.start; l < p.start + p.len; ++l) {
        uint32_t phys[4] = {0, 0, 0, 0};
        h.Scheme()->BlockNumTranslate(l, phys);
        ASSERT_EQ(phys[d], want.map[l]) << "DUT " << d << " logical " << l;
      }
    }
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  h.CheckImagePages(0, 2, failing);
  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u) << "host memory not returned";
}

INSTANTIATE_TEST_SUITE_P(Harness, QmpCopies,
                         ::testing::Combine(::testing::ValuesIn(kSchemes),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

// Sixteen used partitions, the last ending well before the device's end.
TEST(QmpCopies, MarvellKeepsTheTailBehindPartitionSixteen) {
  std::vector<Part> parts;
  for (uint32_t i = 0; i < 16; ++i) parts.push_back({i * 100, i * 100 + 99, 90});
  for (uint32_t scheme : {105u, 217u}) {
    SchemeHarness h;
    SetParts(h.Host(), "QMP", parts);
    ASSERT_NE(h.Build(scheme), nullptr);
    EXPECT_FALSE(h.Host().SectorSelected(1, 95));
    EXPECT_TRUE(h.Host().SectorSelected(1, 1589));
    EXPECT_EQ(h.Host().SectorSelected(1, 1590), scheme == 105) << scheme;
    EXPECT_EQ(h.Host().SectorSelected(1, 4095), scheme == 105) << scheme;
    EXPECT_EQ(h.Host().SectorCommits(), scheme == 105 ? 0 : 16);
  }
}

// 217 is the template under another number: the same selection and maps.
TEST(QmpCopies, OmapMatchesTheTemplate) {
  const BadBlocks bad = harness::MakePattern(Pattern::Random, Geometry(), 0x217);
  std::vector<std::vector<uint32_t>> maps[2];
  std::vector<bool> selected[2];
  const uint32_t schemes[2] = {26, 217};
  for (int s = 0; s < 2; ++s) {
    SchemeHarness h;
    SetParts(h.Host(), "QMP", {{10, 99, 80}, {200, 2999, 2700}});
    ASSERT_NE(h.Build(schemes[s]), nullptr);
    EXPECT_FALSE(h.PowerUp(bad));
    for (int d = 0; d < 4; ++d) maps[s].push_back(h.Map(d));
    for (uint32_t b = 0; b < h.Geo().devBlocks; ++b) selected[s].push_back(h.Host().SectorSelected(1, b));
  }
  EXPECT_EQ(maps[0], maps[1]);
  EXPECT_EQ(selected[0], selected[1]);
}

// ---- Mark tables -----------------------------------------------------------------

struct MarkCase {
  const char* name;
  uint32_t scheme;
  uint32_t mainWords;
  unsigned char width;
  int has;
  uint32_t entries;
  std::vector<std::pair<uint32_t, unsigned short>> set;  // entries not 0
};
const MarkCase kMarks[] = {
    {"Infinion8bit2048", 136, 2048, 8, 1, 55, {{0, 3}, {52, 3}, {53, 3}, {54, 15}}},
    {"Infinion16bit", 136, 1024, 16, 1, 55, {{0, 1}, {26, 1}, {27, 1}, {28, 15}}},
    {"Infinion8bit512", 136, 512, 8, 0, 55, {{0, 3}, {52, 3}, {53, 3}, {54, 15}}},
    {"Marvell8bit", 105, 2048, 8, 1, 9, {{0, 3}, {5, 3}, {6, 15}}},
    {"Marvell16bit", 105, 1024, 16, 1, 9, {{0, 1}, {5, 1}, {6, 15}}},
    {"Omap8bit2048", 217, 2048, 8, 1, 64, {{0, 3}, {63, 15}}},
    {"Omap8bit512", 217, 512, 8, 1, 16, {{0, 3}, {5, 3}, {15, 15}}},
    {"Omap16bit4096", 217, 2048, 16, 1, 224, {{0, 1}, {223, 15}}},
};
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

class CopyMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(CopyMarks, TableAsTheSchemeLaysItOut) {
  const MarkCase& c = GetParam();
  Geometry geo;
  geo.mainWords = c.mainWords;
  geo.spareWords = c.mainWords / 32;
  geo.width = c.width;
  SchemeHarness h(geo);
  SetParts(h.Host(), c.scheme == 136 ? "IMP" : "QMP", kParts);
  ASSERT_NE(h.Build(c.scheme), nullptr);
  EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), c.has);
  std::vector<unsigned short> want(c.entries, 0);
  for (const auto& e : c.set) want[e.first] = e.second;
  const unsigned short* t = h.Scheme()->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::vector<unsigned short>(t, t + c.entries), want);
}

INSTANTIATE_TEST_SUITE_P(Copies, CopyMarks, ::testing::ValuesIn(kMarks),
                         [](const ::testing::TestParamInfo<MarkCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- Settings errors and destructor lines ------------------------------------------

struct ErrCase {
  const char* name;
  uint32_t scheme;
  const char* file;
  const char* remove;  // setting left out, or null
  uint32_t end1;       // End of partition 1
  unsigned char width;
  const char* message;
};
const ErrCase kErrors[] = {
    {"InfinionMissing", 136, "BBMgr_InfinionMPF", "IMP Partition 3 Length", 99, 16,
     "Missing parameter: IMP Partition 3 Length"},
    {"InfinionEnd", 136, "BBMgr_InfinionMPF", nullptr, 4097, 16,
     "Partition End Address exceeds device size. Partition 1 (Start 0, End 4097, Length 90) reaches past the "
     "device's last block 4095."},
    {"InfinionWidth", 136, "BBMgr_InfinionMPF", nullptr, 99, 32,
     "device data width specified niether 16 nor 8!?"},
    {"MarvellMissing", 105, "BBMgr_Marvell", "QMP Partition 16 Start", 99, 16,
     "Missing parameter: QMP Partition 16 Start"},
    {"MarvellEnd", 105, "BBMgr_Marvell", nullptr, 4097, 16,
     "Partition End Address exceeds device size. Partition 1 (Start 0, End 4097, Length 90) reaches past the "
     "device's last block 4095."},
    {"MarvellWidth", 105, "BBMgr_Marvell", nullptr, 99, 32, "device data width specified niether 16 nor 8!?"},
    {"OmapMissing", 217, "BBMgr_Skip_MPF_OMAP", "QMP Partition 1 End", 99, 16,
     "Missing parameter: QMP Partition 1 End"},
    {"OmapEnd", 217, "BBMgr_Skip_MPF_OMAP", nullptr, 4097, 16,
     "Partition End Address exceeds device size. Partition 1 (Start 0, End 4097, Length 90) reaches past the "
     "device's last block 4095."},
    {"OmapWidth", 217, "BBMgr_Skip_MPF_OMAP", nullptr, 99, 32,
     "device data width specified niether 16 nor 8!?"},
};

TEST(CopySettings, ErrorsNameTheSchemesFile) {
  for (const ErrCase& c : kErrors) {
    SCOPED_TRACE(c.name);
    Geometry geo;
    geo.width = c.width;
    SchemeHarness h(geo);
    SetParts(h.Host(), c.scheme == 136 ? "IMP" : "QMP", {{0, c.end1, 90}});
    if (c.remove != nullptr) h.Host().SettingRemove(c.remove);
    const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(c.scheme); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.file, c.file);
  }
}

TEST(CopySettings, DestructorsPrintTheirLines) {
  const struct {
    uint32_t scheme;
    const char* text;
  } rows[] = {{136, "BBMgr_InfinionMPF: dtor\n"},
              {105, "BBMgr_Marvell: dtor\n"},
              {217, "BBMgr_Skip_MPF_OMAP: dtor\n"}};
  for (const auto& r : rows) {
    SchemeHarness h;
    SetParts(h.Host(), r.scheme == 136 ? "IMP" : "QMP", kParts);
    ASSERT_NE(h.Build(r.scheme), nullptr);
    plat::DebugPortCapture(true);
    plat::DebugPortClear();
    h.Destroy();
    EXPECT_EQ(plat::DebugPortText().find(r.text), 0u) << plat::DebugPortText();
    plat::DebugPortCapture(false);
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  }
}

}  // namespace
