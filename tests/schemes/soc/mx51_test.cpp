// Scheme 177: the i.MX51 DPS block on each socket's four highest good
// blocks with its fields and BCH codes, the "BADT" table page per socket,
// the special mark table, the host selection and the checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "schemes/soc/BBMgr_Skip_MX51.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/soc/SkipLayoutCommon.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using soc2::Bytes;
using soc2::GetLE32;
using soc2::Le32;
using soc2::RaiseOf;
using soc2::Slice;
using soc2::Translate;
using soc2::V;

// 0x4380 is 17280 bytes, four pages of 4320, so one DPS copy fills exactly one four-page block of
// the geometry below. DpsCopiesArePatchedPerSocket relies on this when it joins four pages into
// one copy.
constexpr uint32_t kCopy = 0x4380;
constexpr uint32_t kPage = 4320;

// 8-bit bus, 4096 + 224 bytes per page.
harness::Geometry Geo(uint32_t dev = 64, uint32_t bad = 8) {
  harness::Geometry g;
  g.devBlocks = dev;
  g.imgBlocks = dev;
  g.badMax = bad;
  g.pagesPerBlk = 4;
  g.mainWords = 4096;
  g.spareWords = 224;
  g.width = 8;
  g.imageBlocks = 1;
  return g;
}

// The cast is unchecked, so call this after Build(177) has returned a scheme; the tests assert
// that first.
BBMgr_Skip_MX51* Mx51(SchemeHarness& h) {
  return static_cast<BBMgr_Skip_MX51*>(h.Scheme());
}

// Hands back 16 bytes although the code itself has 14. The 0x77 fill shows whether the last two
// bytes were written: the golden values expect zeros there, and callers that patch a page slice
// off the first 14.
Bytes Ecc(BBMgr_Skip_MX51* s, const uint8_t* data) {
  uint8_t out[16];
  memset(out, 0x77, sizeof out);
  s->ECC_Skip_MX51_14BYTE(data, out);
  return Bytes(out, out + 16);
}

// Image with a DPS block whose records hold blocks 7, 9, 12, then 0; page 0
// of block 12 is a table page starting with "BADT" (or not).
struct Rig {
  explicit Rig(const harness::Geometry& g = Geo(), bool badt = true, const V& blocks = {7, 9, 12, 0, 0})
      : h(g) {
    image = soc2::ImageWithDps(g, kCopy, 26, {1, 2, 3, 255, 255}, blocks);
    // The signature goes to block 12 whatever `blocks` says, so a caller that names another table
    // block gets no signature there. Passing badt as false leaves the page as ImageWithDps made
    // it.
    if (badt) memcpy(&image[size_t{g.BlockBytes()} * 12], "BADT", 4);
    h.Host().ImageSet(image);
  }
  // The DPS block sits in the image at devBlocks - 4, which is block 60 for 64 blocks. This is the
  // unpatched text that the per-socket copies are compared against.
  Bytes Dps() const { return Slice(image, size_t{h.Geo().BlockBytes()} * (h.Geo().devBlocks - 4), kCopy); }
  Bytes ImagePage(uint32_t block) const { return Slice(image, size_t{h.Geo().BlockBytes()} * block, kPage); }
  std::vector<Bytes> Page(uint32_t block, uint32_t page) {
    return soc2::PageOf(h, block, page, 0, h.Geo().devBlocks);
  }
  SchemeHarness h;
  Bytes image;
};

TEST(SkipMx51, BchCodeGoldenValues) {
  Rig r;
  ASSERT_NE(r.h.Build(177), nullptr);
  BBMgr_Skip_MX51* s = Mx51(r.h);
  Bytes ff(524, 0xFF), zero(524, 0), pattern(524);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
  // An area of all FFh must give a code of all FFh, so an erased area and its erased code bytes
  // agree. The two trailing bytes are still zero.
  Bytes want(14, 0xFF);
  want.push_back(0), want.push_back(0);
  EXPECT_EQ(Ecc(s, ff.data()), want);
  EXPECT_EQ(Ecc(s, zero.data()), (Bytes{0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0,
                                        0xEC, 0xFF, 0x1D, 0x00, 0x00}));
  EXPECT_EQ(Ecc(s, pattern.data()), (Bytes{0xC6, 0xCA, 0x43, 0xC2, 0xB3, 0xD2, 0xEA, 0xDD, 0x69, 0xA3, 0xB9,
                                           0x8A, 0xFF, 0xDF, 0x00, 0x00}));
}

TEST(SkipMx51, DpsCopiesArePatchedPerSocket) {
  Rig r;
  BadBlockMgr* s = r.h.Build(177);
  ASSERT_NE(s, nullptr);
  // The four highest logical blocks count down from the top past bad ones. On DUT 1, with 60 and
  // 62 bad, 63 stays, 62 goes to 61, 61 to 59 and 60 to 58. Bad blocks lower down, as on DUTs 0
  // and 3, leave the top four in place.
  const BadBlocks bad = {{V{5}, V{60, 62}, {}, V{8, 9, 10}}};
  EXPECT_FALSE(r.h.PowerUp(bad));
  EXPECT_EQ(Translate(s, 63), (V{63, 63, 63, 63}));
  EXPECT_EQ(Translate(s, 62), (V{62, 61, 62, 62}));
  EXPECT_EQ(Translate(s, 60), (V{60, 58, 60, 60}));
  const Bytes dps = r.Dps();
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    Bytes got;
    for (uint32_t p = 0; p < 4; ++p) {
      // Page p is taken from copy p, so the joined result equals `want` only if each of the four
      // blocks carries its part of the same patched text.
      const Bytes page = r.Page(60 + p, p)[d];
      got.insert(got.end(), page.begin(), page.end());
    }
    Bytes want = dps;
    auto put = [&want](size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), want.begin() + at); };
    put(40, {0x02, 0x00, 0x00, 0xCB});
    // 64 - 8 - 4 is logical block 52: device size less the bad-block allowance less the four DPS
    // blocks. The value stored is its physical place on this DUT, so it differs between sockets.
    put(52, Le32(Translate(s, 64 - 8 - 4)[d]));
    put(56, Le32(1));
    put(60, Le32(1));
    put(68, Le32(static_cast<uint32_t>(bad[d].size())));
    // Records are 48 bytes apart and hold their block number at offset 8. The image's logical 7, 9
    // and 12 become physical numbers; on DUT 3, with 8, 9 and 10 bad, they no longer match the
    // image.
    put(96 + 8, Le32(Translate(s, 7)[d]));
    put(144 + 8, Le32(Translate(s, 9)[d]));
    put(192 + 8, Le32(Translate(s, 12)[d]));
    // The codes must come after the field patches, since the first covers bytes 0 to 523, where
    // all the patched fields lie. The second covers 538 to 1061 and skips the first code's 14
    // bytes.
    put(524, Slice(Ecc(Mx51(r.h), want.data()), 0, 14));
    put(1062, Slice(Ecc(Mx51(r.h), want.data() + 538), 0, 14));
    EXPECT_EQ(got, want);
    // Pages from 4 on are the image's.
    EXPECT_EQ(r.Page(63, 3)[d], Slice(want, 3 * kPage, kPage));
  }
  EXPECT_EQ(r.Page(61, 0)[1], r.Page(63, 0)[1]);
}

TEST(SkipMx51, TableBlockFromTheRecords) {
  struct Case {
    V blocks;
    uint32_t table;
  };
  // A zero record in the middle does not end the search: {3, 0, 9, 11, 0} still gives 11. With
  // nothing but zeros the result is 0.
  for (const Case& c : {Case{{7, 9, 12, 0, 0}, 12}, Case{{3, 0, 9, 11, 0}, 11}, Case{{0, 0, 0}, 0}}) {
    Rig r(Geo(), true, c.blocks);
    ASSERT_NE(r.h.Build(177), nullptr);
    EXPECT_EQ(Mx51(r.h)->m_badtBlock, c.table);
  }
}

TEST(SkipMx51, TablePagePerSocket) {
  Rig r;
  ASSERT_NE(r.h.Build(177), nullptr);
  EXPECT_FALSE(r.h.PowerUp({{V{10, 20, 30}, {}, {}, {}}}));
  const auto pages = r.Page(12, 0);
  Bytes want = r.ImagePage(12);
  // Little-endian words placed right after the four signature bytes: the count 3, then the bad
  // blocks 10, 20 and 30 in hexadecimal.
  const Bytes fields = {0x03, 0, 0, 0, 0x0A, 0, 0, 0, 0x14, 0, 0, 0, 0x1E, 0, 0, 0};
  EXPECT_EQ(Slice(pages[0], 4, 16), fields);
  std::copy(fields.begin(), fields.end(), want.begin() + 4);
  const Bytes ecc = Slice(Ecc(Mx51(r.h), want.data()), 0, 14);
  std::copy(ecc.begin(), ecc.end(), want.begin() + 524);
  EXPECT_EQ(pages[0], want);
  for (int d = 1; d < 4; ++d) EXPECT_EQ(pages[d], r.ImagePage(12)) << d;
  EXPECT_EQ(r.h.FailedDuts(), 0);
  // Other pages of the table block are the image's.
  EXPECT_EQ(r.Page(12, 1)[0], Slice(r.image, size_t{r.h.Geo().BlockBytes()} * 12 + kPage, kPage));
  // Maps, page buffers and mark table go back to the host with the scheme.
  r.h.Destroy();
  EXPECT_EQ(r.h.Host().MemOutstandingBlocks(), 0u);
}

TEST(SkipMx51, TablePageWithoutSignature) {
  Rig r(Geo(), false);
  ASSERT_NE(r.h.Build(177), nullptr);
  EXPECT_FALSE(r.h.PowerUp({{{}, V{33}, {}, {}}}));
  const auto pages = r.Page(12, 0);
  // A socket without bad blocks is not checked; DUT 1 is reported and still
  // gets its list.
  EXPECT_EQ(pages[0], r.ImagePage(12));
  // The count is at offset 4, so offset 8 is the first list entry. DUT 1 is named SKT3 in the log
  // and is bit 1 in the failed mask.
  EXPECT_EQ(GetLE32(pages[1], 8), 33u);
  EXPECT_TRUE(r.h.LogHas("BBT Signature is not correct in SKT3"));
  EXPECT_EQ(r.h.FailedDuts(), 0x2);
}

TEST(SkipMx51, SpecialMarkTable) {
  struct Case {
    uint32_t valid, offset, markOffset;
    V entries;  // entries holding 3
  };
  // Entry 0 holds 3 in all cases; a valid mark adds the entry at its offset. Offset 2 gives
  // entries 0 and 2, while offset 0 falls on the entry already set. With the mark not valid,
  // offset 3 adds nothing.
  for (const Case& c : {Case{1, 2, 96, {0, 2}}, Case{0, 3, 183, {0}}, Case{1, 0, 0, {0}}}) {
    Rig r;
    r.h.Host().SettingSet("Special BB Mark Valid", c.valid);
    r.h.Host().SettingSet("Bad Block Marker Offset", c.offset);
    ASSERT_NE(r.h.Build(177), nullptr);
    EXPECT_EQ(r.h.MarkOffset(), c.markOffset);
    EXPECT_EQ(r.h.Scheme()->HasSpecialBBmark(), 1);
    const unsigned short* t = r.h.Scheme()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    std::vector<unsigned short> want(200, 0);
    for (uint32_t e : c.entries) want[e] = 3;
    want[199] = 15;
    EXPECT_EQ(std::vector<unsigned short>(t, t + 200), want);
  }
}

TEST(SkipMx51, HostSelection) {
  Rig r;
  r.h.Host().SectorSelect(1, 51, false);  // D - X - 5: kept
  r.h.Host().SectorSelect(1, 52, false);  // D - X - 4: kept
  r.h.Host().SectorSelect(1, 60, false);  // D - 4: kept
  r.h.Host().SectorSelect(1, 62, false);  // selected again
  ASSERT_NE(r.h.Build(177), nullptr);
  for (uint32_t b = 0; b < 64; ++b) {
    // Blocks 53 to 59 were not touched above, yet are expected off: Build deselects them itself.
    // 51, 52 and 60 stay off as set, and 62 comes back on with the top three.
    const bool on = b < 51 || b >= 61;
    EXPECT_EQ(r.h.Host().SectorSelected(1, b), on) << b;
  }
}

TEST(SkipMx51, SocketWithFullAllowanceWouldShareADpsBlock) {
  Rig r;
  ASSERT_NE(r.h.Build(177), nullptr);
  // Eight bad blocks below the top: logical block 52 lands on the fourth
  // highest good block, which carries the DPS block of logical block 60.
  r.h.PowerUp({{V{1, 2, 3, 4, 5, 6, 7, 8}, V{1, 2, 3, 4, 5, 6, 7}, {}, {}}});
  EXPECT_EQ(r.h.FailedDuts(), 0x1);
  EXPECT_TRUE(r.h.LogHas("Not enough good blocks on Skt4"));
  for (harness::Pattern p : harness::AllPatterns()) {
    Rig q;
    q.h.ContextSet(harness::PatternName(p));
    ASSERT_NE(q.h.Build(177), nullptr);
    q.h.PowerUp(harness::MakePattern(p, q.h.Geo(), 3));
    q.h.CheckLayout(q.h.FailedDuts());
  }
}

TEST(SkipMx51, GeometrySignatureAndSettingChecks) {
  {
    harness::Geometry g = Geo();
    g.mainWords = 2048;
    g.spareWords = 64;
    SchemeHarness h(g);
    const sim::HostRaise e = RaiseOf([&] { h.Build(177); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.message, "Skip_MX51 needs pages of 4096 + 224 bytes; this device has 2048 + 64");
    EXPECT_EQ(e.file, "BBMgr_Skip_MX51");
  }
  {
    Rig r;
    r.image[size_t{r.h.Geo().BlockBytes()} * 60] = 0xB0;
    r.h.Host().ImageSet(r.image);
    EXPECT_EQ(RaiseOf([&] { r.h.Build(177); }).code, 40u);
    EXPECT_TRUE(r.h.LogHas("Wrong DPS Signature in data file"));
  }
  {
    // 2048 + 112 words of 16 bits are again 4096 + 224 bytes, so the size check passes and the
    // marker offset is what raises. SpecialMarkTable shows the same offset 2 accepted on the 8-bit
    // bus.
    harness::Geometry g = Geo();
    g.mainWords = 2048;
    g.spareWords = 112;
    g.width = 16;
    Rig r(g);
    r.h.Host().SettingSet("Bad Block Marker Offset", 2);
    const sim::HostRaise e = RaiseOf([&] { r.h.Build(177); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message, "Invalid setting for \"BB Marker Offset\"");
  }
  {
    Rig r;
    r.h.Host().SettingSet("Special BB Mark Valid", 1);
    // Entry 199 is the last of the 200 in the mark table and holds the closing 15, so a mark at
    // this offset would collide with it.
    r.h.Host().SettingSet("Bad Block Marker Offset", 199);
    EXPECT_EQ(RaiseOf([&] { r.h.Build(177); }).code, 553u);
  }
}

}  // namespace
