// Scheme 28: the control pages and maps laid over the image's own special
// blocks, the LPCB's data from after UPCB#2 or from the last device block.
#include <gtest/gtest.h>

#include "schemes/gbbm/BBMgr_GBBM2_UPCB.h"
#include "tests/schemes/gbbm/Common.h"

namespace {

using namespace gbbmtest;

SchemeHarness& Ready(SchemeHarness& h, uint32_t location) {
  AreasSet(h, 224, 32, 0, 128);
  h.Host().SettingSet("OS: Start block", 0);
  h.Host().SettingSet("OS: Number of blocks", 0);
  h.Host().SettingSet("LPCB location in image file", location);
  EXPECT_NE(h.Build(28), nullptr);
  return h;
}

BBMgr_GBBM2_UPCB* S(SchemeHarness& h) {
  return static_cast<BBMgr_GBBM2_UPCB*>(h.Scheme());
}

const Bytes kSpare = Cat({Ff(5), Bytes{0xFE}, Ff(10)});

TEST(Gbbm2Upcb, LocationSettingIsLoggedAndLimited) {
  struct Case {
    uint32_t value, kept;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, "m_LPCB_Location=0, Next block after UPCB#2"},
      {1, 1, "m_LPCB_Location=1, Last block of device image"},
      {2, 0, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
      {7, 0, "Error: m_LPCB_Location = 7 is larger than 2"},
  };
  for (const Case& c : cases) {
    SchemeHarness h(Geo(256, 1024, 32, 16, 4, 1));
    Ready(h, c.value);
    EXPECT_TRUE(h.LogHas(c.line)) << c.value;
    EXPECT_EQ(S(h)->m_LPCB_Location, c.kept);
    EXPECT_EQ(h.Scheme()->NumBlocksReadGet(), 227u);
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 227u);
  }
  SchemeHarness h(Geo(256, 1024, 32, 16, 4, 1));
  AreasSet(h, 224, 32, 0, 128);
  h.Host().SettingSet("OS: Start block", 0);
  h.Host().SettingSet("OS: Number of blocks", 0);
  EXPECT_EQ(RaiseOf([&] { h.Build(28); }).message, "Missing parameter: LPCB location in image file");
}

// 16-bit large pages: each special block's page 0 is its image page with
// the control page over the first two sectors and quarters.
TEST(Gbbm2Upcb, LargePagesOverTheImagesSpecialBlocks) {
  for (uint32_t location : {0u, 2u}) {
    SchemeHarness h(Geo(256, 1024, 32, 16, 4, 256));
    h.Host().JobParamSet(8, 1);
    Ready(h, location);
    ASSERT_FALSE(h.PowerUp({V{224, 130}, V{}, V{}, V{}}));
    ImagePageInfo info = h.Slice(0, 256);
    const Bytes u1 = Cat({PcbHead("ULOCKPCH", 226), Ff(492)});
    const Bytes img224 = ImagePage(h, 224, 0);
    EXPECT_EQ(PageOf(h, 224, 0, info).bytes[0],
              Cat({u1, u1, Slice(img224, 1024, 1024), kSpare, kSpare, Slice(img224, 2048 + 32, 32)}));
    // UPCB#2 carries UPCB#1's block at bytes 10-11 of both sectors.
    const Bytes u2 = Cat({PcbHead("ULOCKPCH", 225), Ff(492)});
    const Bytes img225 = ImagePage(h, 225, 0);
    EXPECT_EQ(PageOf(h, 225, 0, info).bytes[0],
              Cat({u2, u2, Slice(img225, 1024, 1024), kSpare, kSpare, Slice(img225, 2048 + 32, 32)}));
    const Bytes map = Cat({MapBytes({{130, 3}}), Ff(504)});
    const Bytes empty = Cat({MapBytes({}), Ff(508)});
    for (uint32_t b : {224u, 225u}) {
      EXPECT_EQ(PageOf(h, b, 1, info).bytes[0],
                Cat({map, map, empty, empty, kSpare, kSpare, kSpare, kSpare}));
    }
    const Bytes img226 = ImagePage(h, 226, 0);
    const Bytes l = Cat({PcbHead("LOCKPCHD", 255), Ff(492)});
    EXPECT_EQ(PageOf(h, 226, 0, info).bytes[0],
              Cat({l, l, Slice(img226, 1024, 1024), kSpare, kSpare, Slice(img226, 2048 + 32, 32)}));
    EXPECT_EQ(PageOf(h, 226, 3, info).bytes[2], Ff(2112));
    // Read covers the special blocks, in their image places.
    unsigned char* place = nullptr;
    h.Scheme()->PageDataGetRead(226, 1, place, info);
    EXPECT_EQ(place, info.beg_data_p + (226u * 4 + 1) * 2112);
  }
}

TEST(Gbbm2Upcb, ByteExchangeOfUpcb1InUpcb2) {
  SchemeHarness h(Geo(256, 1024, 32, 16, 4, 256));
  Ready(h, 0);
  ASSERT_FALSE(h.PowerUp({V{}, V{224}, V{}, V{}}));
  ImagePageInfo info = h.Slice(0, 256);
  const Bytes p = PageOf(h, 225, 0, info).bytes[1];
  // UPCB#1 is 225 on DUT 1: 00 E1 after the exchange, and the page's
  // signature exchanged in pairs.
  EXPECT_EQ(Slice(p, 0, 12), Cat({Bytes{'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C', 0, 1}, Bytes{0x00, 0xE1}}));
  EXPECT_EQ(Slice(p, 512, 12), Slice(p, 0, 12));
}

TEST(Gbbm2Upcb, LastDeviceBlockAsLpcbData) {
  SchemeHarness h(Geo(256, 2048, 64, 8, 4, 256));
  Ready(h, 1);
  ASSERT_FALSE(h.PowerUp({}));
  const Bytes img = ImagePage(h, 255, 0);
  const Bytes l = Cat({PcbHead("LOCKPCHD", 255), Ff(492)});
  const Bytes want = Cat({l, l, Slice(img, 1024, 1024), kSpare, kSpare, Slice(img, 2048 + 32, 32)});
  // From the slice when it holds the block, else fetched from the host.
  ImagePageInfo all = h.Slice(0, 256);
  EXPECT_EQ(PageOf(h, 226, 0, all).bytes[3], want);
  ImagePageInfo special = h.Slice(224, 3);
  EXPECT_EQ(PageOf(h, 226, 0, special).bytes[3], want);
  unsigned char* place = nullptr;
  h.Scheme()->PageDataGetRead(226, 2, place, all);
  EXPECT_EQ(place, all.beg_data_p + (255u * 4 + 2) * 2112);
  h.Scheme()->PageDataGetRead(226, 2, place, special);
  EXPECT_EQ(Bytes(place, place + 2112), ImagePage(h, 255, 2));
  // Past the image the page is refused.
  EXPECT_EQ(RaiseOf([&] {
              BadBlockMgr::DATA_MODE_E m;
              unsigned char* d[4];
              S(h)->PageDataGetExtra(256, 0, m, d, all);
            }).code,
            40u);
}

TEST(Gbbm2Upcb, SmallPagesOnA16BitBusCarryAddressAndCode) {
  SchemeHarness h(Geo(256, 512, 16, 16, 8, 1));
  h.Host().JobParamSet(8, 1);
  Ready(h, 0);
  ASSERT_FALSE(h.PowerUp({}));
  ImagePageInfo info = h.Slice(0, 1);
  const Bytes p = PageOf(h, 224, 0, info).bytes[0];
  EXPECT_EQ(Slice(p, 1024, 32),
            Cat({Le24(224 * 8), Bytes{0xFE, 0xFF, 0xFF}, Ecc3(p.data(), false), Bytes{0, 0}, Ff(21)}));
}

}  // namespace
