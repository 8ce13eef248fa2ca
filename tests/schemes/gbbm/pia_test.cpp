// Scheme 77: the version 2.2 special blocks with a partition list read up
// to the first missing partition, single-sector maps and its own large-page
// spare code.
#include <gtest/gtest.h>

#include <string>

#include "schemes/gbbm/BBMgr_GBBM2_PIA_RFS121.h"
#include "tests/schemes/gbbm/Common.h"

namespace {

using namespace gbbmtest;

struct Part {
  uint32_t id, attr, start, length;
};

void Parts(SchemeHarness& h, const std::vector<Part>& parts) {
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string p = "Partition " + std::to_string(k + 1) + " ";
    h.Host().SettingSet(p + "ID", parts[k].id);
    h.Host().SettingSet(p + "Attribute", parts[k].attr);
    h.Host().SettingSet(p + "Start", parts[k].start);
    h.Host().SettingSet(p + "Length", parts[k].length);
  }
}

SchemeHarness& Ready(SchemeHarness& h, const std::vector<Part>& parts, uint32_t inBytes = 0) {
  AreasSet(h, 200, 56, 0, 100);
  Parts(h, parts);
  h.Host().SettingSet("Partition Table Format start size", inBytes);
  EXPECT_NE(h.Build(77), nullptr);
  return h;
}

BBMgr_GBBM2_PIA_RFS121* S(SchemeHarness& h) {
  return static_cast<BBMgr_GBBM2_PIA_RFS121*>(h.Scheme());
}

Bytes PartPage(const std::vector<Part>& parts) {
  Bytes b = Cat({Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'}, Le32(0x00011000), Le32(parts.size())});
  for (const Part& p : parts) b = Cat({b, Le32(p.id), Le32(p.attr), Le32(p.start), Le32(p.length)});
  return b;
}

TEST(Gbbm22Pia, PartitionListEndsAtTheFirstMissingSetting) {
  const std::vector<Part> three = {{0x11, 0x21, 0, 64}, {0x12, 0x22, 64, 448}, {0x13, 0x23, 512, 100}};
  {
    SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
    h.Host().SettingSet("Partition 4 ID", 1);
    h.Host().SettingSet("Partition 4 Attribute", 2);
    h.Host().SettingSet("Partition 4 Start", 3);
    Ready(h, three);
    EXPECT_EQ(S(h)->m_PartCount, 3u);
    EXPECT_EQ(S(h)->m_partition_num, 3u);
    EXPECT_TRUE(h.LogHas("Partition info number is 3 \n"));
    EXPECT_TRUE(
        h.LogHas("Last partition info = 3, ID =   13, Attribute =   23, Start =  200, m_Length =   64, \n"));
    ASSERT_FALSE(h.PowerUp({}));
    ImagePageInfo info = h.Slice(0, 1);
    const Bytes p = PageOf(h, 204, 2, info).bytes[1];
    EXPECT_EQ(p, Cat({PartPage(three), Ff(512 - 64 + 16)}));
  }
  {
    SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
    Ready(h, {{1, 1, 0, 8}, {2, 2, 0, 8}, {3, 3, 512, 8}});
    EXPECT_EQ(S(h)->m_partition_num, 2u);
    ASSERT_FALSE(h.PowerUp({}));
    ImagePageInfo info = h.Slice(0, 1);
    EXPECT_EQ(Slice(PageOf(h, 204, 3, info).bytes[0], 0, 48 + 4),
              Cat({PartPage({{1, 1, 0, 8}, {2, 2, 0, 8}}), Ff(4)}));
  }
  {
    SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
    std::vector<Part> all;
    for (uint32_t k = 0; k < 31; ++k) all.push_back({k, k, k * 8, 8});
    Ready(h, all);
    EXPECT_EQ(h.LogLines("Partition info number").size(), 0u);
    EXPECT_EQ(S(h)->m_PartCount, 31u);
    EXPECT_EQ(S(h)->m_partition_num, 31u);
    ASSERT_FALSE(h.PowerUp({}));
    ImagePageInfo info = h.Slice(0, 1);
    EXPECT_EQ(Slice(PageOf(h, 204, 2, info).bytes[0], 0, 512), PartPage(all));
  }
  {
    SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
    Ready(h, {});
    EXPECT_TRUE(h.LogHas("Partition info number is 0 \n"));
    EXPECT_EQ(S(h)->m_partition_num, 0u);
  }
}

TEST(Gbbm22Pia, SpareCodeOfItsOwn) {
  SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
  Ready(h, {});
  unsigned char out[4];
  const Bytes zeros(512, 0), ones(512, 0xFF);
  S(h)->GetECC(zeros.data(), out);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xF0}));
  S(h)->GetECC(ones.data(), out);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xF0}));
  Bytes one = zeros;
  one[0] = 1;
  S(h)->GetECC(one.data(), out);
  EXPECT_EQ(Bytes(out, out + 3), Ecc3(one.data(), true));
  EXPECT_EQ(out[3], 0xA0);
}

// 64 pages of 2048 main bytes on a 16-bit bus, Start and Length in bytes.
TEST(Gbbm22Pia, LargePagesWithPartitionsInBytes) {
  SchemeHarness h(Geo(256, 1024, 32, 16, 64, 1));
  h.Host().JobParamSet(8, 1);
  Ready(h, {{1, 0, 0, 131072}, {2, 0, 262144, 524288}}, 1);
  EXPECT_EQ(h.Scheme()->NumBlocksReadGet(), 206u);
  ASSERT_FALSE(h.PowerUp({V{}, V{255, 20}, V{}, V{}}));
  ImagePageInfo info = h.Slice(0, 1);
  auto spare = [](const Bytes& sector) {
    unsigned char e[4];
    EccGen3(sector.data(), true);
    std::copy(ecc_gen, ecc_gen + 3, e);
    uint32_t n = 0;
    for (uint8_t b : sector) n += static_cast<uint32_t>(__builtin_popcount(b));
    e[3] = n % 2 == 0 ? 0xF0 : 0xA0;
    return Cat({Ff(5), Bytes{0xFE}, Ff(2), Bytes(e, e + 4), Ff(4)});
  };
  const Got l = PageOf(h, 204, 0, info);
  const Bytes lp = Cat({PcbHead("LOCKPCHD", 254), Ff(492)});
  const Bytes pp = Cat({PartPage({{1, 0, 0, 1}, {2, 0, 2, 4}}), Ff(464)});
  EXPECT_EQ(l.bytes[1], Cat({lp, lp, pp, pp, spare(lp), spare(lp), spare(pp), spare(pp)}));
  const Bytes m = Cat({MapBytes({{20, 52}}), Ff(504)});
  const Bytes e = Cat({MapBytes({}), Ff(508)});
  EXPECT_EQ(PageOf(h, 204, 1, info).bytes[1], Cat({m, m, e, e, spare(m), spare(m), spare(m), spare(m)}));
  const Bytes u = Cat({PcbHead("ULOCKPCH", 203), Ff(492)});
  EXPECT_EQ(PageOf(h, 202, 0, info).bytes[0], Cat({u, u, Ff(1024), spare(u), spare(u), Ff(32)}));
  for (uint32_t k : {0u, 1u, 3u, 5u}) EXPECT_EQ(PageOf(h, 200 + k, 0, info).bytes[2], Ff(2112));
  EXPECT_EQ(PageOf(h, 202, 2, info).bytes[2], Ff(2112));
}

TEST(Gbbm22Pia, MapLimitAndFormatSetting) {
  {
    SchemeHarness h(Geo(512, 512, 16, 8, 4, 1));
    AreasSet(h, 300, 212, 0, 200);
    h.Host().SettingSet("Partition Table Format start size", 0);
    ASSERT_NE(h.Build(77), nullptr);
    V bad;
    for (uint32_t b = 1; b <= 127; ++b) bad.push_back(b);
    ASSERT_FALSE(h.PowerUp({V{}, V{}, bad, V{}}));
    EXPECT_EQ(h.FailedDuts(), 0);
    bad.push_back(400);
    ASSERT_FALSE(h.PowerUp({V{}, V{}, bad, V{}}));
    EXPECT_EQ(h.FailedDuts(), 0x4);
    EXPECT_TRUE(h.LogHas("Map table is too small for 128 blocks on DUT3 \n"));
  }
  {
    SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
    AreasSet(h, 200, 56, 0, 100);
    Parts(h, {{1, 1, 0, 1}});
    ASSERT_NE(h.Build(77), nullptr);
    EXPECT_EQ(RaiseOf([&] { h.PowerUp({}); }).message,
              "Missing parameter: Partition Table Format start size");
  }
}

// With the UBA from block 10 the special blocks are the logical blocks
// after the 190 image blocks, and those are the ones selected.
TEST(Gbbm22Pia, SpecialBlocksSelectedByTheirLogicalNumbers) {
  SchemeHarness h(Geo(256, 512, 16, 8, 8, 1));
  h.Host().SectorSelectAll(1, false);
  h.Host().SectorSelectAll(0, false);
  AreasSet(h, 200, 56, 10, 100);
  Parts(h, {{1, 1, 0, 1}});
  h.Host().SettingSet("Partition Table Format start size", 0);
  ASSERT_NE(h.Build(77), nullptr);
  for (uint32_t b = 185; b < 210; ++b) {
    const bool special = b >= 190 && b < 196;
    EXPECT_EQ(h.Host().SectorSelected(1, b), special) << b;
    EXPECT_EQ(h.Host().SectorSelected(0, b), special) << b;
  }
}

}  // namespace
