// Scheme 261: the QMP layout with the per-DUT boot page in page 0 of image
// block 0 (block table of logical blocks 1 to 32 at bytes 8..39 and the
// SmartMedia code of each 256-byte piece in the spare area).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ecc/Hamming256.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/partition/PartitionModel.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;
using partmodel::Part;

constexpr uint32_t kMain = 2048;  // main-area bytes of the harness device

const std::vector<Part> kParts = {{0, 99, 90}, {100, 2999, 2850}, {3000, 4095, 1000}};

bool NotBootPage(uint32_t block, uint32_t page) {
  return block != 0 || page != 0;
}

class SkipEccBlLayout : public ::testing::TestWithParam<Pattern> {};

TEST_P(SkipEccBlLayout, TemplateLayoutAndUntouchedImagePages) {
  const Pattern pattern = GetParam();
  SchemeHarness h;
  h.ContextSet(std::string("261 ") + harness::PatternName(pattern));
  SCOPED_TRACE(h.Context());
  partmodel::SetQmp(h.Host(), kParts);
  ASSERT_NE(h.Build(261), nullptr);
  EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), 0);
  EXPECT_EQ(h.Scheme()->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(h.Host().SectorCommits(), 16);
  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), 0x261u + static_cast<uint32_t>(pattern));
  EXPECT_FALSE(h.PowerUp(bad));
  uint8_t failing = 0;
  for (int d = 0; d < 4; ++d) {
    const std::vector<uint32_t> listed = partmodel::Listed(bad[d], h.Geo().badMax);
    const partmodel::DutLayout want = partmodel::ExpectedLayout(kParts, listed, h.Geo().devBlocks);
    if (partmodel::BaseFails(bad[d], h.Geo().badMax) || want.shortOfBlocks)
      failing |= static_cast<uint8_t>(1u << d);
    for (uint32_t j : want.shortParts) {
      const std::string line =
          "Not enough blocks in partition " + std::to_string(j) + " on SKT " + std::to_string(4 - d) + " \n";
      EXPECT_TRUE(h.LogHas(line)) << line;
    }
    const std::vector<uint32_t> map = h.Map(d);
    for (const Part& p : kParts) {
      for (uint32_t l = p.start; l < p.start + p.len; ++l) ASSERT_EQ(map[l], want.map[l]) << d << " " << l;
    }
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  h.CheckLayout(failing);
  h.CheckImagePages(0, 2, failing, NotBootPage);
}

INSTANTIATE_TEST_SUITE_P(Harness, SkipEccBlLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return std::string(harness::PatternName(i.param));
                         });

// The boot page each DUT should receive: the image page's main area with
// the table at 8..39, code groups at main + 4j, 0xFF elsewhere.
std::vector<uint8_t> ExpectedBootPage(const uint8_t* image, uint32_t pageBytes,
                                      const std::vector<uint8_t>& table) {
  std::vector<uint8_t> page(pageBytes, 0xFF);
  memcpy(page.data(), image, kMain);
  memcpy(page.data() + 8, table.data(), 32);
  for (uint32_t j = 0; j < kMain / 256; ++j) {
    uint8_t e[3];
    Compute256(page.data() + 256 * j, e);
    page[kMain + 4 * j] = e[1];
    page[kMain + 4 * j + 1] = e[0];
    page[kMain + 4 * j + 2] = e[2];
  }
  return page;
}

struct BootCase {
  const char* name;
  std::vector<Part> parts;
  BadBlocks bad;
  uint32_t badMax;
  // Table bytes per DUT: first entry for logical 1, counting up by one
  // except where a DUT's bad blocks shift it.
  std::vector<std::vector<uint8_t>> tables;
};

std::vector<uint8_t> Counting(uint32_t first, uint32_t skipAt = 0xFFFFFFFFu) {
  std::vector<uint8_t> t;
  for (uint32_t b = first; t.size() < 32; ++b) {
    if (b == skipAt) continue;
    t.push_back(static_cast<uint8_t>(b & 0xFF));
  }
  return t;
}

std::vector<BootCase> BootCases() {
  std::vector<BootCase> cases;
  cases.push_back(
      {"NoBadBlocks", {{0, 99, 90}}, {}, 80, {Counting(1), Counting(1), Counting(1), Counting(1)}});
  BootCase b3{
      "Block3BadOnDut0", {{0, 99, 90}}, {}, 80, {Counting(1, 3), Counting(1), Counting(1), Counting(1)}};
  b3.bad[0] = {3};
  cases.push_back(b3);
  // 259 bad blocks from block 1 put logical 1 on block 0x104: written as 04.
  BootCase high{"HighBlockLowByte", {{0, 4095, 3000}}, {}, 300, {}};
  for (uint32_t b = 1; b <= 259; ++b) high.bad[0].push_back(b);
  high.tables = {Counting(0x104), Counting(1), Counting(1), Counting(1)};
  cases.push_back(high);
  const std::vector<uint8_t> none(32, 0xFF);
  // Block 0 alone, logical blocks 1 to 32 outside every partition.
  cases.push_back({"OutsideEveryPartition", {{0, 0, 1}, {40, 99, 50}}, {}, 80, {none, none, none, none}});
  return cases;
}

TEST(SkipEccBl, BootPagePerDut) {
  for (const BootCase& c : BootCases()) {
    SCOPED_TRACE(c.name);
    Geometry geo;
    geo.badMax = c.badMax;
    SchemeHarness h(geo);
    // One all-0xFF piece (its code is FF FF FF) and a zero piece.
    auto& image = const_cast<std::vector<uint8_t>&>(h.Host().Image());
    memset(image.data() + 256 * 5, 0xFF, 256);
    memset(image.data() + 256 * 6, 0x00, 256);
    partmodel::SetQmp(h.Host(), c.parts);
    ASSERT_NE(h.Build(261), nullptr);
    EXPECT_FALSE(h.PowerUp(c.bad));
    ImagePageInfo info = h.Slice(0, 1);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
    h.Scheme()->PageDataGet(0, 0, mode, data, info);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint32_t pageBytes = h.Geo().PageBytes();
    for (int d = 0; d < 4; ++d) {
      SCOPED_TRACE(d);
      ASSERT_NE(data[d], nullptr);
      const std::vector<uint8_t> got(data[d], data[d] + pageBytes);
      EXPECT_EQ(got, ExpectedBootPage(image.data(), pageBytes, c.tables[d]));
      EXPECT_EQ(got[kMain + 20], 0xFF);
      EXPECT_EQ(got[kMain + 21], 0xFF);
      EXPECT_EQ(got[kMain + 22], 0xFF);
      EXPECT_EQ(got[kMain + 3], 0xFF);
    }
  }
}

TEST(SkipEccBl, OtherPagesAreTheImagesForEveryDut) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), kParts);
  ASSERT_NE(h.Build(261), nullptr);
  BadBlocks bad;
  bad[2] = {1};
  EXPECT_FALSE(h.PowerUp(bad));
  ImagePageInfo info = h.Slice(0, 2);
  const uint8_t* image = h.Host().Image().data();
  const struct { uint32_t block, page; } pages[] = {{0, 1}, {1, 0}, {0, 63}};
  for (const auto& pg : pages) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
    h.Scheme()->PageDataGet(pg.block, pg.page, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(data[0], image + (pg.block * 64u + pg.page) * h.Geo().PageBytes());
  }
}

// A DUT the unmapped rule leaves out of block 0 (its block 0 is bad and
// the partition has no other block) gets no boot page; the others do.
TEST(SkipEccBl, DutWithoutBlockZeroIsLeftOut) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), {{0, 0, 1}, {1, 99, 90}});
  ASSERT_NE(h.Build(261), nullptr);
  BadBlocks bad;
  bad[2] = {0};
  h.PowerUp(bad);
  EXPECT_EQ(h.FailedDuts() & 0x4, 0x4);
  ImagePageInfo info = h.Slice(0, 1);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  h.Scheme()->PageDataGet(0, 0, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(data[2], nullptr);
  for (int d : {0, 1, 3}) {
    ASSERT_NE(data[d], nullptr);
    EXPECT_EQ(data[d][8], 0x01);
    EXPECT_NE(data[d], data[(d + 1) % 4]);
  }
}

TEST(SkipEccBl, DestructorReturnsEveryBuffer) {
  SchemeHarness h;
  partmodel::SetQmp(h.Host(), kParts);
  ASSERT_NE(h.Build(261), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  EXPECT_EQ(plat::DebugPortText().find("BBMgr_Skip_ECC_BL: dtor\n"), 0u) << plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  EXPECT_EQ(pPSCurPtrNum, 0);
}

}  // namespace
