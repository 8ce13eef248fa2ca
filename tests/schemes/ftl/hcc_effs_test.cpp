// Scheme 166: plain skipping with the file system's bad-block page in the
// last page of logical block 0 of every DUT.
#include <gtest/gtest.h>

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
using harness::SchemeHarness;
using Bytes = std::vector<uint8_t>;

Bytes At(const unsigned char* p, uint32_t from, uint32_t n) {
  return Bytes(p + from, p + from + n);
}

bool NotTheListPage(uint32_t block, uint32_t page) {
  return block != 0 || page != 63;
}

TEST(HccEffs, ListPagesPerDut) {
  Geometry geo;
  geo.badMax = 300;
  SchemeHarness h(geo);
  ASSERT_NE(h.Build(166), nullptr);
  BadBlocks bad;
  bad[1] = {5, 700};
  for (uint32_t b = 0; b < 300; ++b) bad[3].push_back(1000 + b);
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0);

  ImagePageInfo info = h.Slice(0, 1);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  h.Scheme()->PageDataGet(0, 63, mode, data, info);
  ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const uint32_t pageBytes = h.Geo().PageBytes();
  for (int d = 0; d < 4; ++d) ASSERT_NE(data[d], nullptr);

  // No bad blocks: the page of the format's example.
  EXPECT_EQ(At(data[0], 0, 12),
            (Bytes{0x42, 0x23, 0x1A, 0xBB, 0x7C, 0x8C, 0x68, 0x81, 0x00, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(At(data[0], 2048, 12),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xD9, 0xFF, 0x26, 0x00, 0x53, 0x74, 0x98, 0x78}));
  for (uint32_t i = 2060; i < pageBytes; ++i) ASSERT_EQ(data[0][i], 0xFF) << i;
  EXPECT_EQ(At(data[0], 0, pageBytes), At(data[2], 0, pageBytes));
  EXPECT_NE(data[0], data[2]);

  // Blocks 5 and 700.
  EXPECT_EQ(At(data[1], 4, 10), (Bytes{0x85, 0x09, 0x3E, 0x2E, 0x02, 0x00, 0x05, 0x00, 0xBC, 0x02}));
  EXPECT_EQ(data[1][14], 0xFF);
  EXPECT_EQ(At(data[1], 2052, 4), (Bytes{0xB9, 0xFF, 0x46, 0x00}));

  // 300 entries: count 2C 01, entries at 10..609.
  EXPECT_EQ(At(data[3], 8, 4), (Bytes{0x2C, 0x01, 0xE8, 0x03}));
  EXPECT_EQ(At(data[3], 608, 3), (Bytes{0x13, 0x05, 0xFF}));  // block 1299
}

TEST(HccEffs, SkipLayoutAndUntouchedImagePages) {
  SchemeHarness h;
  ASSERT_NE(h.Build(166), nullptr);
  const BadBlocks bad = harness::MakePattern(harness::Pattern::Random, h.Geo(), 0x166);
  EXPECT_FALSE(h.PowerUp(bad));
  h.CheckLayout();
  h.CheckImagePages(0, 2, 0, NotTheListPage);
}

// A later power-up with other devices rebuilds the pages.
TEST(HccEffs, PagesFollowTheLatestPowerUp) {
  SchemeHarness h;
  ASSERT_NE(h.Build(166), nullptr);
  BadBlocks bad;
  bad[0] = {5, 700};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_FALSE(h.PowerUp({}));
  ImagePageInfo info = h.Slice(0, 1);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  h.Scheme()->PageDataGet(0, 63, mode, data, info);
  EXPECT_EQ(At(data[0], 4, 6), (Bytes{0x7C, 0x8C, 0x68, 0x81, 0x00, 0x00}));
}

TEST(HccEffs, PageSizesTheFormatCannotHoldAreRefused) {
  const struct {
    uint32_t mainWords, spareWords, badMax;
    unsigned char width;
  } cases[] = {{512, 16, 20, 8}, {4096, 128, 20, 8}, {2048, 64, 1020, 8}};
  for (const auto& c : cases) {
    Geometry geo;
    geo.mainWords = c.mainWords;
    geo.spareWords = c.spareWords;
    geo.width = c.width;
    geo.badMax = c.badMax;
    SchemeHarness h(geo);
    const sim::HostRaise r = partmodel::RaiseOf([&] { h.Build(166); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BBMgr_Skip_HCC_EFFS");
  }
}

TEST(HccEffs, DestructorReturnsThePages) {
  SchemeHarness h;
  ASSERT_NE(h.Build(166), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  EXPECT_EQ(plat::DebugPortText().find("BBMgr_Skip_HCC_EFFS: dtor\n"), 0u);
  plat::DebugPortCapture(false);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  EXPECT_EQ(pPSCurPtrNum, 0);
}

}  // namespace
