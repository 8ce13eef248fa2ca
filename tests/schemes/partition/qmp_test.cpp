// The QMP template (26) and the generic family (116, 114, 129): the
// partition map's edge cases, the unmapped rule, the host's selection, the
// settings' errors and the special bad-block mark tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_GenericMPF.h"
#include "schemes/partition/BBMgr_NFC_ECC_Multiple_Partition.h"
#include "schemes/partition/BBMgr_QMP_spBBM.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/partition/PartitionModel.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::SchemeHarness;
using partmodel::kNone;
using partmodel::Part;
using partmodel::RaiseOf;

// ---- The map: one table of cases, run on the template and the generic scheme

struct Pin {
  int dut;
  uint32_t logical;
  uint32_t physical;
};

struct MapCase {
  const char* name;
  std::vector<Part> parts;
  BadBlocks bad;
  uint8_t failing;
  std::vector<std::string> lines;  // "partition,socket" of the shortage lines
  std::vector<Pin> pins;
};

const MapCase kMapCases[] = {
    // Two bad blocks on a reserve of two: the eight image blocks fill the
    // partition to its end block.
    {"ExactlyFull",
     {{10, 19, 8}},
     {{{12, 13}, {}, {}, {}}},
     0,
     {},
     {{0, 11, 11}, {0, 12, 14}, {0, 17, 19}, {1, 12, 12}}},
    // One more: DUT 0 fails, and its last image block is not pushed onto
    // block 20 but left unmapped.
    {"OneShort",
     {{10, 19, 8}},
     {{{12, 13, 14}, {}, {}, {}}},
     0x1,
     {"0,4"},
     {{0, 16, 19}, {0, 17, kNone}, {2, 17, 17}}},
    // Bad blocks right outside a partition do not count for it; a bad end
    // block and a bad start block of the next partition each take one spare.
    {"BadAtBoundaries",
     {{10, 19, 8}, {20, 29, 8}},
     {{{}, {9, 19, 20, 30}, {}, {}}},
     0,
     {},
     {{1, 10, 10}, {1, 17, 17}, {1, 20, 21}, {1, 27, 28}}},
    // Bad blocks at Start and Start + 1 on DUT 2 only.
    {"BadAtStartOneDut",
     {{100, 199, 90}},
     {{{}, {}, {100, 101}, {}}},
     0,
     {},
     {{2, 100, 102}, {0, 100, 100}, {3, 150, 150}}},
    // The third partition short on DUT 0: named by its index, socket 4.
    {"ThirdPartitionShort",
     {{10, 19, 9}, {20, 29, 9}, {30, 39, 9}},
     {{{31, 32}, {}, {}, {}}},
     0x1,
     {"2,4"},
     {{0, 30, 30}, {0, 37, 39}, {0, 38, kNone}}},
    // A Length above the partition's size leaves no reserve at all: every
    // DUT is short, with or without bad blocks.
    {"LengthAboveSize", {{10, 19, 12}}, {{{}, {}, {}, {}}}, 0xF, {"0,4", "0,3", "0,2", "0,1"}, {{0, 19, 19}}},
    // Length 0: the whole partition is reserve.
    {"ZeroLength", {{10, 19, 0}, {20, 29, 10}}, {{{10, 11}, {}, {}, {}}}, 0, {}, {{0, 20, 20}, {0, 29, 29}}},
};

struct MapParam {
  uint32_t scheme;
  const char* fmt;  // shortage line with partition and socket
  const MapCase* c;
};
void PrintTo(const MapParam& p, std::ostream* os) {
  *os << p.scheme << "_" << p.c->name;
}

std::vector<MapParam> MapParams() {
  std::vector<MapParam> out;
  for (const MapCase& c : kMapCases) {
    out.push_back({26, "Not enough blocks in partition %s on SKT %s \n", &c});
    out.push_back({116, "Not enough blocks in partition %s on DUT%s \n", &c});
  }
  return out;
}

class QmpMap : public ::testing::TestWithParam<MapParam> {};

TEST_P(QmpMap, PlacesImageBlocksAndReportsShortDuts) {
  const MapParam& p = GetParam();
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), p.c->parts);
  ASSERT_NE(h.Build(p.scheme), nullptr);
  EXPECT_FALSE(h.PowerUp(p.c->bad));

  EXPECT_EQ(h.FailedDuts(), p.c->failing);
  std::vector<std::string> lines;
  for (const std::string& pair : p.c->lines) {
    const std::string part = pair.substr(0, pair.find(','));
    const std::string skt = pair.substr(pair.find(',') + 1);
    char line[96];
    snprintf(line, sizeof line, p.fmt, part.c_str(), skt.c_str());
    lines.push_back(line);
  }
  EXPECT_EQ(h.LogLines("Not enough blocks"), lines);
  for (const Pin& pin : p.c->pins) {
    uint32_t phys[4] = {0, 0, 0, 0};
    h.Scheme()->BlockNumTranslate(pin.logical, phys);
    EXPECT_EQ(phys[pin.dut], pin.physical) << "DUT " << pin.dut << " logical " << pin.logical;
  }
  // The counts per partition are the listed bad blocks inside [Start, End].
  auto* q = static_cast<QmpPartitionScheme*>(h.Scheme());
  for (int d = 0; d < 4; ++d) {
    for (size_t j = 0; j < p.c->parts.size(); ++j) {
      uint32_t n = 0;
      for (uint32_t b : p.c->bad[d]) n += (b >= p.c->parts[j].start && b <= p.c->parts[j].end) ? 1 : 0;
      EXPECT_EQ(q->m_part_bad_cnt[d][j], n) << "DUT " << d << " partition " << j;
    }
  }
  h.CheckLayout(p.c->failing);
}

INSTANTIATE_TEST_SUITE_P(Cases, QmpMap, ::testing::ValuesIn(MapParams()),
                         [](const ::testing::TestParamInfo<MapParam>& i) {
                           return std::to_string(i.param.scheme) + "_" + i.param.c->name;
                         });

// ---- The unmapped rule ------------------------------------------------------

// A DUT short of blocks is left out of the image block it has no block for;
// a block outside every partition is written nowhere; read skips a block a
// switched-on DUT has no block for.
TEST(QmpUnmapped, NeverReachTheDevice) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), {{1, 3, 2}});
  ASSERT_NE(h.Build(26), nullptr);
  h.PowerUp({{{1, 2}, {}, {}, {}}});
  ASSERT_EQ(h.FailedDuts(), 0x1);
  BadBlockMgr* s = h.Scheme();
  ImagePageInfo info = h.Slice(0, 4);
  const uint8_t* image = h.Host().Image().data();
  const uint32_t page = h.Geo().PageBytes() * h.Geo().pagesPerBlk;

  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {};
  s->PageDataGet(1, 0, mode, data, info);  // DUT 0 places it on block 3
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0], image + page);

  s->PageDataGet(2, 0, mode, data, info);  // no good block left on DUT 0
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(data[0], nullptr);
  for (int d = 1; d < 4; ++d) EXPECT_EQ(data[d], image + 2 * page) << "DUT " << d;

  s->PageDataGet(0, 0, mode, data, info);  // outside the partitions
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0], nullptr);

  unsigned char* dest = nullptr;
  s->PageDataGetRead(2, 0, dest, info);
  EXPECT_EQ(dest, nullptr);
  h.ActiveMaskSet(0xE);
  s->PageDataGetRead(2, 0, dest, info);
  EXPECT_EQ(dest, image + 2 * page);
}

// ---- Selection ----------------------------------------------------------------

std::vector<bool> Selection(SchemeHarness& h) {
  std::vector<bool> sel;
  for (uint32_t b = 0; b < h.Geo().devBlocks; ++b) sel.push_back(h.Host().SectorSelected(1, b));
  return sel;
}
std::vector<bool> ImageRanges(const std::vector<Part>& parts, uint32_t dev) {
  std::vector<bool> sel(dev, false);
  for (const Part& p : parts) {
    for (uint32_t b = p.start; b < p.start + p.len && b < dev; ++b) sel[b] = true;
  }
  return sel;
}

struct SelectCase {
  const char* name;
  std::vector<Part> parts;
  std::vector<uint32_t> gaps;  // m_part_gap, QMP only
};

std::vector<Part> SixteenParts() {
  std::vector<Part> parts;
  for (uint32_t i = 0; i < 16; ++i) parts.push_back({5 + 250 * i, 5 + 250 * i + 199, 150});
  return parts;
}

class QmpSelection : public ::testing::TestWithParam<SelectCase> {};

TEST_P(QmpSelection, LeavesExactlyTheImageRangesSelected) {
  const SelectCase& c = GetParam();
  for (uint32_t scheme : {26u, 116u}) {
    SCOPED_TRACE(scheme);
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), c.parts);
    ASSERT_NE(h.Build(scheme), nullptr);
    EXPECT_EQ(Selection(h), ImageRanges(c.parts, h.Geo().devBlocks));
    // The template commits once per partition slot; the generic scheme not.
    EXPECT_EQ(h.Host().SectorCommits(), scheme == 26 ? 16 : 0);
    if (scheme == 26 && !c.gaps.empty()) {
      auto* q = static_cast<BBMgr_QualcommMPF*>(h.Scheme());
      EXPECT_EQ(std::vector<uint32_t>(q->m_part_gap, q->m_part_gap + 16), c.gaps);
    }
    // Nothing beyond the device was touched.
    EXPECT_TRUE(h.Host().SectorSelected(1, h.Geo().devBlocks));
  }
}

const SelectCase kSelectCases[] = {
    {"TwoPartitions", {{3, 99, 90}, {120, 499, 300}}, {3, 27, 3676, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"AllSixteen",
     SixteenParts(),
     {5, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
    {"EndsAtDeviceEnd", {{0, 99, 100}, {100, 4095, 3996}}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // Layouts outside the template's rules: an unused first slot, overlap.
    {"UnusedFirstSlot", {{kNone, kNone, kNone}, {200, 299, 50}}, {}},
    {"Overlapping", {{100, 299, 150}, {200, 399, 150}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, QmpSelection, ::testing::ValuesIn(kSelectCases),
                         [](const ::testing::TestParamInfo<SelectCase>& i) { return i.param.name; });

// Start at the device's end, End one less, Length 0: passes, selects and
// maps nothing.
TEST(GenericMpf, EmptyPartitionAtTheDeviceEnd) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), {{0, 9, 10}, {4096, 4095, 0}});
  ASSERT_NE(h.Build(116), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Selection(h), ImageRanges({{0, 9, 10}}, 4096));
  EXPECT_EQ(h.Map(0)[10], kNone);
}

// The End checks run before any block is deselected; the Start and Length
// checks partition by partition after the whole device is deselected, so a
// refused second partition leaves the first one selected.
TEST(GenericMpf, RefusedPartitionLeavesTheEarlierOnesSelected) {
  for (bool endRefused : {false, true}) {
    SCOPED_TRACE(endRefused);
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), {{10, 19, 8}, {20, endRefused ? 4097u : 29u, endRefused ? 8u : 4090u}});
    const sim::HostRaise r = RaiseOf([&] { h.Build(116); });
    EXPECT_EQ(r.message, endRefused
                             ? "Partition End Address exceeds device size. Partition 2 (Start 20, End "
                               "4097, Length 8) reaches past the device's last block 4095."
                             : "Partition Length is invalid value. Partition 2 (Start 20, End 29, Length "
                               "4090) reaches past the device's last block 4095.");
    const std::vector<bool> want =
        endRefused ? std::vector<bool>(4096, true) : ImageRanges({{10, 19, 8}}, h.Geo().devBlocks);
    EXPECT_EQ(Selection(h), want);
  }
}

// ---- Setting errors ------------------------------------------------------------

struct ErrorCase {
  const char* name;
  uint32_t scheme;
  std::vector<Part> parts;
  const char* removed;  // setting taken away, or null
  bool atPowerUp;
  uint32_t code;
  const char* file;
  const char* message;
};

const ErrorCase kErrorCases[] = {
    {"MissingFirst",
     26,
     {{0, 9, 5}},
     "QMP Partition 1 Start",
     false,
     553,
     "BBMgr_QualcommMPF",
     "Missing parameter: QMP Partition 1 Start"},
    {"MissingUnusedLength",
     116,
     {{0, 9, 5}},
     "QMP Partition 16 Length",
     false,
     553,
     "BBMgr_GenericMPF",
     "Missing parameter: QMP Partition 16 Length"},
    {"EndBeyondDevice",
     26,
     {{0, 4097, 5}},
     nullptr,
     false,
     553,
     "BBMgr_QualcommMPF",
     "Partition End Address exceeds device size. Partition 1 (Start 0, End 4097, Length 5) reaches past the "
     "device's last block 4095."},
    {"EndBeyondDeviceGeneric",
     116,
     {{0, 9, 5}, {10, 4097, 5}},
     nullptr,
     false,
     553,
     "BBMgr_GenericMPF",
     "Partition End Address exceeds device size. Partition 2 (Start 10, End 4097, Length 5) reaches past the "
     "device's last block 4095."},
    {"EndAtDeviceCount",
     26,
     {{0, 4096, 5}},
     nullptr,
     false,
     553,
     "BBMgr_QualcommMPF",
     "Partition 1 (Start 0, End 4096, Length 5) reaches past the device's last block 4095."},
    {"EndAtDeviceCountGeneric",
     116,
     {{0, 4096, 5}},
     nullptr,
     false,
     553,
     "BBMgr_GenericMPF",
     "Partition 1 (Start 0, End 4096, Length 5) reaches past the device's last block 4095."},
    {"UsedStartUnusedEnd",
     26,
     {{10, kNone, 5}},
     nullptr,
     false,
     553,
     "BBMgr_QualcommMPF",
     "Partition 1 (Start 10, End 4294967295, Length 5) reaches past the device's last block 4095."},
    // A Start negative as a signed value (not -1): both refuse it at
    // Initialize, the generic scheme with its own text.
    {"StartNegative",
     26,
     {{0x80000000u, 10, 5}},
     nullptr,
     false,
     553,
     "BBMgr_QualcommMPF",
     "Partition 1 (Start 2147483648, End 10, Length 5) reaches past the device's last block 4095."},
    {"StartNegativeGeneric",
     116,
     {{0x80000000u, 10, 5}},
     nullptr,
     false,
     553,
     "BBMgr_GenericMPF",
     "Partition Start Address is invalid value. Partition 1 (Start 2147483648, End 10, Length 5) reaches "
     "past the device's last block 4095."},
    {"StartBeyondDevice",
     116,
     {{4097, 4095, 0}},
     nullptr,
     false,
     553,
     "BBMgr_GenericMPF",
     "Partition Start Address is invalid value. Partition 1 (Start 4097, End 4095, Length 0) reaches past "
     "the device's last block 4095."},
    {"LengthOnePastDevice",
     116,
     {{4000, 4095, 97}},
     nullptr,
     false,
     553,
     "BBMgr_GenericMPF",
     "Partition Length is invalid value. Partition 1 (Start 4000, End 4095, Length 97) reaches past the "
     "device's last block 4095."},
    // Start + Length wraps the 32-bit sum back into the device.
    {"LengthWraps",
     116,
     {{10, 19, 0xFFFFFFF8u}},
     nullptr,
     false,
     553,
     "BBMgr_GenericMPF",
     "Partition Length is invalid value. Partition 1 (Start 10, End 19, Length 4294967288) reaches past the "
     "device's last block 4095."},
};

class QmpErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(QmpErrors, Raise) {
  const ErrorCase& c = GetParam();
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), c.parts);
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

INSTANTIATE_TEST_SUITE_P(Settings, QmpErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) { return i.param.name; });

// ---- Special bad-block mark tables --------------------------------------------

struct MarkCase {
  const char* name;
  uint32_t scheme;
  uint32_t mainWords;
  uint32_t spareWords;
  unsigned char width;
  std::vector<std::pair<const char*, uint32_t>> settings;
  int has;
  std::vector<unsigned short> table;  // up to and with the end code
};

std::vector<unsigned short> Table(size_t n, std::vector<std::pair<size_t, unsigned short>> set) {
  std::vector<unsigned short> t(n, 0);
  for (auto& e : set) t[e.first] = e.second;
  t[n - 1] = 15;
  return t;
}

const MarkCase kMarkCases[] = {
    {"Qmp8BitSmallPage", 26, 512, 16, 8, {}, 1, Table(16, {{0, 3}, {5, 3}})},
    {"Qmp8BitLargePage", 26, 2048, 64, 8, {}, 1, Table(64, {{0, 3}})},
    {"Qmp8BitMarkOffset",
     26,
     2048,
     64,
     8,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}},
     1,
     Table(64, {{0, 3}, {9, 3}})},
    {"Qmp16BitMasks2",
     26,
     256,
     8,
     16,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 6}, {"Bad Block Mark Masks", 2}},
     1,
     Table(16, {{0, 5}, {5, 5}, {6, 5}})},
    {"Qmp16BitMasks1",
     26,
     1024,
     32,
     16,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 1}},
     1,
     Table(64, {{0, 3}, {2, 3}})},
    // Masks apply only with the mark valid.
    {"Qmp16BitMasksWithoutValid",
     26,
     256,
     8,
     16,
     {{"Bad Block Mark Masks", 2}},
     1,
     Table(16, {{0, 1}, {5, 1}})},
    // An offset on the end code is ignored.
    {"Qmp16BitOffsetOnEnd",
     26,
     256,
     8,
     16,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 15}},
     1,
     Table(16, {{0, 1}, {5, 1}})},
    {"Generic8Bit", 116, 512, 16, 8, {}, 1, {3, 0, 0, 0, 0, 3, 15}},
    {"Generic16BitLargePage", 116, 1024, 32, 16, {}, 0, {1, 0, 0, 0, 0, 1, 15}},
    {"Nfc8Bit", 129, 2048, 64, 8, {}, 1, Table(55, {{0, 3}, {53, 3}})},
    {"Nfc16Bit", 129, 1024, 32, 16, {}, 1, {1, 0, 0, 0, 0, 1, 15}},
};

class MarkTables : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkTables, HoldTheirGoldenEntries) {
  const MarkCase& c = GetParam();
  Geometry g;
  g.devBlocks = 256;
  g.imgBlocks = 256;
  g.badMax = 10;
  g.mainWords = c.mainWords;
  g.spareWords = c.spareWords;
  g.width = c.width;
  g.imageBlocks = 1;
  SchemeHarness h(g);
  partmodel::SetQmp(h.Host(), {{0, 255, 250}});
  for (auto& s : c.settings) h.Host().SettingSet(s.first, s.second);
  ASSERT_NE(h.Build(c.scheme), nullptr);
  EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), c.has);
  const unsigned short* t = h.Scheme()->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::vector<unsigned short>(t, t + c.table.size()), c.table);
}

INSTANTIATE_TEST_SUITE_P(Golden, MarkTables, ::testing::ValuesIn(kMarkCases),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return i.param.name; });

TEST(NfcMpf, FillsBadBlocksWithZerosAndKeepsTheGenericTableToo) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), {{0, 99, 90}});
  ASSERT_NE(h.Build(129), nullptr);
  auto* s = static_cast<BBMgr_NFC_ECC_Multiple_Parition*>(h.Scheme());
  EXPECT_EQ(s->FillBadBlocksWithZeros(), 1);
  EXPECT_NE(s->m_special_bbmark_p, nullptr);
  EXPECT_EQ(s->GetSpecialBBmark(), s->m_nfc_bbmark_p);
}

// A second Initialize keeps the maps and the mark table and does not read
// the mark settings again.
TEST(QmpTemplate, SecondInitializeKeepsMapsAndTable) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), {{0, 99, 90}});
  ASSERT_NE(h.Build(26), nullptr);
  auto* s = static_cast<BBMgr_QualcommMPF*>(h.Scheme());
  uint32_t* maps[4] = {s->m_blk_map[0], s->m_blk_map[1], s->m_blk_map[2], s->m_blk_map[3]};
  unsigned short* table = s->m_special_bbmark_p;
  const size_t blocks = h.Host().MemOutstandingBlocks();
  s->Initialize();
  for (int d = 0; d < 4; ++d) EXPECT_EQ(s->m_blk_map[d], maps[d]);
  EXPECT_EQ(s->m_special_bbmark_p, table);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), blocks);
  int reads = 0;
  for (const std::string& n : h.Host().SettingLookups()) reads += n == "Special BB Mark Valid" ? 1 : 0;
  EXPECT_EQ(reads, 1);
}

// ---- Scheme 219: the page-check scan of main-area marks -------------------------

struct MarkScanCase {
  const char* name;
  unsigned char width;
  std::vector<std::pair<const char*, uint32_t>> settings;
  int firstPage;
  int pages;
  std::vector<std::pair<uint32_t, unsigned short>> masks;  // main-area words compared
};

const MarkScanCase kScanCases[] = {
    {"Defaults16Bit", 16, {}, 0, 2, {{0, 0}}},
    {"OddBytes16Bit",
     16,
     {{"BBM location in Main Area", 4}, {"BBM bytes in Main Area", 3}},
     0,
     2,
     {{4, 0}, {5, 0xFF00}}},
    {"Bytes8Bit",
     8,
     {{"BBM location in Main Area", 7}, {"BBM bytes in Main Area", 2}},
     0,
     2,
     {{7, 0xFF00}, {8, 0xFF00}}},
    {"PagesAndFirstPage",
     16,
     {{"BBM location Page within Block", 5}, {"BBM location Pages", 3}},
     5,
     3,
     {{0, 0}}},
    // Out of range: ignored, the defaults stay.
    {"FirstPageAtBlockEnd", 16, {{"BBM location Page within Block", 64}}, 0, 2, {{0, 0}}},
    {"TooManyBytes",
     16,
     {{"BBM location in Main Area", 1020}, {"BBM bytes in Main Area", 9}},
     0,
     2,
     {{1020, 0}}},
    {"NoPages", 16, {{"BBM location Pages", 0}}, 0, 0, {{0, 0}}},
};

class MarkScan : public ::testing::TestWithParam<MarkScanCase> {};

TEST_P(MarkScan, ComparesTheMarkBytesOfItsPages) {
  const MarkScanCase& c = GetParam();
  Geometry g;
  g.devBlocks = 256;
  g.imgBlocks = 256;
  g.badMax = 10;
  g.width = c.width;
  g.mainWords = c.width == 8 ? 2048 : 1024;
  g.spareWords = 64 * 8 / c.width;
  g.imageBlocks = 1;
  SchemeHarness h(g);
  partmodel::SetQmp(h.Host(), {{0, 255, 250}});
  for (auto& s : c.settings) h.Host().SettingSet(s.first, s.second);
  ASSERT_NE(h.Build(219), nullptr);
  BadBlockMgr* s = h.Scheme();
  EXPECT_EQ(s->BB_QueryStyle(), BadBlockMgr::BBMARK_PAGECHECK);
  EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
  EXPECT_EQ(s->BB_MarkGetNumPages(7), c.pages);

  const uint32_t words = g.mainWords + g.spareWords;
  std::vector<unsigned short> data(words, 0x1234), mask(words, 0x1234);
  int page = -1;
  EXPECT_EQ(s->BB_MarkQueryPage(1, 7, page, data.data(), mask.data()), 1);
  EXPECT_EQ(page, c.firstPage + 1);
  std::vector<unsigned short> want(g.mainWords, 0xFFFF);
  for (auto& m : c.masks) want[m.first] = m.second;
  EXPECT_EQ(std::vector<unsigned short>(mask.begin(), mask.begin() + g.mainWords), want);
  EXPECT_EQ(std::vector<unsigned short>(data.begin(), data.begin() + g.mainWords),
            std::vector<unsigned short>(g.mainWords, 0xFFFF));
  EXPECT_EQ(mask[g.mainWords], 0x1234) << "the spare area is left to the algorithm";

  // A mismatch in the mark's last word marks the block bad on those DUTs;
  // one elsewhere in the page does not.
  std::vector<unsigned short> results(words, 0);
  results[c.masks.back().first] = 0x0005;
  results[g.mainWords - 1] = 0x0008;
  EXPECT_EQ(s->BB_MarkAnalyzePageResult(1, 7, results.data()), 5u);
  std::vector<unsigned char> info(g.devBlocks, 0xEE);
  EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
  EXPECT_EQ(info[7], 5);
  EXPECT_EQ(info[6], 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, MarkScan, ::testing::ValuesIn(kScanCases),
                         [](const ::testing::TestParamInfo<MarkScanCase>& i) { return i.param.name; });

TEST(QmpSpecialMark, LogsWhereItLooks) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), {{0, 99, 90}});
  h.Host().SettingSet("BBM location Page within Block", 62);
  h.Host().SettingSet("BBM location in Main Area", 10);
  h.Host().SettingSet("BBM bytes in Main Area", 4);
  ASSERT_NE(h.Build(219), nullptr);
  EXPECT_TRUE(h.LogHas("If use the BBM specified BBM detection, then:\n"));
  EXPECT_TRUE(
      h.LogHas("BB location in Main Area: #10(byte or word, depends on device, 0 based), takes #4 bytes\n"));
  EXPECT_TRUE(h.LogHas("In page #62 to #63, (0 based) of each block\n"));
  EXPECT_TRUE(h.LogHas(std::string(46, '-') + "\n"));
}

// The QMP derivatives announce construction and Initialize on the debug
// port, in that order.
TEST(QmpDerivatives, PrintConstructionAndInitializeLines) {
  const std::pair<uint32_t, const char*> cases[] = {
      {219, "BBMgr_QMP_spBBM construct\nBBMgr_QMP_spBBM Initialize()\n"},
      {231, "BBMgr_QMP_BRCM_ECC construct\nBBMgr_QMP_BRCM_ECC Initialize()\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), {{0, 99, 90}});
    plat::DebugPortClear();
    ASSERT_NE(h.Build(c.first), nullptr);
    const std::string text = plat::DebugPortText();
    std::string lines;
    for (size_t at = 0; at < text.size();) {
      const size_t nl = text.find('\n', at);
      const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl + 1 - at);
      if (line.rfind("BBMgr_QMP", 0) == 0) lines += line;
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    EXPECT_EQ(lines, c.second);
  }
}

// ---- Destruction ------------------------------------------------------------------

struct DtorCase {
  uint32_t scheme;
  const char* lines;
};

TEST(PartitionSchemes, DestructorsPrintTheirLinesAndReturnEverything) {
  const DtorCase cases[] = {
      {26, "BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
      {219, "BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
      {231, "BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
      {116, "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
      {114, "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
      {129, "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
      {66, "BBMgr_SkipMPF: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
      {120, "BBMgr_SkipMPF_OMAP: dtor\nBBMgr_Skip: dtor\n"},
      {149, "BBMgr_SkipMPF_No_OMAP: dtor\nBBMgr_Skip: dtor\n"},
      {215, "BBMgr_SkipMPF_V21: dtor\nBBMgr_Skip: dtor\n"},
  };
  for (const DtorCase& c : cases) {
    SCOPED_TRACE(c.scheme);
    SchemeHarness h;
    partmodel::SetQmp(h.Host(), {{0, 99, 90}});
    partmodel::SetSmp(h.Host(), {{0, 99, 90}}, h.Geo().pagesPerBlk);
    ASSERT_NE(h.Build(c.scheme), nullptr);
    h.PowerUp({});
    plat::DebugPortClear();
    h.Destroy();
    EXPECT_EQ(plat::DebugPortText().rfind(c.lines, 0), 0u) << plat::DebugPortText();
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
    EXPECT_EQ(pPSCurPtrNum, 0);
  }
}

}  // namespace
