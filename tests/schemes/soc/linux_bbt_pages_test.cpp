// The Linux-style bad-block table page in the i.MX NFC layout: the page
// itself with its Reed-Solomon sector ECC, scheme 160 (table page in page 0
// of the last partition's blocks) and scheme 184 (primary and mirror in the
// last two blocks, page check at power-up).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "ecc/RsM9.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/soc/LinuxBbtPage.h"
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

constexpr uint32_t kNfcBbt = 160;
constexpr uint32_t kUboot = 184;

// 2048 + 64 bytes on an 8-bit bus.
Geometry BytePages(uint32_t blocks = 4096) {
  Geometry g;
  g.devBlocks = g.imgBlocks = blocks;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  g.imageBlocks = 2;
  return g;
}

std::vector<uint32_t> Phys(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

// The table page from its description: sector s at 528 s, table byte k at
// k + 16 (k / 512), the signature in sector 0's spare, each sector's ECC
// over its 512 data bytes and spare bytes 0-6.
Bytes ExpectedPage(const char* sig, const std::vector<uint32_t>& bad, uint32_t bytes = 2112,
                   bool wide = false) {
  Bytes p(bytes, 0xFF);
  const uint8_t s0[7] = {
      uint8_t(sig[0]), uint8_t(sig[1]), uint8_t(sig[2]), uint8_t(sig[3]), 0x01, 0xFF, 0xFF};
  for (int i = 0; i < 7; ++i) p[512 + i] = s0[i];
  if (wide) {
    for (int i = 0; i < 6; i += 2) std::swap(p[512 + i], p[513 + i]);
  }
  for (uint32_t b : bad) p[b / 4 + 16 * (b / 2048)] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
  for (int s = 0; s < 4; ++s) calc_ecc(p.data() + 528 * s, p.data() + 528 * s + 512);
  return p;
}

BadBlockMgr::BadBlkTable* ListOf(const std::vector<uint32_t>& bad,
                                 std::vector<BadBlockMgr::BadBlkTable>& store) {
  store.clear();
  for (uint32_t b : bad) store.push_back({b, 0});
  return store.data();
}

TEST(LinuxBbtPage, WorkedExampleAndBitPositions) {
  std::vector<BadBlockMgr::BadBlkTable> list;
  Bytes page(2112, 0);
  linbbt::BuildPage(page.data(), 2112, linbbt::kPrimarySignature, false, ListOf({}, list), 0);
  const Bytes ecc0(page.begin() + 519, page.begin() + 528);
  EXPECT_EQ(ecc0, (Bytes{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
  for (uint32_t i = 528; i < 2112; ++i) ASSERT_EQ(page[i], 0xFF) << i;
  for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(page[i], 0xFF) << i;

  const std::vector<uint32_t> bad = {0, 1, 2, 3, 6, 2049, 8191};
  linbbt::BuildPage(page.data(), 2112, linbbt::kMirrorSignature, false, ListOf(bad, list), 7);
  EXPECT_EQ(page[0], 0x00);
  EXPECT_EQ(page[1], 0xCF);
  EXPECT_EQ(page[528], 0xF3);  // table byte 512, in sector 1
  EXPECT_NE(Bytes(page.begin() + 528 + 519, page.begin() + 1056), Bytes(9, 0xFF));
  EXPECT_EQ(page[3 * 528 + 511], 0x3F);  // block 8191: the last table byte
  EXPECT_EQ(Bytes(page.begin() + 512, page.begin() + 519), (Bytes{'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF}));
  EXPECT_EQ(page, ExpectedPage("1tbB", bad));
  // A block beyond the table touches nothing.
  linbbt::BuildPage(page.data(), 2112, linbbt::kPrimarySignature, false, ListOf({8192, 9000}, list), 2);
  EXPECT_EQ(page, ExpectedPage("Bbt0", {}));
}

// ---- 160 ------------------------------------------------------------------------

const std::vector<Part> kParts160 = {{0, 99, 90}, {100, 2999, 2850}, {3000, 4095, 1000}};

// A device of 64 blocks of 4 pages whose whole image the host holds, so the
// table blocks' image pages can be asked for.
Geometry SmallDevice(unsigned char width = 8) {
  Geometry g = BytePages(64);
  g.pagesPerBlk = 4;
  g.badMax = 8;
  g.imageBlocks = 64;
  if (width == 16) {
    g.width = 16;
    g.mainWords = 1024;
    g.spareWords = 32;
  }
  return g;
}
const std::vector<Part> kSmall160 = {{0, 9, 6}, {10, 39, 28}, {40, 63, 20}};

TEST(NfcGmpfLinBbt, TablePageInPageZeroOfTheLastPartition) {
  const Geometry g = SmallDevice();
  SchemeHarness h(g);
  partmodel::SetQmp(h.Host(), kSmall160);
  BadBlockMgr* s = h.Build(kNfcBbt);
  EXPECT_EQ(s->FillBadBlocksWithZeros(), 1);
  BadBlocks bad;
  bad[1] = {5, 41};
  bad[3] = {1, 2, 3, 62};
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  EXPECT_FALSE(h.PowerUp(bad));
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_NE(text.find("\n ECC for Socket# 4: C8 7C A1 AC F5 D9 62 B7 EB \n"), std::string::npos) << text;

  ImagePageInfo info = h.Slice(0, 64);
  for (uint32_t block : {40u, 50u, 59u}) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    s->PageDataGet(block, 0, mode, data, info);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) {
      ASSERT_NE(data[d], nullptr);
      EXPECT_EQ(Bytes(data[d], data[d] + 2112), ExpectedPage("Bbt0", bad[d])) << block << " DUT " << d;
    }
  }
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4] = {};
  s->PageDataGet(40, 0, mode, data, info);
  EXPECT_EQ(data[3][0], 0x03);  // blocks 1, 2 and 3
  EXPECT_EQ(Phys(s, 40)[1], 40u);
  EXPECT_EQ(Phys(s, 41)[1], 42u);
  EXPECT_EQ(Phys(s, 5)[1], 6u);
  // Below the last partition and pages 1 up of its blocks: the image.
  h.CheckLayout();
  h.CheckImagePages(0, 64, 0, [](uint32_t block, uint32_t page) { return block < 40 || page != 0; });
  // Page 0 of a table block outside the host's slice is refused.
  ImagePageInfo first = h.Slice(0, 2);
  EXPECT_EQ(partmodel::RaiseOf([&] { s->PageDataGet(40, 0, mode, data, first); }).code, 40u);
  EXPECT_EQ(partmodel::RaiseOf([&] { s->PageDataGet(64, 0, mode, data, info); }).code, 40u);
  EXPECT_EQ(partmodel::RaiseOf([&] { s->PageDataGet(1, 4, mode, data, info); }).code, 40u);
}

TEST(NfcGmpfLinBbt, WhichBlocksCarryTheTable) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    uint32_t first;  // first block with the table page; 64 = none
  };
  const Case cases[] = {
      {"OnlyPartition1", {{0, 63, 60}}, 64},
      {"Partitions1And3", {{0, 9, 8}, {kNone, kNone, kNone}, {40, 63, 20}}, 40},
      {"ThreeInUse", kSmall160, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h(SmallDevice());
    partmodel::SetQmp(h.Host(), c.parts);
    BadBlockMgr* s = h.Build(kNfcBbt);
    h.PowerUp(BadBlocks{});
    ImagePageInfo info = h.Slice(0, 64);
    for (uint32_t block = 0; block < 64; ++block) {
      if (!h.Host().SectorSelected(1, block)) continue;
      BadBlockMgr::DATA_MODE_E mode;
      unsigned char* data[4] = {};
      s->PageDataGet(block, 0, mode, data, info);
      EXPECT_EQ(mode, block >= c.first ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_COMMON)
          << block;
    }
  }
}

TEST(NfcGmpfLinBbt, SixteenBitBusExchangesTheSignature) {
  SchemeHarness h(SmallDevice(16));
  partmodel::SetQmp(h.Host(), kSmall160);
  BadBlockMgr* s = h.Build(kNfcBbt);
  BadBlocks bad;
  bad[2] = {7};
  h.PowerUp(bad);
  ImagePageInfo info = h.Slice(0, 64);
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4] = {};
  s->PageDataGet(40, 0, mode, data, info);
  EXPECT_EQ(Bytes(data[0] + 512, data[0] + 519), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF}));
  EXPECT_EQ(Bytes(data[2], data[2] + 2112), ExpectedPage("Bbt0", {7}, 2112, true));
  const unsigned short* t = s->GetSpecialBBmark();
  EXPECT_EQ(s->HasSpecialBBmark(), 1);
  EXPECT_EQ((std::vector<unsigned short>(t, t + 7)), (std::vector<unsigned short>{1, 0, 0, 0, 0, 1, 15}));
}

TEST(NfcGmpfLinBbt, EightBitMarkTable) {
  SchemeHarness h(BytePages());
  partmodel::SetQmp(h.Host(), kParts160);
  BadBlockMgr* s = h.Build(kNfcBbt);
  const unsigned short* t = s->GetSpecialBBmark();
  for (int i = 0; i < 55; ++i) EXPECT_EQ(t[i], i == 0 || i == 53 ? 3 : i == 54 ? 15 : 0) << i;
}

class NfcGmpfLinBbtLayout : public ::testing::TestWithParam<Pattern> {};

TEST_P(NfcGmpfLinBbtLayout, PartitionsOnTheirGoodBlocks) {
  const Pattern pattern = GetParam();
  SchemeHarness h(BytePages());
  h.ContextSet(std::string("160 ") + harness::PatternName(pattern));
  partmodel::SetQmp(h.Host(), kParts160);
  BadBlockMgr* s = h.Build(kNfcBbt);
  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), 0x160 + static_cast<uint32_t>(pattern));
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], h.Geo().badMax);
    const partmodel::DutLayout want = partmodel::ExpectedLayout(kParts160, listed, h.Geo().devBlocks);
    if (partmodel::BaseFails(bad[d], h.Geo().badMax) || want.shortOfBlocks)
      failing |= static_cast<uint8_t>(1u << d);
    for (uint32_t j : want.shortParts) {
      EXPECT_TRUE(h.LogHas("Not enough blocks in partition " + std::to_string(j) + " on DUT" +
                           std::to_string(4 - d) + " \n"));
    }
    for (const Part& p : kParts160) {
      for (uint32_t l = p.start; l < p.start + p.len; ++l) ASSERT_EQ(Phys(s, l)[d], want.map[l]) << l;
    }
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  h.CheckImagePages(0, 2, failing);
  h.Destroy();
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Harness, NfcGmpfLinBbtLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return std::string(harness::PatternName(i.param));
                         });

TEST(NfcGmpfLinBbt, SettingErrorsAndTranslationPastTheDevice) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    const char* message;
  };
  const Case cases[] = {
      {"EndOnTheBlockCount",
       {{0, 4096, 10}},
       "Partition End Address exceeds device size. Partition 1 (Start 0, End 4096, Length 10) reaches past "
       "the device's last block 4095."},
      {"StartBeyond",
       {{4097, kNone, 1}},
       "Partition Start Address is invalid value. Partition 1 (Start 4097, End 4294967295, Length 1) reaches "
       "past the device's last block 4095."},
      {"LengthBeyond",
       {{4000, 4095, 97}},
       "Partition Length is invalid value. Partition 1 (Start 4000, End 4095, Length 97) reaches past the "
       "device's last block 4095."},
      // In use without an End: the map would stop on its assert.
      {"UsedWithoutEnd",
       {{10, kNone, 5}},
       "Partition End Address exceeds device size. Partition 1 (Start 10, End 4294967295, Length 5) reaches "
       "past the device's last block 4095."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h(BytePages());
    partmodel::SetQmp(h.Host(), c.parts);
    const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(kNfcBbt); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BBMgr_NFC_GMPF_LinBBT");
    EXPECT_EQ(r.message, c.message);
  }
  {
    SchemeHarness h(BytePages());
    partmodel::SetQmp(h.Host(), kParts160);
    h.Host().SettingRemove("QMP Partition 16 Length");
    EXPECT_EQ(partmodel::RaiseOf([&] { h.Build(kNfcBbt); }).message,
              "Missing parameter: QMP Partition 16 Length");
  }
  {
    SchemeHarness h(BytePages());
    partmodel::SetQmp(h.Host(), kParts160);
    h.Host().MemFailNth(5);  // the first table page
    EXPECT_EQ(partmodel::RaiseOf([&] { h.Build(kNfcBbt); }).message, "No Enough memory allocated\n");
  }
  // Six bad blocks in a reserve of 96: the image blocks stay in the
  // partition, and the spare logical blocks behind them point past the
  // device, which the translation refuses.
  SchemeHarness h(BytePages());
  partmodel::SetQmp(h.Host(), kParts160);
  BadBlockMgr* s = h.Build(kNfcBbt);
  BadBlocks bad;
  bad[0] = {4000, 4001, 4002, 4003, 4004, 4005};
  h.PowerUp(bad);
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(Phys(s, 3999)[0], 3999u);
  EXPECT_EQ(Phys(s, 4089)[0], 4095u);
  const sim::HostRaise r = partmodel::RaiseOf([&] { Phys(s, 4090); });
  EXPECT_EQ(r.code, 40u);
  EXPECT_FALSE(r.hasMessage);
}

TEST(NfcGmpfLinBbt, ImageBlocksShortOfGoodBlocksStayUnmapped) {
  SchemeHarness h(BytePages());
  partmodel::SetQmp(h.Host(), {{0, 99, 98}, {100, 2999, 2850}, {3000, 4095, 1000}});
  BadBlockMgr* s = h.Build(kNfcBbt);
  BadBlocks bad;
  bad[1] = {10, 11, 12};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.LogHas("Not enough blocks in partition 0 on DUT3 \n"));
  EXPECT_EQ(h.FailedDuts(), 0x02);
  // Image block 97 found no good block below 100: it is left out on DUT 1
  // rather than written over partition 2's first block.
  EXPECT_EQ(Phys(s, 97), (std::vector<uint32_t>{97, kNone, 97, 97}));
  EXPECT_EQ(Phys(s, 96)[1], 99u);
  h.CheckLayout(0x02);
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_EQ(text.find("BBMgr_NFC_GMPF_LinBBT: dtor\nBBMgr_Qualcomm: dtor\n"), 0u) << text;
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

// ---- 184 ------------------------------------------------------------------------

const std::vector<Part> kParts184 = {{0, 99, 90}, {100, 3999, 3800}};

TEST(MpfUboot, PrimaryAndMirrorInTheLastTwoBlocks) {
  const Geometry g = BytePages();
  SchemeHarness h(g);
  partmodel::SetQmp(h.Host(), kParts184);
  BadBlockMgr* s = h.Build(kUboot);
  EXPECT_TRUE(h.Host().SectorSelected(1, 4095));
  EXPECT_TRUE(h.Host().SectorSelected(1, 4094));
  EXPECT_FALSE(h.Host().SectorSelected(1, 4093));
  BadBlocks bad;
  bad[1] = {5, 2049};
  bad[2] = {4000};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.Host().FailReports().empty());
  EXPECT_EQ(Phys(s, 4095), (std::vector<uint32_t>{4095, 4095, 4095, 4095}));
  EXPECT_EQ(Phys(s, 4094), (std::vector<uint32_t>{4094, 4094, 4094, 4094}));

  ImagePageInfo info = h.Slice(0, 2);
  Bytes mirror[4];
  for (uint32_t block : {4095u, 4094u}) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    s->PageDataGet(block, 0, mode, data, info);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) {
      const Bytes got(data[d], data[d] + 2112);
      EXPECT_EQ(got, ExpectedPage(block == 4095 ? "Bbt0" : "1tbB", bad[d])) << block << " DUT " << d;
      if (block == 4094) mirror[d] = got;
    }
    for (uint32_t page : {1u, 63u}) {
      s->PageDataGet(block, page, mode, data, info);
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(Bytes(data[0], data[0] + 2112), Bytes(2112, 0xFF));
    }
  }
  // Primary and mirror differ in the signature and sector 0's ECC only.
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4] = {};
  s->PageDataGet(4095, 0, mode, data, info);
  for (uint32_t i = 0; i < 2112; ++i) {
    if ((i >= 512 && i < 516) || (i >= 519 && i < 528)) continue;
    ASSERT_EQ(data[1][i], mirror[1][i]) << i;
  }
  h.CheckLayout();
  h.CheckImagePages(0, 2);
}

TEST(MpfUboot, PageCheckComparesThreeBytes) {
  SchemeHarness h(BytePages());
  partmodel::SetQmp(h.Host(), kParts184);
  BadBlockMgr* s = h.Build(kUboot);
  EXPECT_EQ(s->BB_QueryStyle(), 1);
  EXPECT_EQ(s->BB_MarkGetNumPages(17), 1);
  std::vector<unsigned short> data(2112), mask(2112);
  int page = -1;
  EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
  EXPECT_EQ(s->BB_MarkQueryPage(0, 17, page, data.data(), mask.data()), 1);
  EXPECT_EQ(page, 0);
  for (uint32_t i = 0; i < 2112; ++i) {
    ASSERT_EQ(data[i], 0x00FF) << i;
    ASSERT_EQ(mask[i], (i == 512 || i == 517 || i == 2048) ? 0 : 0x00FF) << i;
  }
  std::vector<unsigned short> results(2112, 0);
  results[512] = 0x0F;
  results[517] = 0x05;
  EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 17, results.data()), 0u);  // 2048 still 0xFF: good
  results[2048] = 0x0C;
  EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 18, results.data()), 0u);  // 0x0F & 0x05 & 0x0C = 0x04
  results[2048] = 0x0A;
  s->BB_MarkAnalyzePageResult(0, 19, results.data());
  std::vector<unsigned char> info(4096, 0xEE);
  EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
  EXPECT_EQ(info[17], 0);
  EXPECT_EQ(info[18], 0x04);
  EXPECT_EQ(info[19], 0x00);
  EXPECT_EQ(info[20], 0);
}

TEST(MpfUboot, BadBlockInTheTableAreaFailsTheDevice) {
  SchemeHarness h(BytePages());
  partmodel::SetQmp(h.Host(), kParts184);
  h.Build(kUboot);
  BadBlocks bad;
  bad[1] = {4092, 4093};
  bad[3] = {4091};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.LogHas("Device failed due to bad block in table area: skt:1 blkNum:4092"));
  EXPECT_EQ(h.LogLines("Device failed").size(), 1u);
  ASSERT_EQ(h.Host().FailReports().size(), 1u);
  const sim::FailReport& r = h.Host().FailReports()[0];
  EXPECT_EQ(r.op, AlgorithmTypes::BADBLOCK);
  EXPECT_EQ(r.dutMask, 0x02);
  EXPECT_EQ(r.address, 0u);
  EXPECT_EQ(r.expected, 0u);
}

TEST(MpfUboot, ImageBlockOnATableBlockIsLeftOutAndReported) {
  SchemeHarness h(BytePages());
  partmodel::SetQmp(h.Host(), {{0, 99, 90}, {3000, 4095, 1094}});
  BadBlockMgr* s = h.Build(kUboot);
  BadBlocks bad;
  bad[1] = {3500};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.LogHas("Not enough good blocks for the bad block table on Skt3"));
  EXPECT_EQ(h.FailedDuts(), 0x02);
  EXPECT_EQ(Phys(s, 4093), (std::vector<uint32_t>{4093, kNone, 4093, 4093}));
  h.CheckLayout(0x02);
}

TEST(MpfUboot, TableLargerThanAPageAndDestructor) {
  Geometry g = BytePages();
  g.mainWords = 512;
  g.spareWords = 16;
  {
    SchemeHarness h(g);
    partmodel::SetQmp(h.Host(), kParts184);
    const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(kUboot); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BBMgr_MPF_Uboot");
    EXPECT_EQ(r.message, "Bad block manager does not support creating tables larger than 1 page.");
  }
  SchemeHarness h(BytePages());
  partmodel::SetQmp(h.Host(), kParts184);
  h.Build(kUboot);
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_EQ(text.find("BBMgr_MPF_Uboot: dtor\nBBMgr_GenericMPF: dtor\n"), 0u) << text;
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

class MpfUbootLayout : public ::testing::TestWithParam<Pattern> {};

TEST_P(MpfUbootLayout, PartitionsOnTheirGoodBlocks) {
  const Pattern pattern = GetParam();
  SchemeHarness h(BytePages());
  h.ContextSet(std::string("184 ") + harness::PatternName(pattern));
  partmodel::SetQmp(h.Host(), kParts184);
  BadBlockMgr* s = h.Build(kUboot);
  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), 0x184 + static_cast<uint32_t>(pattern));
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], h.Geo().badMax);
    const partmodel::DutLayout want = partmodel::ExpectedLayout(kParts184, listed, h.Geo().devBlocks);
    bool tableArea = false;
    for (uint32_t b : listed) tableArea = tableArea || b >= 4092;
    if (partmodel::BaseFails(bad[d], h.Geo().badMax) || want.shortOfBlocks || tableArea)
      failing |= static_cast<uint8_t>(1u << d);
    for (const Part& p : kParts184) {
      for (uint32_t l = p.start; l < p.start + p.len; ++l) ASSERT_EQ(Phys(s, l)[d], want.map[l]) << l;
    }
  }
  uint8_t reported = 0;
  for (const sim::FailReport& r : h.Host().FailReports()) reported |= r.dutMask;
  EXPECT_EQ(reported, failing);
  // The table blocks are the device's own; a failed table area may hold a
  // bad one.
  h.CheckLayout(failing);
  h.CheckImagePages(0, 2, failing);
}

INSTANTIATE_TEST_SUITE_P(Harness, MpfUbootLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return std::string(harness::PatternName(i.param));
                         });

}  // namespace
