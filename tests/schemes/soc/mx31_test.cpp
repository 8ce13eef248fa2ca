// Scheme 134: the skip layout over the whole device, the i.MX31 DPS block
// on each socket's four highest good blocks with its patched fields and
// sector codes, the host selection and the settings checks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ecc/Hamming512.h"
#include "ecc/HammingShort.h"
#include "schemes/soc/BBMgr_Skip_MX31.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/soc/SkipLayoutCommon.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using soc2::Bytes;
using soc2::GetLE32;
using soc2::kNone;
using soc2::Le32;
using soc2::RaiseOf;
using soc2::Slice;
using soc2::Translate;
using soc2::V;

constexpr uint32_t kCopy = 0x4200;

// 8-bit bus, 2048 + 64 bytes per page.
harness::Geometry Geo(uint32_t dev = 256, uint32_t bad = 20, uint32_t ppb = 8) {
  harness::Geometry g;
  g.devBlocks = dev;
  g.imgBlocks = dev;
  g.badMax = bad;
  g.pagesPerBlk = ppb;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  g.imageBlocks = 1;
  return g;
}

BBMgr_Skip_MX31* Mx31(SchemeHarness& h) {
  return static_cast<BBMgr_Skip_MX31*>(h.Scheme());
}

// A harness whose image has a DPS block with the given records.
struct Rig {
  explicit Rig(const harness::Geometry& g, const V& words = {1, 2, 255, 4},
               const V& blocks = {10, 20, 30, 40})
      : h(g) {
    image = soc2::ImageWithDps(g, kCopy, 16, words, blocks);
    h.Host().ImageSet(image);
  }
  Bytes Dps() const { return Slice(image, size_t{h.Geo().BlockBytes()} * (h.Geo().devBlocks - 4), kCopy); }
  // The DUT's DPS copy as the scheme hands it out, page by page.
  Bytes Copy(int d) {
    Bytes out;
    const uint32_t dev = h.Geo().devBlocks;
    for (uint32_t p = 0; p < 8; ++p) {
      const auto pages = soc2::PageOf(h, dev - 1 - (p % 4), p % h.Geo().pagesPerBlk);
      const Bytes& page = pages[d];
      out.insert(out.end(), page.begin(), page.end());
    }
    return out;
  }
  SchemeHarness h;
  Bytes image;
};

TEST(SkipMx31, SectorCodesGoldenValues) {
  Rig r(Geo());
  ASSERT_NE(r.h.Build(134), nullptr);
  BBMgr_Skip_MX31* s = Mx31(r.h);
  Bytes sector(512, 0);
  EXPECT_EQ(s->make_ecc_512byte(sector.data()), 0xFFFFFFu);
  sector[0] = 0x01;
  EXPECT_EQ(s->make_ecc_512byte(sector.data()), 0xAAAAAAu);
  const Bytes three(3, 0);
  EXPECT_EQ(s->make_ecc_3byte(three.data()), 0x3FFu);  // bytes 521, 522 = FF 03
}

TEST(SkipMx31, LargeDeviceWithoutAndWithTopBadBlock) {
  // D = 4096, X = 80; one page per block keeps the image small.
  for (const V& bad0 : {V{}, V{4095}}) {
    SCOPED_TRACE(bad0.size());
    Rig r(Geo(4096, 80, 1));
    BadBlockMgr* s = r.h.Build(134);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 4096u);
    EXPECT_EQ(s->NumBlocksReadGet(), 4096u);
    EXPECT_FALSE(r.h.PowerUp({{bad0, {}, {}, {}}}));
    for (uint32_t b = 0; b < 4096; ++b) {
      ASSERT_EQ(r.h.Host().SectorSelected(1, b), b < 4012 || b >= 4092) << b;
    }
    for (uint32_t l : {0u, 100u, 4011u}) EXPECT_EQ(Translate(s, l), (V{l, l, l, l}));
    for (uint32_t l = 4092; l < 4096; ++l) {
      const uint32_t top = bad0.empty() ? l : l - 1;
      EXPECT_EQ(Translate(s, l), (V{top, l, l, l})) << l;
    }
    const Bytes c = Mx31(r.h)->m_work_p != nullptr ? r.Copy(0) : Bytes();
    ASSERT_GE(c.size(), 72u);
    EXPECT_EQ(Slice(c, 52, 4), (Bytes{0xAC, 0x0F, 0x00, 0x00}));
    EXPECT_EQ(GetLE32(c, 68), bad0.size());
    r.h.CheckLayout();
  }
}

TEST(SkipMx31, TopBlocksTakeTheHighestUnlistedBlocks) {
  Rig r(Geo());
  BadBlockMgr* s = r.h.Build(134);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(r.h.PowerUp({{V{255, 253}, V{250, 251, 252, 253, 254, 255}, V{3}, {}}}));
  EXPECT_EQ(Translate(s, 255), (V{254, 249, 255, 255}));
  EXPECT_EQ(Translate(s, 254), (V{252, 248, 254, 254}));
  EXPECT_EQ(Translate(s, 253), (V{251, 247, 253, 253}));
  EXPECT_EQ(Translate(s, 252), (V{250, 246, 252, 252}));
  EXPECT_EQ(Translate(s, 2), (V{2, 2, 2, 2}));
  EXPECT_EQ(Translate(s, 3), (V{3, 3, 4, 3}));
}

TEST(SkipMx31, DpsCopiesArePatchedPerSocket) {
  Rig r(Geo());
  BadBlockMgr* s = r.h.Build(134);
  ASSERT_NE(s, nullptr);
  const BadBlocks bad = {{V{5, 15}, V{25}, {}, V{200, 210, 220}}};
  EXPECT_FALSE(r.h.PowerUp(bad));
  const Bytes dps = r.Dps();
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    const Bytes c = r.Copy(d);
    ASSERT_EQ(c.size(), kCopy);
    Bytes want = dps;
    // D - X - 4 = 232 through the skip rule.
    auto put = [&want](size_t at, uint32_t v) {
      const Bytes b = Le32(v);
      std::copy(b.begin(), b.end(), want.begin() + at);
    };
    put(52, Translate(s, 232)[d]);
    put(68, static_cast<uint32_t>(bad[d].size()));
    // Records 0, 1 and 3 hold blocks; record 2 (word 255) keeps its word.
    put(96 + 8, Translate(s, 10)[d]);
    put(144 + 8, Translate(s, 20)[d]);
    put(240 + 8, Translate(s, 40)[d]);
    for (uint32_t k = 0; k < 12; ++k) {
      const uint32_t e = make_ecc_512byte(&want[528 * k]);
      const uint32_t sp = make_ecc_3byte(&want[528 * k + 512]);
      want[528 * k + 518] = static_cast<uint8_t>(e);
      want[528 * k + 519] = static_cast<uint8_t>(e >> 8);
      want[528 * k + 520] = static_cast<uint8_t>(e >> 16);
      want[528 * k + 521] = static_cast<uint8_t>(sp);
      want[528 * k + 522] = static_cast<uint8_t>(sp >> 8);
    }
    EXPECT_EQ(c, want);
    // Pages 3 to 7 (sectors 12 to 31) are the image's own.
    EXPECT_EQ(Slice(c, 3 * 2112, 5 * 2112), Slice(dps, 3 * 2112, 5 * 2112));
  }
  EXPECT_EQ(Translate(s, 10), (V{11, 10, 10, 10}));
  EXPECT_EQ(Translate(s, 232), (V{234, 233, 232, 235}));
}

TEST(SkipMx31, NewDevicesStartFromTheImagesBlock) {
  Rig r(Geo());
  ASSERT_NE(r.h.Build(134), nullptr);
  EXPECT_FALSE(r.h.PowerUp({{V{5, 6, 7}, {}, {}, {}}}));
  EXPECT_EQ(GetLE32(r.Copy(0), 68), 3u);
  EXPECT_FALSE(r.h.PowerUp({}));
  const Bytes c = r.Copy(0);
  EXPECT_EQ(GetLE32(c, 68), 0u);
  EXPECT_EQ(GetLE32(c, 96 + 8), 10u);
  EXPECT_EQ(c, r.Copy(3));
  // Maps go back to the host with the scheme.
  r.h.Destroy();
  EXPECT_EQ(r.h.Host().MemOutstandingBlocks(), 0u);
}

TEST(SkipMx31, LayoutInvariantsAndImagePages) {
  for (harness::Pattern p : harness::AllPatterns()) {
    Rig r(Geo());
    r.h.ContextSet(harness::PatternName(p));
    ASSERT_NE(r.h.Build(134), nullptr);
    r.h.PowerUp(harness::MakePattern(p, r.h.Geo(), 7));
    const uint8_t failing = r.h.FailedDuts();
    EXPECT_EQ(failing, p == harness::Pattern::MaxPlusOne ? 0x2
                       : p == harness::Pattern::Block0   ? 0x4
                                                         : 0)
        << r.h.Context();
    r.h.CheckLayout(failing);
  }
  Rig r(Geo());
  ASSERT_NE(r.h.Build(134), nullptr);
  r.h.PowerUp({});
  r.h.CheckImagePages(0, 1);
}

TEST(SkipMx31, ImageAndSettingChecks) {
  {
    // No DPS signature at block D - 4.
    SchemeHarness h(Geo());
    Bytes img(size_t{h.Geo().BlockBytes()} * 256, 0x5A);
    h.Host().ImageSet(img);
    const sim::HostRaise e = RaiseOf([&] { h.Build(134); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.message.rfind("Wrong DPS signature in the data file at block 252: 0x5A5A5A5A", 0), 0u)
        << e.message;
    EXPECT_EQ(e.file, "BBMgr_Skip_MX31");
  }
  {
    Rig r(Geo());
    r.h.Host().WorkSpaceSizeSet(5 * kCopy - 1);
    EXPECT_EQ(RaiseOf([&] { r.h.Build(134); }).code, 545u);
  }
  {
    // A used record naming a block beyond the device.
    Rig r(Geo(), {1}, {256});
    const sim::HostRaise e = RaiseOf([&] { r.h.Build(134); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.message, "DPS record 0 in the data file names block 256, beyond the device's 256 blocks");
  }
  {
    Rig r(Geo());
    r.h.Host().SettingSet("Bad Block Marker Offset", 1);
    ASSERT_NE(r.h.Build(134), nullptr);
    EXPECT_EQ(r.h.MarkOffset(), 48u);
  }
  {
    Rig r(Geo());
    r.h.Host().SettingSet("Bad Block Marker Offset", 2);
    ASSERT_NE(r.h.Build(134), nullptr);
    EXPECT_EQ(r.h.MarkOffset(), 0u);
  }
  {
    harness::Geometry g = Geo();
    g.mainWords = 1024;
    g.spareWords = 32;
    g.width = 16;
    Rig r(g);
    r.h.Host().SettingSet("Bad Block Marker Offset", 1);
    const sim::HostRaise e = RaiseOf([&] { r.h.Build(134); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message, "Invalid setting for \"BB Marker Offset\"");
  }
}

}  // namespace
