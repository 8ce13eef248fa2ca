// GMPF schemes that build Linux-style table pages (220, 234, 252): the
// pages are four 528-byte NFC sectors, so a device with smaller pages is
// refused before any table is built or read back.
#include <gtest/gtest.h>

#include <string>

#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/soc/Common.h"

namespace {

using harness::SchemeHarness;
using soc1::V;

// The bus is 8 bits wide, so a word is one byte and the byte counts go in unconverted.
harness::Geometry Geo(uint32_t mainBytes, uint32_t spareBytes) {
  harness::Geometry g;
  g.width = 8;
  g.mainWords = mainBytes;
  g.spareWords = spareBytes;
  g.imageBlocks = 1;
  return g;
}

// All 16 partitions are written: 1 covers blocks 0 to 99, 2 covers 100 to 4095, and the other 14
// get all-ones bounds with length 0. The scheme reads these settings while it is built, so this
// must run before Build.
void Partitions(SchemeHarness& h) {
  for (int i = 1; i <= 16; ++i) {
    const std::string n = "QMP Partition " + std::to_string(i);
    h.Host().SettingSet(n + " Start", i == 1 ? 0 : i == 2 ? 100 : 0xFFFFFFFF);
    h.Host().SettingSet(n + " End", i == 1 ? 99 : i == 2 ? 4095 : 0xFFFFFFFF);
    h.Host().SettingSet(n + " Length", i == 1 ? 50 : i == 2 ? 100 : 0);
  }
}

struct Scheme {
  uint32_t id;
  const char* file;
};

// GoogleTest finds this by argument-dependent lookup and prints the id for a failing parameter
// instead of its raw bytes.
void PrintTo(const Scheme& s, std::ostream* os) {
  *os << s.id;
}

class GmpfPageSize : public ::testing::TestWithParam<Scheme> {};

TEST_P(GmpfPageSize, SmallPagesAreRefused) {
  // The refusal must not depend on whether the scheme makes the tables itself (0) or takes them
  // from the image (1).
  for (uint32_t bbtEnabled : {0u, 1u}) {
    SchemeHarness h(Geo(512, 16));
    Partitions(h);
    h.Host().SettingSet("BBT Enabled", bbtEnabled);
    const sim::HostRaise r = soc1::RaiseOf([&] { h.Build(GetParam().id); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, GetParam().file);
    EXPECT_EQ(r.message, "Bad block table pages need 2048 + 64 byte pages.");
    // Destroy comes before the count, so that memory taken ahead of the refused build shows up if
    // it was not given back.
    h.Destroy();
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  }
}

TEST_P(GmpfPageSize, TablePagesOfLargePagesStayInTheirBuffers) {
  // The spare area grows with the page: 2048 / 32 = 64 and 4096 / 32 = 128 bytes.
  for (uint32_t mainBytes : {2048u, 4096u}) {
    SchemeHarness h(Geo(mainBytes, mainBytes / 32));
    Partitions(h);
    h.Host().SettingSet("BBT Enabled", 0);
    ASSERT_NE(h.Build(GetParam().id), nullptr);
    EXPECT_FALSE(h.PowerUp({{V{}, V{2050}, V{4000}, V{}}}));
    for (uint32_t block : {4094u, 4095u}) {
      soc1::Bytes blockData;
      const soc1::PageOut out = soc1::PageAt(h, block, 0, blockData);
      ASSERT_EQ(out.mode, BadBlockMgr::DATA_MODE_PER_DUT);
      // Block 2050 clears bits 5-4 of table byte 512, at page byte 528.
      EXPECT_EQ(out.Of(1, 529)[528], 0xCF) << block;
      // DUT 0 has no bad blocks, so the same byte stays erased; this shows that each DUT gets its
      // own table. Asking for 529 bytes is just enough to reach index 528.
      EXPECT_EQ(out.Of(0, 529)[528], 0xFF) << block;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, GmpfPageSize,
                         ::testing::Values(Scheme{220, "BBMgr_GMPF_NFC_IMX35_BBT"},
                                           Scheme{234, "BBMgr_MPF_MECC"},
                                           Scheme{252, "BBMgr_GMPF_NFC_IMX25_BBT"}),
                         [](const ::testing::TestParamInfo<Scheme>& i) {
                           // GoogleTest allows only letters, digits and underscores in a test name
                           // suffix, which a plain id satisfies.
                           return std::to_string(i.param.id);
                         });

}  // namespace
