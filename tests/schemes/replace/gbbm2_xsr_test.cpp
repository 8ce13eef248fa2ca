// Scheme 262: the GBBM2 layout with a partition page in the LPCB, its own
// locked-map head and spare layouts, and per-sector codes on large pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ByteOrder.h"
#include "schemes/replace/BBMgr_Samsung_GBBM2_XSR.h"
#include "tests/schemes/replace/TableTestCommon.h"

namespace {

using harness::SchemeHarness;
using namespace repl1;

constexpr uint32_t kDev = 1024;
constexpr uint32_t kL = 998;  // 1024 - UBA start 2 - RBA 24

enum class Geo { Small8, Small16, Large16 };

harness::Geometry Device(Geo g) {
  harness::Geometry geo;
  geo.devBlocks = kDev;
  geo.imgBlocks = kDev;
  geo.imageBlocks = 4;
  if (g == Geo::Small8) geo.width = 8, geo.mainWords = 512, geo.spareWords = 16, geo.pagesPerBlk = 32;
  if (g == Geo::Small16) geo.mainWords = 512, geo.spareWords = 16, geo.pagesPerBlk = 32;
  return geo;
}

void Settings(SchemeHarness& h, uint32_t rbaStart = 1000, uint32_t unlocked = 512) {
  h.Host().SettingSet("Unlocked area: Start block", unlocked);
  h.Host().SettingSet("RBA area: Start block", rbaStart);
  h.Host().SettingSet("RBA area: Number of blocks", kDev - rbaStart);
  h.Host().SettingSet("UBA area: Start block", 2);
  h.Host().SettingSet("Partition Table Format start size", 0);
  h.Host().JobParamSet(8, 1);  // no byte exchange unless a test asks for it
}

void Partition(SchemeHarness& h, uint32_t k, uint32_t id, uint32_t attr, uint32_t start, uint32_t len) {
  const std::string p = "Partition " + std::to_string(k) + " ";
  h.Host().SettingSet(p + "ID", id);
  h.Host().SettingSet(p + "Attribute", attr);
  h.Host().SettingSet(p + "Start", start);
  h.Host().SettingSet(p + "Length", len);
}

BBMgr_Samsung_GBBM2_XSR* Scheme(SchemeHarness& h) {
  return static_cast<BBMgr_Samsung_GBBM2_XSR*>(h.Scheme());
}

Bytes Page(SchemeHarness& h, uint32_t block, uint32_t page, int dut) {
  ImagePageInfo info = h.Slice(0, 4);
  return PageOf(h, block, page, dut, info);
}

// Main area of a control page.
Bytes Pcb(const char* sig, uint16_t block, uint32_t mainBytes) {
  Bytes p(mainBytes, 0xFF);
  memcpy(p.data(), sig, 8);
  p[8] = 1, p[9] = 0, p[10] = static_cast<uint8_t>(block), p[11] = static_cast<uint8_t>(block >> 8);
  std::fill(p.begin() + 12, p.begin() + 20, 0);
  return p;
}

// Main area of a map page.
Bytes Map(uint8_t kind, const std::vector<std::pair<uint16_t, uint16_t>>& e, uint32_t mainBytes) {
  Bytes p(mainBytes, 0xFF);
  p[0] = 0xFE, p[1] = 0xFC, p[2] = kind, p[3] = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    plat::PutLE16(&p[4 + 4 * i], e[i].first);
    plat::PutLE16(&p[6 + 4 * i], e[i].second);
  }
  return p;
}

// Main area of the partition page.
Bytes PartPage(const std::vector<std::array<uint32_t, 4>>& e, uint32_t mainBytes) {
  Bytes p(mainBytes, 0x00);
  memcpy(p.data(), "PARTI", 5);
  p[8] = 0x00, p[9] = 0x10, p[10] = 0x01, p[11] = 0x00;
  plat::PutLE32(&p[12], static_cast<uint32_t>(e.size()));
  for (size_t i = 0; i < e.size(); ++i) {
    for (int k = 0; k < 4; ++k) plat::PutLE32(&p[16 + 16 * i + 4 * k], e[i][k]);
  }
  return p;
}

// Small-page spare: optional 24-bit address, FE FF FF, the plain code, 00 00.
Bytes SmallSpare(const Bytes& main, bool address, uint32_t a) {
  Bytes s(16, 0xFF);
  size_t n = 0;
  if (address)
    s[0] = static_cast<uint8_t>(a), s[1] = static_cast<uint8_t>(a >> 8), s[2] = static_cast<uint8_t>(a >> 16),
    n = 3;
  s[n] = 0xFE;
  const Bytes ecc = LineColumnCode(main.data(), false);
  for (int k = 0; k < 3; ++k) s[n + 3 + k] = ecc[k];
  s[n + 6] = 0, s[n + 7] = 0;
  return s;
}

Bytes Head(const Bytes& b, size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<long>(n));
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Gbbm2Xsr, SmallPagesWithTwoBadBlocks) {
  SchemeHarness h(Device(Geo::Small8));
  Settings(h);
  Partition(h, 1, 0x11, 0x1, 0, 100);
  Partition(h, 2, 0x22, 0x2, 100, 300);
  ASSERT_NE(h.Build(262), nullptr);
  EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), kL + 3);
  EXPECT_EQ(h.Scheme()->NumBlocksReadGet(), kL);
  EXPECT_TRUE(h.LogHas("m_usRBAStartNo=1000, m_usRBABlkAmount=24"));
  // No "OS:" setting is needed.
  EXPECT_FALSE(h.PowerUp({{V{5, 700}, {}, {}, {}}}));
  EXPECT_EQ(Translate(h.Scheme(), 3), (V{1022, 5, 5, 5}));
  EXPECT_EQ(Translate(h.Scheme(), 698), (V{1002, 700, 700, 700}));
  EXPECT_EQ(Translate(h.Scheme(), kL), (V{1000, 1000, 1000, 1000}));
  EXPECT_EQ(Translate(h.Scheme(), kL + 1), (V{1001, 1001, 1001, 1001}));
  EXPECT_EQ(Translate(h.Scheme(), kL + 2), (V{1023, 1023, 1023, 1023}));
  h.CheckLayout();
  EXPECT_EQ(RaiseOf([&] { Translate(h.Scheme(), kL + 4); }).code, 40u);

  const Bytes upcb = Pcb("ULOCKPCH", 1001, 512), lpcb = Pcb("LOCKPCHD", 1023, 512);
  const Bytes locked = Map(0, {{5, 22}}, 512), unlocked = Map(1, {{700, 2}}, 512);
  const Bytes part = PartPage({{0x11, 1, 0, 100}, {0x22, 2, 100, 300}}, 512);
  for (uint32_t pg : {0u, 1u}) {
    EXPECT_EQ(Page(h, kL, pg, 0), Cat(upcb, SmallSpare(upcb, true, 1000 * 32)));
    EXPECT_EQ(Page(h, kL + 2, pg, 0), Cat(lpcb, SmallSpare(lpcb, true, 1023 * 32)));
  }
  for (uint32_t pg : {2u, 3u}) {
    EXPECT_EQ(Page(h, kL, pg, 0), Bytes(528, 0xFF));
    EXPECT_EQ(Page(h, kL + 2, pg, 3), Cat(part, Bytes(16, 0xFF)));
  }
  for (uint32_t pg : {4u, 31u}) {
    EXPECT_EQ(Page(h, kL, pg, 0), Cat(unlocked, SmallSpare(unlocked, true, 1000 * 32 + 2)));
    EXPECT_EQ(Page(h, kL + 2, pg, 0), Cat(locked, SmallSpare(locked, false, 0)));
    EXPECT_EQ(Page(h, kL + 2, pg, 1), Cat(Map(0, {}, 512), SmallSpare(Map(0, {}, 512), false, 0)));
  }
  for (uint32_t pg : {0u, 5u}) EXPECT_EQ(Page(h, kL + 1, pg, 2), Bytes(528, 0xFF));
}

struct PartCase {
  const char* name;
  uint32_t complete;  // partitions 1 .. complete are set
  bool firstAtZero;   // partition 1 starts at 0
  uint32_t entries;   // entries written
};

void PrintTo(const PartCase& c, std::ostream* os) {
  *os << c.name;
}

class Gbbm2XsrPartitions : public ::testing::TestWithParam<PartCase> {};

TEST_P(Gbbm2XsrPartitions, ListEndsAtTheFirstMissingSetting) {
  const PartCase& c = GetParam();
  SchemeHarness h(Device(Geo::Small8));
  Settings(h);
  std::vector<std::array<uint32_t, 4>> expect;
  for (uint32_t k = 1; k <= c.complete; ++k) {
    const uint32_t start = (k == 1 && c.firstAtZero) ? 0 : 100 * k;
    Partition(h, k, 0x10 + k, k, start, 50);
    if (k <= c.entries) expect.push_back({0x10 + k, k, start, 50});
  }
  // The next partition has its ID and Attribute, not its Start.
  h.Host().SettingSet("Partition " + std::to_string(c.complete + 1) + " ID", 0x99);
  h.Host().SettingSet("Partition " + std::to_string(c.complete + 1) + " Attribute", 0x98);
  ASSERT_NE(h.Build(262), nullptr);
  EXPECT_EQ(Scheme(h)->m_partition_num, c.entries);
  if (c.complete < 31) {
    EXPECT_TRUE(h.LogHas("Partition info number is " + std::to_string(c.complete) + " \n"));
  } else {
    EXPECT_TRUE(h.LogLines("Partition info number").empty());
  }
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(Page(h, kL + 2, 2, 0), Cat(PartPage(expect, 512), Bytes(16, 0xFF)));
}

INSTANTIATE_TEST_SUITE_P(Lists, Gbbm2XsrPartitions,
                         ::testing::Values(PartCase{"None", 0, true, 0},
                                           PartCase{"ThreeFromZero", 3, true, 3},
                                           PartCase{"ThreeNoneAtZero", 3, false, 3},
                                           PartCase{"AllThirtyOne", 31, true, 31}),
                         [](const ::testing::TestParamInfo<PartCase>& i) { return i.param.name; });

TEST(Gbbm2Xsr, LastPartitionLine) {
  SchemeHarness h(Device(Geo::Small8));
  Settings(h);
  Partition(h, 1, 0x11, 0x1, 0, 0x100);
  Partition(h, 2, 0xAB, 0x2, 0x100, 0x300);
  ASSERT_NE(h.Build(262), nullptr);
  EXPECT_TRUE(
      h.LogHas("Last partition info = 2, ID =   AB, Attribute =    2, Start =  100, m_Length =  300, \n"));
}

TEST(Gbbm2Xsr, StartAndLengthConvertedToBlocks) {
  SchemeHarness h(Device(Geo::Large16));
  Settings(h);
  Partition(h, 1, 1, 0, 0, 131072);
  Partition(h, 2, 2, 0, 262144, 524288);
  h.Host().SettingSet("Partition Table Format start size", 1);
  ASSERT_NE(h.Build(262), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Scheme(h)->m_PartTable[i].start, i == 0 ? 0u : 2u);
    EXPECT_EQ(Scheme(h)->m_PartTable[i].length, i == 0 ? 1u : 4u);
  }
  h.Host().SettingRemove("Partition Table Format start size");
  const sim::HostRaise r = RaiseOf([&] { h.PowerUp({}); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "Missing parameter: Partition Table Format start size");
}

// The sector code read plainly over the sector as it stands.
Bytes SectorCode(const uint8_t* s) {
  const Parities p = ParitiesOf(s, 512);
  uint8_t e0 = 0, e1 = 0, e2 = 0;
  for (int k = 0; k < 8; ++k) e0 |= static_cast<uint8_t>(p.lp[2 + k] << k);
  for (int k = 0; k < 8; ++k) e1 |= static_cast<uint8_t>(p.lp[10 + k] << k);
  for (int k = 0; k < 6; ++k) e2 |= static_cast<uint8_t>(p.cp[k] << k);
  e2 |= static_cast<uint8_t>(p.lp[1] << 6 | p.lp[0] << 7);
  return {static_cast<uint8_t>(~e1), static_cast<uint8_t>(~e0), 0xFF, static_cast<uint8_t>(~e2)};
}

// A large page from its four sectors and quarters, with the codes.
Bytes Large(const Bytes s[4], const Bytes q[4]) {
  Bytes p;
  for (int k = 0; k < 4; ++k) p.insert(p.end(), s[k].begin(), s[k].end());
  for (int k = 0; k < 4; ++k) {
    Bytes quarter = q[k];
    const Bytes code = SectorCode(&p[512 * k]);
    std::copy(code.begin(), code.end(), quarter.begin() + 8);
    p.insert(p.end(), quarter.begin(), quarter.end());
  }
  return p;
}

TEST(Gbbm2Xsr, LargePagesCarryASectorCodeInEveryQuarter) {
  SchemeHarness h(Device(Geo::Large16));
  Settings(h);
  Partition(h, 1, 7, 3, 0, 64);
  ASSERT_NE(h.Build(262), nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, V{5, 700}, {}, {}}}));

  Bytes spare(16, 0xFF);
  spare[5] = 0xFE;
  const Bytes ff(512, 0xFF), ffq(16, 0xFF);
  Bytes marker = ff, markerQ = ffq;
  marker[4] = 0x01, marker[5] = 0xF8, marker[6] = 0, marker[7] = 0;
  markerQ[4] = 0xFE;
  const Bytes upcb = Head(Pcb("ULOCKPCH", 1001, 2048), 512);
  const Bytes s0[4] = {upcb, upcb, marker, marker}, q0[4] = {spare, spare, markerQ, markerQ};
  EXPECT_EQ(Page(h, kL, 0, 1), Large(s0, q0));

  const Bytes lpcb = Head(Pcb("LOCKPCHD", 1023, 2048), 512);
  const Bytes part = Head(PartPage({{7, 3, 0, 64}}, 2048), 512);
  const Bytes s2[4] = {lpcb, lpcb, part, part}, q2[4] = {spare, spare, spare, spare};
  EXPECT_EQ(Page(h, kL + 2, 0, 1), Large(s2, q2));

  const Bytes map = Head(Map(1, {{700, 2}}, 2048), 512);
  Bytes empty = ff;
  empty[0] = 0xFE, empty[1] = 0xFC, empty[2] = 0x01, empty[3] = 0;
  const Bytes s1[4] = {map, map, empty, empty}, q1[4] = {spare, spare, spare, spare};
  EXPECT_EQ(Page(h, kL, 1, 1), Large(s1, q1));
  const Bytes lmap = Head(Map(0, {{5, 22}}, 2048), 512);
  Bytes lempty = empty;
  lempty[2] = 0;
  const Bytes s3[4] = {lmap, lmap, lempty, lempty};
  EXPECT_EQ(Page(h, kL + 2, 1, 1), Large(s3, q1));
  EXPECT_EQ(Page(h, kL, 2, 1), Bytes(2112, 0xFF));
  EXPECT_EQ(Page(h, kL + 1, 0, 1), Bytes(2112, 0xFF));
}

TEST(Gbbm2Xsr, SectorCodeOfItsGoldenSectors) {
  SchemeHarness h(Device(Geo::Large16));
  Settings(h);
  ASSERT_NE(h.Build(262), nullptr);
  Bytes page(2112, 0xFF);
  for (int k = 0; k < 512; ++k) page[512 + k] = 0;
  for (int k = 0; k < 512; ++k) page[1024 + k] = static_cast<uint8_t>(k * 13 + (k >> 5));
  page[2048 + 16 * 3 + 11] = 0x5A;
  for (uint32_t s = 0; s < 4; ++s) Scheme(h)->SectorCodePut(page.data(), s);
  EXPECT_EQ(Bytes(&page[2056], &page[2060]), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(&page[2072], &page[2076]), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(&page[2088], &page[2092]), SectorCode(&page[1024]));
  // Quarter byte 10 takes what byte 11 held.
  EXPECT_EQ(page[2048 + 48 + 10], 0x5A);
}

TEST(Gbbm2Xsr, SmallPagesOnASixteenBitBus) {
  for (uint32_t swap : {1u, 0u}) {
    SCOPED_TRACE(swap);
    SchemeHarness h(Device(Geo::Small16));
    Settings(h);
    h.Host().JobParamSet(8, swap);
    Partition(h, 1, 7, 3, 0, 64);
    ASSERT_NE(h.Build(262), nullptr);
    EXPECT_FALSE(h.PowerUp({{V{5}, {}, {}, {}}}));
    auto wide = [&](Bytes main) {
      main.resize(1024, 0xFF);
      std::copy(main.begin(), main.begin() + 512, main.begin() + 512);
      Bytes spare(32, 0xFF);
      spare[5] = 0xFE, spare[21] = 0xFE;
      Bytes p = Cat(main, spare);
      if (swap == 0) {
        for (size_t i = 0; i < p.size(); i += 2) std::swap(p[i], p[i + 1]);
      }
      return p;
    };
    const Bytes upcb = Pcb("ULOCKPCH", 1001, 1024);
    EXPECT_EQ(Page(h, kL, 0, 0), wide(upcb));
    if (swap == 0) {
      EXPECT_EQ(Page(h, kL, 0, 0)[0], 'L');
      EXPECT_EQ(Head(Page(h, kL + 2, 2, 0), 4), (Bytes{0xFC, 0xFE, 0x00, 0x00}));
    }
    EXPECT_EQ(Page(h, kL, 1, 0), Bytes(1056, 0xFF));
    EXPECT_EQ(Page(h, kL + 2, 1, 0), wide(PartPage({{7, 3, 0, 64}}, 1024)));
    EXPECT_EQ(Page(h, kL + 2, 3, 0), wide(Map(0, {{5, 22}}, 1024)));
    EXPECT_EQ(Page(h, kL, 2, 0), wide(Map(1, {}, 1024)));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    unsigned char* data[4] = {};
    ImagePageInfo info = h.Slice(0, 4);
    h.Scheme()->PageDataGet(kL, 4, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Bytes(data[0], data[0] + 1056), Bytes(1056, 0xFF));
  }
}

TEST(Gbbm2Xsr, TooManyListedBlocksForTheMap) {
  SchemeHarness h(Device(Geo::Small8));
  Settings(h, 824);
  ASSERT_NE(h.Build(262), nullptr);
  V bad;
  for (uint32_t b = 1; b <= 128; ++b) bad.push_back(2 + 3 * b);
  EXPECT_FALSE(h.PowerUp({{{}, {}, bad, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Map table is too small for 128 blocks on DUT3 \n"));
}

TEST(Gbbm2Xsr, AreaChecks) {
  SchemeHarness h(Device(Geo::Small8));
  Settings(h, 1000, 1000);
  const sim::HostRaise r = RaiseOf([&] { h.Build(262); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "Start of second partition overlaps with RBA area");
  EXPECT_EQ(r.file, "BBMgr_Samsung_GBBM2_XSR");
}

TEST(Gbbm2Xsr, KeepsTheLayoutInvariants) {
  const harness::BadBlocks lists[] = {
      {{V{1000, 1023}, V{3, 4, 5, 600, 601}, V{2, 511, 512, 999}, V{1001, 1002, 1022}}},
      {{{}, V{10, 20, 30, 40, 50, 60, 70, 80}, V{900, 901, 902}, {}}},
  };
  for (const auto& bad : lists) {
    SchemeHarness h(Device(Geo::Small8));
    Settings(h, 960);
    ASSERT_NE(h.Build(262), nullptr);
    EXPECT_FALSE(h.PowerUp(bad));
    EXPECT_EQ(h.FailedDuts(), 0);
    h.CheckLayout();
  }
}

}  // namespace
