// Scheme 250: the image's own partition table, data blocks skipped over
// each partition's bad blocks, the blank blocks of the UBI partitions, the
// erase-counter header page with its CRC and spare BCH code, and the pages
// handed out for empty eraseblocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ecc/BchM14.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/ftl/BBMgr_HUMAX_UBI.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/partition/PartitionModel.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::SchemeHarness;

constexpr uint32_t kUnmapped = 0xFFFFFFFFu;

struct Entry {
  uint32_t lstart, lsize, pstart, psize;
  bool ubi;
};

// The two-partition image of the layout examples.
const std::vector<Entry> kTwo = {{0, 10, 0, 20, true}, {10, 5, 20, 10, false}};

Geometry Geo(unsigned char width) {
  Geometry g;
  g.width = width;
  g.mainWords = width == 8 ? 2048 : 1024;
  g.spareWords = width == 8 ? 64 : 32;
  g.imageBlocks = 30;
  return g;
}

void PutLE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t>& Image(SchemeHarness& h) {
  return const_cast<std::vector<uint8_t>&>(h.Host().Image());
}

uint8_t* PageOf(SchemeHarness& h, uint32_t block, uint32_t page) {
  return Image(h).data() + (uint64_t{block} * h.Geo().pagesPerBlk + page) * h.Geo().PageBytes();
}

// Writes the header into block 0 and the sequence number 0x11223344 (in the
// image's reversed form) into each partition's first data page.
void WriteHeader(SchemeHarness& h, const std::vector<Entry>& parts, uint32_t count = 0xFFFFFFFFu) {
  uint8_t* img = Image(h).data();
  memset(img, 0, 1024);
  PutLE(img + 4, count == 0xFFFFFFFFu ? static_cast<uint32_t>(parts.size()) : count);
  uint8_t table[240] = {};
  for (size_t i = 0; i < parts.size() && i < 15; ++i) {
    PutLE(table + 16 * i, parts[i].lstart);
    PutLE(table + 16 * i + 4, parts[i].lsize);
    PutLE(table + 16 * i + 8, parts[i].pstart);
    PutLE(table + 16 * i + 12, parts[i].psize);
    img[752 + i] = parts[i].ubi ? 1 : 0;
  }
  if (h.Geo().width == 16) {
    for (int i = 0; i < 240; i += 2) std::swap(table[i], table[i + 1]);
  }
  memcpy(img + 512, table, 240);
  for (const Entry& e : parts) {
    if (e.lstart + 1 >= h.Geo().imageBlocks) continue;
    uint8_t* p = PageOf(h, e.lstart + 1, 0) + 24;
    p[0] = 0x44, p[1] = 0x33, p[2] = 0x22, p[3] = 0x11;
  }
}

void BlankPage(SchemeHarness& h, uint32_t block, uint32_t page) {
  memset(PageOf(h, block, page), 0xFF, h.Geo().PageBytes());
}

uint32_t Phys(SchemeHarness& h, uint32_t logical, int dut) {
  uint32_t phys[4] = {0, 0, 0, 0};
  h.Scheme()->BlockNumTranslate(logical, phys);
  return phys[dut];
}

struct Handed {
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4];
};
Handed Get(SchemeHarness& h, uint32_t block, uint32_t page) {
  Handed r{BadBlockMgr::DATA_MODE_COMMON, {nullptr, nullptr, nullptr, nullptr}};
  ImagePageInfo info = h.Slice(0, h.Geo().imageBlocks);
  h.Scheme()->PageDataGet(block, page, r.mode, r.data, info);
  return r;
}

// The standard CRC-32 (reflected 0xEDB88320, inverted in and out).
uint32_t StdCrc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

TEST(HumaxUbi, LayoutOfTheTwoPartitionImage) {
  SchemeHarness h(Geo(16));
  WriteHeader(h, kTwo);
  ASSERT_NE(h.Build(250), nullptr);
  EXPECT_FALSE(h.Host().SectorSelected(1, 0));
  for (uint32_t b = 1; b <= 25; ++b) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  EXPECT_FALSE(h.Host().SectorSelected(1, 26));
  EXPECT_FALSE(h.Host().SectorSelected(1, 4095));
  EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 4096u);

  BadBlocks bad;
  bad[1] = {3};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0);
  for (int d : {0, 2, 3}) {
    for (uint32_t l = 1; l <= 10; ++l) EXPECT_EQ(Phys(h, l, d), l - 1);
    for (uint32_t l = 11; l <= 15; ++l) EXPECT_EQ(Phys(h, l, d), l + 9);
    for (uint32_t l = 16; l <= 25; ++l) EXPECT_EQ(Phys(h, l, d), l - 6);
  }
  const uint32_t dut1[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10};
  for (uint32_t l = 1; l <= 10; ++l) EXPECT_EQ(Phys(h, l, 1), dut1[l - 1]);
  for (uint32_t l = 16; l <= 24; ++l) EXPECT_EQ(Phys(h, l, 1), l - 5);
  EXPECT_EQ(Phys(h, 25, 1), kUnmapped);
  EXPECT_EQ(Phys(h, 0, 0), kUnmapped);
  h.CheckLayout(0x2);
}

// A partition short of good blocks fails the DUT; its data never spill onto
// the next partition's blocks.
TEST(HumaxUbi, ShortPartitionFailsTheDutAndStaysInside) {
  SchemeHarness h(Geo(16));
  WriteHeader(h, {{0, 10, 0, 12, true}, {10, 5, 12, 10, false}});
  ASSERT_NE(h.Build(250), nullptr);
  BadBlocks bad;
  bad[2] = {2, 5, 7};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Not enough blocks in partition 0 on SKT 2 \n"));
  EXPECT_EQ(Phys(h, 9, 2), 11u);
  EXPECT_EQ(Phys(h, 10, 2), kUnmapped);
  EXPECT_EQ(Phys(h, 11, 2), 12u);
  h.CheckLayout(0x4);
}

// Data larger than the physical size: every DUT fails, and the partition
// has no blank blocks (the difference does not wrap).
TEST(HumaxUbi, DataLargerThanThePartitionFailsEveryDut) {
  SchemeHarness h(Geo(16));
  WriteHeader(h, {{0, 10, 0, 8, true}, {10, 5, 20, 10, true}});
  ASSERT_NE(h.Build(250), nullptr);
  // T_r = 16; partition 0 adds no blank block, partition 1 five (16-20).
  EXPECT_TRUE(h.Host().SectorSelected(1, 20));
  EXPECT_FALSE(h.Host().SectorSelected(1, 21));
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(h.FailedDuts(), 0xF);
  EXPECT_EQ(Phys(h, 8, 0), 7u);
  EXPECT_EQ(Phys(h, 9, 0), kUnmapped);
  EXPECT_EQ(Phys(h, 16, 0), 25u);
}

TEST(HumaxUbi, AnEntryWithoutDataEndsTheTable) {
  SchemeHarness h(Geo(16));
  WriteHeader(h, {{0, 5, 0, 10, true}, {5, 0, 10, 10, true}, {5, 5, 20, 10, true}});
  ASSERT_NE(h.Build(250), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  // T_r = 6, blank blocks 6-10 of partition 0 only.
  EXPECT_EQ(Phys(h, 6, 0), 5u);
  EXPECT_EQ(Phys(h, 10, 0), 9u);
  EXPECT_EQ(Phys(h, 11, 0), kUnmapped);
  EXPECT_FALSE(h.Host().SectorSelected(1, 11));
}

TEST(HumaxUbi, EmptyEraseblocksGetTheHeaderPageOnly) {
  SchemeHarness h(Geo(16));
  WriteHeader(h, kTwo);
  BlankPage(h, 4, 0);
  for (uint32_t b = 16; b <= 24; ++b) BlankPage(h, b, 0);
  ASSERT_NE(h.Build(250), nullptr);
  BadBlocks bad;
  bad[1] = {3};
  EXPECT_FALSE(h.PowerUp(bad));
  const auto* s = static_cast<BBMgr_HUMAXUBI*>(h.Scheme());
  unsigned char* ec = s->m_ec_page[0];
  ASSERT_NE(ec, nullptr);

  // A data block with data in page 0: the image's pages.
  Handed r = Get(h, 2, 0);
  EXPECT_EQ(r.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(r.data[0], PageOf(h, 2, 0));
  EXPECT_EQ(Get(h, 2, 1).data[0], PageOf(h, 2, 1));
  // An empty data block: the header page, then nothing.
  r = Get(h, 4, 0);
  EXPECT_EQ(r.data[0], ec);
  EXPECT_EQ(r.data[3], ec);
  for (uint32_t pg : {1u, 63u}) {
    r = Get(h, 4, pg);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(r.data[d], nullptr) << pg;
  }
  // The next block starts afresh.
  EXPECT_EQ(Get(h, 5, 1).data[0], PageOf(h, 5, 1));
  // Blank blocks: the header page where the image is blank; a DUT without a
  // block is left out.
  EXPECT_EQ(Get(h, 16, 0).data[0], ec);
  EXPECT_EQ(Get(h, 16, 1).data[0], nullptr);
  EXPECT_EQ(Get(h, 25, 0).data[0], nullptr);  // not blank in the image
  BlankPage(h, 25, 0);
  r = Get(h, 25, 0);
  EXPECT_EQ(r.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(r.data[0], ec);
  EXPECT_EQ(r.data[1], nullptr);
  // Non-UBI partition data: the image.
  BlankPage(h, 12, 0);
  EXPECT_EQ(Get(h, 12, 0).data[0], PageOf(h, 12, 0));
}

class HumaxEcPage : public ::testing::TestWithParam<unsigned char> {};

TEST_P(HumaxEcPage, HeaderCrcAndSpareCode) {
  const unsigned char width = GetParam();
  SchemeHarness h(Geo(width));
  WriteHeader(h, kTwo);
  ASSERT_NE(h.Build(250), nullptr);
  const auto* s = static_cast<BBMgr_HUMAXUBI*>(h.Scheme());
  EXPECT_EQ(s->m_ec_page[1], nullptr);
  const uint32_t pageBytes = h.Geo().PageBytes();
  std::vector<uint8_t> page(s->m_ec_page[0], s->m_ec_page[0] + pageBytes);
  if (width == 16) {
    for (uint32_t i = 0; i < pageBytes; i += 2) std::swap(page[i], page[i + 1]);
  }
  std::vector<uint8_t> hdr(page.begin(), page.begin() + 64);
  for (int i = 0; i < 64; i += 4) {
    std::swap(hdr[i], hdr[i + 3]);
    std::swap(hdr[i + 1], hdr[i + 2]);
  }
  const std::vector<uint8_t> head = {0x55, 0x42, 0x49, 0x23, 1, 0, 0, 0, 0,    0, 0,    0,    0,    0,
                                     0,    0,    0,    0,    8, 0, 0, 0, 0x10, 0, 0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::vector<uint8_t>(hdr.begin(), hdr.begin() + 28), head);
  for (int i = 28; i < 60; ++i) EXPECT_EQ(hdr[i], 0) << i;
  const uint32_t crc = uint32_t{hdr[60]} << 24 | uint32_t{hdr[61]} << 16 | uint32_t{hdr[62]} << 8 | hdr[63];
  EXPECT_EQ(crc, ~StdCrc32(hdr.data(), 60));
  for (uint32_t i = 64; i < 2048; ++i) ASSERT_EQ(page[i], 0xFF) << i;

  // Sectors 1 to 3 are all 0xFF: their code is the golden one.
  const std::vector<uint8_t> ffCode = {0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0};
  for (uint32_t sct = 1; sct < 4; ++sct) {
    const uint32_t at = 2048 + 9 + 16 * sct;
    EXPECT_EQ(std::vector<uint8_t>(page.begin() + at, page.begin() + at + 7), ffCode) << sct;
  }
  std::vector<uint8_t> msg(page.begin(), page.begin() + 512);
  msg.resize(521, 0xFF);
  uint8_t code[7];
  nand_calculate_ecc_BRCM_bch(msg.data(), code, 14, 4224, 4168, 4, 521, 7);
  EXPECT_EQ(std::vector<uint8_t>(page.begin() + 2057, page.begin() + 2064),
            std::vector<uint8_t>(code, code + 7));
  for (uint32_t i = 2048; i < 2048 + 9; ++i) EXPECT_EQ(page[i], 0xFF);
  EXPECT_EQ(page[2048 + 16], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Width, HumaxEcPage, ::testing::Values(8, 16),
                         [](const ::testing::TestParamInfo<unsigned char>& i) {
                           return "Bus" + std::to_string(i.param);
                         });

TEST(HumaxUbi, ImageErrors) {
  const struct {
    const char* name;
    std::vector<Entry> parts;
    uint32_t count;
    uint32_t code;
    const char* message;
  } cases[] = {
      {"NoPartitions", {}, 0, 553, "Image Error: Number of Partitions set to 0."},
      {"TooMany", kTwo, 16, 553, "Image Error: Number of Partitions exceeds 15."},
      {"BlankPastImage", {{0, 10, 0, 5000, true}}, 1, 32, "assert failed: dwEnd < m_img_blocks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h(Geo(16));
    WriteHeader(h, c.parts, c.count);
    const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(250); });
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.file, "BBMgr_HUMAX_UBI");
  }
  SchemeHarness h(Geo(16));
  WriteHeader(h, {{0, 10, 0, 20, false}, {10, 4090, 20, 10, false}});
  ASSERT_NE(h.Build(250), nullptr);
  const sim::HostRaise r = partmodel::RaiseOf([&] { h.PowerUp({}); });
  EXPECT_EQ(r.code, 32u);
  EXPECT_EQ(r.message, "assert failed: endPart<m_dev_blocks");
}

TEST(HumaxUbi, DestructorReturnsEveryBuffer) {
  SchemeHarness h(Geo(16));
  WriteHeader(h, {{0, 3, 0, 5, true}, {3, 3, 5, 5, true}});
  ASSERT_NE(h.Build(250), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  EXPECT_EQ(plat::DebugPortText().find("BBMgr_HUMAXUBI: dtor\n"), 0u);
  plat::DebugPortCapture(false);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  EXPECT_EQ(pPSCurPtrNum, 0);
}

}  // namespace
