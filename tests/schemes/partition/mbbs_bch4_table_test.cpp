// Scheme 249: the bad-block table's blocks belong to the table alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::SchemeHarness;

Geometry LargePage() {
  Geometry g;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  g.imageBlocks = 1;
  return g;
}

// Partition 0 holds two boot-loader groups, partition 1 is skipped onto
// its good blocks.
void Partitions(SchemeHarness& h, uint32_t len1, uint32_t size1) {
  const uint32_t p[2][3] = {{0, 6, 6}, {6, len1, size1}};
  for (int i = 0; i < 2; ++i) {
    const std::string n = "ALG_MBBS: Partition " + std::to_string(i) + " ";
    h.Host().SettingSet(n + "Start", p[i][0]);
    h.Host().SettingSet(n + "Length", p[i][1]);
    h.Host().SettingSet(n + "Size", p[i][2]);
  }
}

uint32_t Phys(SchemeHarness& h, uint32_t logical, int dut) {
  uint32_t phys[4] = {0, 0, 0, 0};
  h.Scheme()->BlockNumTranslate(logical, phys);
  return phys[dut];
}

// A skip partition reaching the device end may push image blocks onto the
// blocks the table takes: such a socket fails instead of writing the table
// over its image.
TEST(Bch4TableBlocks, ImageBlockOnATableBlockFailsTheSocket) {
  SchemeHarness h(LargePage());
  Partitions(h, 4085, 4090);  // image blocks 6 .. 4090, five spare blocks
  ASSERT_NE(h.Build(249), nullptr);
  BadBlocks bad;
  bad[0] = {100, 101, 102, 103};   // image up to 4094, BBT1's block
  bad[1] = {};                     // image up to 4090
  bad[2] = {100, 4095};            // image up to 4091, tables on 4094 and 4093
  bad[3] = {100, 101, 102, 4095};  // image up to 4093, BBT1's block
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0x9);
  EXPECT_TRUE(h.LogHas("Not enough blocks to store BBTable on SKT 4 \n"));
  EXPECT_TRUE(h.LogHas("Not enough blocks to store BBTable on SKT 1 \n"));
  EXPECT_EQ(Phys(h, 4090, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Phys(h, 4095, 0), 4095u);
  EXPECT_EQ(Phys(h, 4094, 0), 4094u);
  EXPECT_EQ(Phys(h, 4090, 2), 4091u);
  EXPECT_EQ(Phys(h, 4094, 2), 4093u);
  h.CheckLayout(0x9);
}

// With one good block in the table area only "Bbt0" is written: the other
// copy's logical block has no block, whatever a partition placed there.
TEST(Bch4TableBlocks, OneGoodTableBlockLeavesTheSecondCopyUnplaced) {
  SchemeHarness h(LargePage());
  Partitions(h, 4000, 4090);
  ASSERT_NE(h.Build(249), nullptr);
  BadBlocks bad;
  bad[1] = {4093, 4094, 4095};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0x0);
  EXPECT_EQ(Phys(h, 4095, 1), 4092u);
  EXPECT_EQ(Phys(h, 4094, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Phys(h, 4094, 0), 4094u);
}

}  // namespace
