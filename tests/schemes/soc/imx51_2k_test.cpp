// Scheme 197: the skip layout with SMP partitions deciding the host
// selection, and the per-socket Linux-style table pages in page 0 of the
// last two blocks with the i.MX51 BCH code (t = 4).
#include <gtest/gtest.h>

#include <string>

#include "schemes/soc/BBMgr_Skip_iMX51_2Kpage.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/soc/SkipLayoutCommon.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using soc2::Bytes;
using soc2::kNone;
using soc2::RaiseOf;
using soc2::Slice;
using soc2::Translate;
using soc2::V;

// 256 blocks of 4 pages, 2048 + 64 bytes on a 16-bit bus; B = 8192.
constexpr uint32_t kB = 4 * 2048;
harness::Geometry Geo() {
  harness::Geometry g;
  g.devBlocks = 256;
  g.imgBlocks = 256;
  g.badMax = 20;
  g.pagesPerBlk = 4;
  g.imageBlocks = 256;
  return g;
}

struct Part {
  uint32_t start, end, length;
};

void SetParts(SchemeHarness& h, const std::vector<Part>& parts) {
  h.Host().SettingSet("SMP Partition Number", static_cast<uint32_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string n = "SMP Partition " + std::to_string(i + 1);
    h.Host().SettingSet(n + " Start", parts[i].start);
    h.Host().SettingSet(n + " End", parts[i].end);
    h.Host().SettingSet(n + " Length", parts[i].length);
  }
}

BBMgr_Skip_iMX51_2Kpage* Scheme(SchemeHarness& h) {
  return static_cast<BBMgr_Skip_iMX51_2Kpage*>(h.Scheme());
}

Bytes Mirror(SchemeHarness& h, int d) {
  return Bytes(Scheme(h)->MirrorPage(d), Scheme(h)->MirrorPage(d) + 2112);
}
Bytes Primary(SchemeHarness& h, int d) {
  return Bytes(Scheme(h)->PrimaryPage(d), Scheme(h)->PrimaryPage(d) + 2112);
}

// A built scheme with one partition over the first 200 blocks.
struct Rig {
  explicit Rig(const harness::Geometry& g = Geo()) : h(g) { SetParts(h, {{0, 200 * kB - 1, 200 * kB}}); }
  SchemeHarness h;
};

TEST(SkipImx51_2K, BchCodeGoldenValues) {
  Rig r;
  ASSERT_NE(r.h.Build(197), nullptr);
  Bytes ff(520, 0xFF), zero(520, 0), pattern(520), out(8);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
  Scheme(r.h)->ECC_Skip_iMX51_8BYTE(ff.data(), out.data());
  EXPECT_EQ(out, Bytes(8, 0xFF));
  Scheme(r.h)->ECC_Skip_iMX51_8BYTE(zero.data(), out.data());
  EXPECT_EQ(out, (Bytes{0xFB, 0x9B, 0x27, 0xE6, 0x89, 0x1E, 0xFF, 0xCF}));
  Scheme(r.h)->ECC_Skip_iMX51_8BYTE(pattern.data(), out.data());
  EXPECT_EQ(out, (Bytes{0xA3, 0xF7, 0x9D, 0x63, 0xF5, 0x5C, 0xFF, 0xBF}));
}

TEST(SkipImx51_2K, TablePagesWithoutBadBlocks) {
  Rig r;
  ASSERT_NE(r.h.Build(197), nullptr);
  EXPECT_FALSE(r.h.PowerUp({}));
  for (int d = 0; d < 4; ++d) {
    Bytes primary(2112, 0xFF), mirror(2112, 0xFF);
    const Bytes p = {'B',  'b',  't',  '0',  0x01, 0xFF, 0xFF, 0xFF,
                     0x53, 0x63, 0xF5, 0x8A, 0xC1, 0x18, 0xFF, 0x8F};
    const Bytes m = {'1',  't',  'b',  'B',  0x01, 0xFF, 0xFF, 0xFF,
                     0x25, 0x50, 0x13, 0xAD, 0x3D, 0x2D, 0xFF, 0x4F};
    std::copy(p.begin(), p.end(), primary.begin() + 512);
    std::copy(m.begin(), m.end(), mirror.begin() + 512);
    EXPECT_EQ(Primary(r.h, d), primary) << d;
    EXPECT_EQ(Mirror(r.h, d), mirror) << d;
  }
}

TEST(SkipImx51_2K, BitTablePerSocketAndRebuiltForNewDevices) {
  Rig r;
  ASSERT_NE(r.h.Build(197), nullptr);
  EXPECT_FALSE(r.h.PowerUp({{V{4, 5, 6, 9}, V{8}, {}, V{255}}}));
  EXPECT_EQ(Primary(r.h, 0)[1], 0xC0);
  EXPECT_EQ(Primary(r.h, 0)[2], 0xF3);
  EXPECT_EQ(Primary(r.h, 1)[2], 0xFC);
  EXPECT_EQ(Primary(r.h, 1)[1], 0xFF);
  EXPECT_EQ(Primary(r.h, 3)[63], 0x3F);
  for (int d = 0; d < 4; ++d) {
    Bytes out(8);
    const Bytes p = Primary(r.h, d);
    EXPECT_EQ(Slice(Mirror(r.h, d), 0, 512), Slice(p, 0, 512));
    Scheme(r.h)->ECC_Skip_iMX51_8BYTE(p.data(), out.data());
    EXPECT_EQ(Slice(p, 520, 8), out);
  }
  EXPECT_FALSE(r.h.PowerUp({{{}, V{100}, {}, {}}}));
  EXPECT_EQ(Slice(Primary(r.h, 0), 0, 512), Bytes(512, 0xFF));
  EXPECT_EQ(Primary(r.h, 1)[2], 0xFF);
  EXPECT_EQ(Primary(r.h, 1)[25], 0xFC);
  EXPECT_EQ(Slice(Primary(r.h, 0), 512, 16), Slice(Primary(r.h, 2), 512, 16));
}

TEST(SkipImx51_2K, PagesAndTranslation) {
  Rig r;
  BadBlockMgr* s = r.h.Build(197);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(r.h.PowerUp({{V{3}, {}, {}, {}}}));
  EXPECT_EQ(s->NumBlocksProgGet(), 256u);
  EXPECT_EQ(Translate(s, 3), (V{4, 3, 3, 3}));
  EXPECT_EQ(Translate(s, 235), (V{236, 235, 235, 235}));
  for (uint32_t l : {236u, 254u, 255u}) EXPECT_EQ(Translate(s, l), (V{kNone, kNone, kNone, kNone})) << l;
  const auto mirror = soc2::PageOf(r.h, 254, 0);
  const auto primary = soc2::PageOf(r.h, 255, 0);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(mirror[d], Mirror(r.h, d));
    EXPECT_EQ(primary[d], Primary(r.h, d));
  }
  EXPECT_NE(primary[0], primary[1]);
  r.h.CheckImagePages(250, 6, 0, [](uint32_t b, uint32_t p) { return b < 254 || p != 0; });
  r.h.CheckImagePages(0, 8);
  // Maps and table pages go back to the host with the scheme.
  r.h.Destroy();
  EXPECT_EQ(r.h.Host().MemOutstandingBlocks(), 0u);
}

TEST(SkipImx51_2K, HostSelectionFromThePartitions) {
  struct Case {
    std::vector<Part> parts;
    V deselected;  // by the host before
    V selected;    // blocks selected afterwards among 0 .. 15 and the last four
  };
  const std::vector<Case> cases = {
      // Start 0, End 2B - 1, Length B.
      {{{0, 2 * kB - 1, kB}}, {}, {0, 254, 255}},
      // A partition from block 4 (blocks before keep the host's choice), a
      // second one after a gap, its length rounded up to blocks.
      {{{4 * kB, 6 * kB - 1, kB}, {8 * kB, 12 * kB - 1, kB + 1}}, {1, 7}, {0, 2, 3, 4, 6, 8, 9, 254, 255}},
      // Data longer than the span: the final run starts after the data.
      {{{0, kB - 1, 3 * kB}}, {}, {0, 1, 2, 254, 255}},
      // An End of 0xFFFFFFFF spans to the device's end.
      {{{0, 0xFFFFFFFFu, 2 * kB}}, {}, {0, 1, 254, 255}},
      // No partition: the host's selection everywhere.
      {{}, {3, 254}, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 252, 253, 254, 255}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    SchemeHarness h(Geo());
    SetParts(h, cases[i].parts);
    for (uint32_t b : cases[i].deselected) h.Host().SectorSelect(1, b, false);
    ASSERT_NE(h.Build(197), nullptr);
    V got;
    for (uint32_t b = 0; b < 256; ++b) {
      if ((b < 16 || b >= 252) && h.Host().SectorSelected(1, b)) got.push_back(b);
    }
    EXPECT_EQ(got, cases[i].selected);
    if (!cases[i].parts.empty()) {
      for (uint32_t b = 100; b < 252; ++b) ASSERT_FALSE(h.Host().SectorSelected(1, b)) << b;
    }
  }
}

TEST(SkipImx51_2K, ImageBlockSkippedOntoATableBlockFailsTheSocket) {
  SchemeHarness h(Geo());
  SetParts(h, {{0, 236 * kB - 1, 236 * kB}});
  ASSERT_NE(h.Build(197), nullptr);
  V bad;
  for (uint32_t b = 1; b <= 20; ++b) bad.push_back(b);
  h.PowerUp({{bad, V{1, 2, 3}, {}, {}}});
  EXPECT_EQ(h.FailedDuts(), 0x1);
  EXPECT_TRUE(h.LogHas("Not enough good blocks on Skt4"));
  EXPECT_EQ(Translate(h.Scheme(), 235), (V{255, 238, 235, 235}));
}

TEST(SkipImx51_2K, BadBlocksBeyondTheTableAreLeftOut) {
  harness::Geometry g;  // 4096 blocks of 64 pages
  SchemeHarness h(g);
  SetParts(h, {{0, 64 * 2048 * 100 - 1, 64 * 2048 * 100}});
  ASSERT_NE(h.Build(197), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{7, 3000}, {}, {}, {}}}));
  const Bytes p = Primary(h, 0);
  EXPECT_EQ(p[1], 0x3F);
  EXPECT_EQ(Slice(p, 2, 510), Bytes(510, 0xFF));
  EXPECT_EQ(Slice(p, 512, 4), (Bytes{'B', 'b', 't', '0'}));
  EXPECT_TRUE(h.LogHas("Bad block 3000 lies beyond the bad-block table on Skt4"));
  EXPECT_EQ(h.FailedDuts(), 0);
}

TEST(SkipImx51_2K, SettingAndGeometryChecks) {
  {
    SchemeHarness h(Geo());
    SetParts(h, {{0, 257 * kB - 1, kB}});  // end in block D
    const sim::HostRaise e = RaiseOf([&] { h.Build(197); });
    EXPECT_EQ(e.code, 553u);
    // In blocks, as the scheme reads the byte addresses.
    EXPECT_EQ(
        e.message,
        "Partition End Address exceeds device size. Partition 1 (Start 0, End 256, Length 1) reaches past "
        "the device's last block 255.");
    EXPECT_EQ(e.file, "BBMgr_Skip_iMX51_2Kpage");
  }
  {
    SchemeHarness h(Geo());
    SetParts(h, {{0, kB - 1, kB}, {kB, 2 * kB - 1, kB}});
    h.Host().SettingRemove("SMP Partition 2 Length");
    EXPECT_EQ(RaiseOf([&] { h.Build(197); }).message, "Missing parameter: SMP Partition 2 Length");
  }
  {
    SchemeHarness h(Geo());
    EXPECT_EQ(RaiseOf([&] { h.Build(197); }).message, "Missing parameter: SMP Partition Number");
  }
  {
    SchemeHarness h(Geo());
    h.Host().SettingSet("SMP Partition Number", 17);
    EXPECT_EQ(RaiseOf([&] { h.Build(197); }).code, 553u);
  }
  {
    harness::Geometry g = Geo();
    g.mainWords = 2048;
    g.spareWords = 64;
    Rig r(g);
    const sim::HostRaise e = RaiseOf([&] { r.h.Build(197); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_FALSE(e.hasMessage);
  }
  {
    Rig r;
    r.h.Host().SettingSet("Bad Block Marker Offset", 5);
    ASSERT_NE(r.h.Build(197), nullptr);
    EXPECT_EQ(r.h.MarkOffset(), 5u);
  }
}

}  // namespace
