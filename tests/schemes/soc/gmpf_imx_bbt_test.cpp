// Scheme 173 (and 270): QMP partitions with the table partition last, the
// image's table template patched per DUT with the i.MX Hamming codes, the
// table block pre-programmed at the partition's highest good block, and the
// table scan that reads the tables back from programmed devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "ecc/Hamming512.h"
#include "ecc/HammingShort.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/soc/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/partition/PartitionModel.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;
using partmodel::kNone;
using partmodel::Part;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kGmpf = 173;
constexpr uint32_t kImx27 = 270;
const uint8_t kSig[6] = {'B', 'b', 't', '0', 0x01, 0xFF};

// 64 blocks of 4 pages of 2048 + 64 bytes, the whole image in the host.
Geometry Small(unsigned char width = 8) {
  Geometry g;
  g.devBlocks = g.imgBlocks = g.imageBlocks = 64;
  g.pagesPerBlk = 4;
  g.badMax = 8;
  g.width = width;
  g.mainWords = width == 8 ? 2048 : 1024;
  g.spareWords = width == 8 ? 64 : 32;
  return g;
}
const std::vector<Part> kParts = {{0, 9, 8}, {10, 47, 36}, {48, 63, 16}};

// The image's last block carries the template in page 0.
uint8_t* Template(SchemeHarness& h) {
  auto& image = const_cast<std::vector<uint8_t>&>(h.Host().Image());
  uint8_t* p = image.data() + uint64_t{h.Geo().devBlocks - 1} * h.Geo().BlockBytes();
  memcpy(p, kSig, sizeof kSig);
  return p;
}

std::vector<uint32_t> Phys(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

// The table page from its description.
Bytes ExpectedPage(const uint8_t* image, const std::vector<uint32_t>& bad, const Geometry& g) {
  const uint32_t q = g.mainWords * (g.width / 8) / 4;
  Bytes p(image, image + g.PageBytes());
  for (uint32_t i = 0; i < q; ++i) p[i] = 0xFF;
  for (int i = 0; i < 6; ++i) p[q + i] = kSig[i];
  for (uint32_t b : bad) p[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
  if (g.width == 16) {
    for (size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
  }
  const uint32_t e = make_ecc_512byte(p.data());
  p[q + 6] = e & 0xFF, p[q + 7] = (e >> 8) & 0xFF, p[q + 8] = (e >> 16) & 0xFF;
  const uint32_t f = make_ecc_3byte(p.data() + q);
  p[q + 9] = f & 0xFF, p[q + 10] = (f >> 8) & 0xFF;
  return p;
}

TEST(GmpfImxBbt, TablePagePatchedFromTheImageTemplate) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(width);
    const Geometry g = Small(width);
    SchemeHarness h(g);
    partmodel::SetQmp(h.Host(), kParts);
    const uint8_t* tmpl = Template(h);
    BadBlockMgr* s = h.Build(kGmpf);
    BadBlocks bad;
    bad[0] = {3, 20};
    bad[2] = {5, 50};
    EXPECT_FALSE(h.PowerUp(bad));
    ImagePageInfo info = h.Slice(0, 64);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    s->PageDataGet(63, 0, mode, data, info);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) {
      ASSERT_NE(data[d], nullptr);
      EXPECT_EQ(Bytes(data[d], data[d] + g.PageBytes()), ExpectedPage(tmpl, bad[d], g)) << "DUT " << d;
    }
    if (width == 8) {
      EXPECT_EQ(data[0][0], 0x3F);  // block 3
    }
    // Other pages of the table block and every other block: the image.
    h.CheckImagePages(0, 64, 0, [](uint32_t block, uint32_t page) { return block != 63 || page != 0; });
  }
}

TEST(GmpfImxBbt, TemplateMissingFromTheImage) {
  for (const Bytes& head : {Bytes{'1', 't', 'b', 'B', 0x01, 0xFF}, Bytes{'B', 'b', 't', '0', 0x02, 0xFF}}) {
    SchemeHarness h(Small());
    partmodel::SetQmp(h.Host(), kParts);
    memcpy(Template(h), head.data(), head.size());
    BadBlockMgr* s = h.Build(kGmpf);
    h.PowerUp(BadBlocks{});
    ImagePageInfo info = h.Slice(0, 64);
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    const sim::HostRaise r = partmodel::RaiseOf([&] { s->PageDataGet(63, 0, mode, data, info); });
    EXPECT_EQ(r.code, 552u);
    EXPECT_EQ(r.file, "BBMgr_GMPF_NFC_IMX_ECC_BBT");
    EXPECT_EQ(r.message, "Bbt0 Signature not found in image.bin");
    EXPECT_TRUE(h.LogHas("BB-TABLE not found in image.bin - 0"));
  }
}

TEST(GmpfImxBbt, TableBlockOnTheTablePartitionsHighestGoodBlock) {
  SchemeHarness h(Small());
  partmodel::SetQmp(h.Host(), {{0, 9, 8}, {10, 59, 48}, {60, 63, 4}});
  Template(h);
  BadBlockMgr* s = h.Build(kGmpf);
  EXPECT_EQ(s->GetNumBlocksPreProg(), 1);
  BadBlocks bad;
  bad[1] = {60, 61, 62, 63};
  bad[2] = {63};
  bad[3] = {61};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.LogHas("Mapped socket: 2  BB/PP-table blocks to: 62 "));
  EXPECT_TRUE(h.LogHas("Too many bad (4) blocks in partition 2 on DUT3"));
  EXPECT_EQ(Phys(s, 63), (std::vector<uint32_t>{63, kNone, 62, 63}));
  // The table partition keeps its blocks in place, but the table's block is
  // not written over by the partition's own logical block.
  EXPECT_EQ(Phys(s, 62), (std::vector<uint32_t>{62, 62, kNone, 62}));
  EXPECT_EQ(Phys(s, 61)[3], 61u);
  bool tooMany = false;
  for (const sim::FailReport& r : h.Host().FailReports()) {
    if (r.dutMask == 0x02 && r.address == 4 && r.expected == 0x4444) tooMany = true;
  }
  EXPECT_TRUE(tooMany);

  uint32_t phys[4] = {};
  EXPECT_EQ(s->GetPreProgBlock(0, phys), 63u);
  EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{63, kNone, 62, 63}));
  EXPECT_TRUE(h.LogHas("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 63 "));
  ImagePageInfo info = h.Slice(0, 64);
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4] = {};
  s->PageDataGet(63, 0, mode, data, info);
  EXPECT_EQ(data[1], nullptr);
  EXPECT_NE(data[2], nullptr);
}

// A scan: what each DUT's four top blocks hold, as the algorithm reads them
// (one 16-bit entry per bus word).
struct Device {
  std::vector<std::vector<unsigned short>> pages;  // index 0..3: blocks dev-4 .. dev-1
};

std::vector<unsigned short> Words(const Bytes& page, unsigned char width) {
  std::vector<unsigned short> w;
  if (width == 8) {
    for (uint8_t b : page) w.push_back(b);
  } else {
    // Device byte 2i is the low byte of bus word i.
    for (size_t i = 0; i + 1 < page.size(); i += 2)
      w.push_back(static_cast<unsigned short>(page[i] | page[i + 1] << 8));
  }
  return w;
}

Bytes TablePage(const Geometry& g, const std::vector<uint32_t>& bad) {
  const uint32_t q = g.mainWords * (g.width / 8) / 4;
  Bytes p(g.PageBytes(), 0xFF);
  for (int i = 0; i < 6; ++i) p[q + i] = kSig[i];
  for (uint32_t b : bad) p[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
  return p;
}

int Scan(BadBlockMgr* s, const Geometry& g, const std::vector<Device>& duts,
         std::vector<unsigned char>& info) {
  EXPECT_EQ(s->BB_QueryStyle(), 2);
  EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
  EXPECT_EQ(s->BB_TableGetNumPages(), 4);
  for (int i = 0; i < 4; ++i) {
    int block = -1, page = -1;
    EXPECT_EQ(s->BB_TableQueryPage(i, block, page), 1);
    EXPECT_EQ(block, static_cast<int>(g.devBlocks) - 4 + i);
    EXPECT_EQ(page, 0);
    std::vector<std::vector<unsigned short>> words(4);
    unsigned short* data[4];
    for (int d = 0; d < 4; ++d) {
      words[d] = duts[d].pages.empty() ? Words(Bytes(g.PageBytes(), 0xFF), g.width) : duts[d].pages[i];
      data[d] = words[d].data();
    }
    EXPECT_EQ(s->BB_TableAnalyzeResult(i, data), 1);
  }
  int block = 0, page = 0;
  EXPECT_EQ(s->BB_TableQueryPage(4, block, page), 0);
  info.assign(g.devBlocks, 0);
  return s->BB_GetBadBlockInfo(info.data());
}

TEST(GmpfImxBbt, TableScanReadsBackProgrammedDevices) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(width);
    Geometry g = Small(width);
    g.devBlocks = 4096;  // the signature lies inside the first 1024 table bytes
    g.imageBlocks = 1;
    SchemeHarness h(g);
    partmodel::SetQmp(h.Host(), {{0, 99, 90}, {100, 4095, 3000}});
    h.Host().SettingSet("Debug Messages in Eventlog", 2);
    BadBlockMgr* s = h.Build(kGmpf);
    std::vector<Device> duts(4);
    const Bytes fresh(g.PageBytes(), 0xFF);
    // DUT 0: the table in block 4093 (index 1), bad blocks 7 and 4093 (its
    // own block); DUT 2: the table in 4095; DUTs 1 and 3 fresh.
    for (int i = 0; i < 4; ++i) {
      duts[0].pages.push_back(Words(i == 1 ? TablePage(g, {7, 4093}) : fresh, width));
      duts[2].pages.push_back(Words(i == 3 ? TablePage(g, {2047, 100}) : fresh, width));
    }
    std::vector<unsigned char> info;
    EXPECT_EQ(Scan(s, g, duts, info), 1);
    EXPECT_TRUE(h.LogHas("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#0 " +
                         std::string(width == 8 ? "800" : "400")));
    EXPECT_TRUE(h.LogHas("BB-Signature found in device: 4  block: 4093  index: 1"));
    EXPECT_EQ(info[7], 0x01);
    EXPECT_EQ(info[4093], 0x00);  // beyond the table area
    EXPECT_EQ(info[2047], 0x04);
    EXPECT_EQ(info[100], 0x04);
    for (uint32_t b = 2048; b < 2060; ++b) EXPECT_EQ(info[b], 0) << b;  // not the signature bytes
    EXPECT_EQ(h.LogLines("Fresh and Reprogram devices are mixed 3").size(), 2u);
    uint8_t mixed = 0;
    for (const sim::FailReport& r : h.Host().FailReports()) {
      if (r.address == 0x4242 && r.expected == 1) mixed |= r.dutMask;
    }
    EXPECT_EQ(mixed, 0x0A);

    // The next devices are all fresh: nothing found, and no table from the
    // earlier devices makes one count as programmed.
    h.Host().ClearRecords();
    EXPECT_EQ(Scan(s, g, std::vector<Device>(4), info), 0);
    duts[0] = Device{};
    EXPECT_EQ(Scan(s, g, duts, info), 1);
    uint8_t again = 0;
    for (const sim::FailReport& r : h.Host().FailReports()) again |= r.dutMask;
    EXPECT_EQ(again, 0x0B);
  }
}

// The table's own block marked bad in its table: not entered; debug level 1
// deselects the table block, 2 selects it, 0 leaves it.
TEST(GmpfImxBbt, OwnTableBlockMarkSetsTheTableBlocksSelection) {
  for (uint32_t level : {0u, 1u, 2u}) {
    SCOPED_TRACE(level);
    const Geometry g = Small();
    SchemeHarness h(g);
    partmodel::SetQmp(h.Host(), {{0, 9, 8}, {10, 47, 36}, {48, 63, 15}});
    h.Host().SettingSet("Debug Messages in Eventlog", level);
    BadBlockMgr* s = h.Build(kGmpf);
    EXPECT_FALSE(h.Host().SectorSelected(1, 63));
    std::vector<Device> duts(4);
    for (int i = 0; i < 4; ++i)
      duts[3].pages.push_back(Words(i == 2 ? TablePage(g, {62, 9}) : Bytes(g.PageBytes(), 0xFF), 8));
    std::vector<unsigned char> info;
    h.ActiveMaskSet(0x08);
    EXPECT_EQ(Scan(s, g, duts, info), 1);
    const char* verb = level == 1 ? "Disabling" : "Enabling";
    EXPECT_EQ(
        h.LogHas(std::string("BBmark found: s:1 b:62 i:2, ") + verb + " Erase & Program for BBTABLE block."),
        level != 0);
    EXPECT_EQ(h.Host().SectorSelected(1, 63), level >= 2);
    EXPECT_EQ(h.Host().SectorSelected(0, 63), level != 1);
    EXPECT_EQ(info[62], 0);
    EXPECT_EQ(info[9], 0x08);
    EXPECT_TRUE(h.Host().FailReports().empty());
  }
}

TEST(GmpfImxBbt, SettingChecksMarkTableAndTheSecondNumber) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    const char* message;
  };
  const Case cases[] = {
      {"EndOnTheBlockCount",
       {{0, 64, 10}},
       "Partition End Address exceeds device size. Partition 1 (Start 0, End 64, Length 10) reaches past the "
       "device's last block 63."},
      {"UsedWithoutEnd",
       {{10, kNone, 5}},
       "Partition 1 (Start 10, End 4294967295, Length 5) reaches past the device's last block 63."},
      {"LengthPastTheDevice",
       {{40, 63, 30}},
       "Partition 1 (Start 40, End 63, Length 30) reaches past the device's last block 63."},
      {"EndBeforeStart", {{0, 9, 8}, {30, 20, 1}}, "Partition Start address exceeds end address."},
      {"Overlap", {{0, 9, 8}, {9, 20, 1}}, "Partition overlap."},
      {"Partitions1And3", {{0, 9, 8}, {kNone, kNone, kNone}, {40, 63, 20}}, "Partition overlap."},
  };
  for (uint32_t number : {kGmpf, kImx27}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(number));
      SchemeHarness h(Small());
      partmodel::SetQmp(h.Host(), c.parts);
      const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(number); });
      EXPECT_EQ(r.code, 553u);
      EXPECT_EQ(r.file, "BBMgr_GMPF_NFC_IMX_ECC_BBT");
      EXPECT_EQ(r.message, c.message);
    }
  }
  SchemeHarness h(Small(16));
  partmodel::SetQmp(h.Host(), kParts);
  h.Host().SettingSet("Bad Block Mark Masks", 2);
  BadBlockMgr* s = h.Build(kImx27);
  ASSERT_NE(dynamic_cast<BBMgr_GMPF_NFC_IMX_ECC_BBT*>(s), nullptr);
  BadBlockMgr::BBSchemeQuery query = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(270, &query));
  const char* name = nullptr;
  const char* file = nullptr;
  ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(query, &name));
  ASSERT_TRUE(BadBlockMgr::BBSchemeGetFile(query, &file));
  EXPECT_STREQ(name, "Generic MPF IMX27 BBT");
  EXPECT_STREQ(file, "BBMgr_GMPF_NFC_IMX27_BBT");
  EXPECT_EQ(s->HasSpecialBBmark(), 1);
  const unsigned short* t = s->GetSpecialBBmark();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(t[i], i == 0 ? 5 : i == 63 ? 15 : 0) << i;
  const sim::HostRaise r = partmodel::RaiseOf([&] { Phys(s, 64); });
  EXPECT_EQ(r.code, 552u);
  EXPECT_EQ(r.message, "Wrong Block # Passed In");
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_EQ(text.find("BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\nBBMgr_Qualcomm: dtor\n"), 0u) << text;
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

TEST(GmpfImxBbt, ReportsWithDebugMessages) {
  SchemeHarness h(Small());
  partmodel::SetQmp(h.Host(), kParts);
  h.Host().SettingSet("Debug Messages in Eventlog", 1);
  h.ActiveMaskSet(0x01);
  h.Build(kGmpf);
  BadBlocks bad;
  bad[0] = {12};
  h.Host().ClearRecords();
  EXPECT_FALSE(h.PowerUp(bad));
  const std::vector<std::string> want = {"Skt P StartB EndB Size BB", "  4 0    0    9    8    0",
                                         "  4 1   10   47   36    1", "  4 2   48   63   16    0",
                                         "SKT:4, Blocks mapped 12 --> 13"};
  std::vector<std::string> got;
  for (const std::string& l : h.Host().EventLog()) {
    if (l.rfind("Skt P", 0) == 0 || l.rfind("  ", 0) == 0 || l.rfind("SKT:", 0) == 0) got.push_back(l);
  }
  EXPECT_EQ(got, want);
}

class GmpfImxBbtLayout : public ::testing::TestWithParam<Pattern> {};

TEST_P(GmpfImxBbtLayout, PartitionsOnTheirGoodBlocks) {
  const Pattern pattern = GetParam();
  Geometry g = Small();
  g.devBlocks = g.imgBlocks = 4096;
  g.badMax = 80;
  g.imageBlocks = 2;
  const std::vector<Part> parts = {{0, 99, 90}, {100, 3999, 3800}, {4000, 4095, 96}};
  SchemeHarness h(g);
  h.ContextSet(std::string("173 ") + harness::PatternName(pattern));
  partmodel::SetQmp(h.Host(), parts);
  BadBlockMgr* s = h.Build(kGmpf);
  const BadBlocks bad = harness::MakePattern(pattern, g, 0x173 + static_cast<uint32_t>(pattern));
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], g.badMax);
    const partmodel::DutLayout want = partmodel::ExpectedLayout(parts, listed, g.devBlocks);
    // The table covers blocks 0 to 2047: a socket with a listed bad block
    // above them fails.
    const bool pastTable = std::any_of(listed.begin(), listed.end(), [](uint32_t b) { return b >= 2048; });
    if (partmodel::BaseFails(bad[d], g.badMax) || want.shortOfBlocks || pastTable)
      failing |= static_cast<uint8_t>(1u << d);
    for (int j = 0; j < 2; ++j) {
      for (uint32_t l = parts[j].start; l < parts[j].start + parts[j].len; ++l)
        ASSERT_EQ(Phys(s, l)[d], want.map[l]) << l;
    }
    if (partmodel::BaseFails(bad[d], g.badMax)) continue;
    uint32_t top = 4095;
    while (std::find(listed.begin(), listed.end(), top) != listed.end()) --top;
    EXPECT_EQ(Phys(s, 4095)[d], top);
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckImagePages(0, 2, failing);
}

INSTANTIATE_TEST_SUITE_P(Harness, GmpfImxBbtLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return std::string(harness::PatternName(i.param));
                         });

}  // namespace
