// FlashFX 3.0 and 4.1 block-map schemes 76, 210 and 212: reserved area,
// top-down replacements, the two map pages and their spare content.
#include <gtest/gtest.h>

#include <string>

#include "ecc/Hamming256.h"
#include "ecc/LineColumnParity.h"
#include "schemes/ftl/BBMgr_Datalight_v3.h"
#include "schemes/ftl/BBMgr_Datalight_v41.h"
#include "schemes/ftl/DatalightBmp.h"
#include "tests/schemes/ftl/Common.h"

namespace {

using namespace ftl1;
using harness::BadBlocks;
using harness::Pattern;
using harness::SchemeHarness;

// Entry values of the block map: a reserved block still free, a bad reserved block, and a block
// holding the map itself. Any other entry is the number of the image block replaced there, with a
// parity bit in bit 31.
constexpr uint32_t kMapFree = 0xFFFFFFFFu, kMapBad = 0x7FFFFFFEu, kMapBlk = 0x7FFFFFFFu;

// The cast is unchecked, so this may be used only after Build of 76, 210 or 212; the tests reach
// the shared fields of all three through the v3 class.
BBMgrDatalight_v3* V3(SchemeHarness& h) {
  return static_cast<BBMgrDatalight_v3*>(h.Scheme());
}

// The map page of a DUT and copy, in device byte order.
Bytes MapPage(SchemeHarness& h, int dut, int copy) {
  // The two copies are the logical blocks right after the data: 4000 for copy 0 and 4001 for copy
  // 1. Only page 0 of each holds the map.
  const uint32_t d = V3(h)->m_data_blks;
  return Unswap(PageOf(h, d + copy, 0)[dut], h.Geo().width == 16);
}

uint32_t Entry(const Bytes& page, uint32_t k) {
  // Entries start at byte 32, and entry k describes physical block 4095 - k.
  return LE32(page, 32 + 4 * k);
}

class Header : public ::testing::TestWithParam<bool> {};

TEST_P(Header, PagesOfADeviceWithoutBadBlocks) {
  const bool wide = GetParam();
  SchemeHarness h(wide ? harness::Geometry() : Narrow());
  BadBlockMgr* s = h.Build(76);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(V3(h)->m_rba_start, 4000u);
  EXPECT_EQ(V3(h)->m_data_blks, 4000u);
  // The 4000 data blocks and the two map blocks are programmed, but only the data blocks are read
  // back.
  EXPECT_EQ(s->NumBlocksProgGet(), 4002u);
  EXPECT_EQ(s->NumBlocksReadGet(), 4000u);
  EXPECT_TRUE(h.Host().SectorSelected(1, 4000) && h.Host().SectorSelected(1, 4001));
  EXPECT_EQ(Translate(s, 4000), (V{4094, 4094, 4094, 4094}));
  EXPECT_EQ(Translate(s, 4001), (V{4095, 4095, 4095, 4095}));
  EXPECT_EQ(Translate(s, 1234), (V{1234, 1234, 1234, 1234}));

  const Bytes p0 = MapPage(h, 2, 0), p1 = MapPage(h, 2, 1);
  const Bytes head(p0.begin(), p0.begin() + 32);
  EXPECT_EQ(head, (Bytes{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xA0, 0x0F, 0x00,
                         0x80, 0x11, 0x80, 0x00, 0x00, 0xA0, 0x0F, 0x00, 0x80, 0x11, 0x80,
                         0x00, 0x08, 0xFF, 0xFF, 0x60, 0x80, 0x60, 0x80, 0xFF, 0xFF}));
  // The 16-bit word at byte 14 differs between the copies; from byte 16 on they are identical.
  EXPECT_EQ(LE16(p1, 14), 0xFFFFu);
  EXPECT_TRUE(std::equal(p0.begin() + 16, p0.end(), p1.begin() + 16));
  EXPECT_EQ(Entry(p0, 0), kMapBlk);
  EXPECT_EQ(Entry(p0, 1), kMapBlk);
  // 504 entries fill the page's main area exactly: 32 + 4 x 504 = 2048.
  for (uint32_t k = 2; k < 504; ++k) ASSERT_EQ(Entry(p0, k), kMapFree) << k;
  for (size_t i = 2048; i < p0.size(); ++i) ASSERT_EQ(p0[i], 0xFF) << i;
  if (wide) {
    // The buffer itself holds the signature pair-exchanged.
    const Bytes raw = PageOf(h, 4000, 0)[0];
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 8), (Bytes{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));
  }
  // Pages 1 and up of the map blocks are all 0xFF, main and spare.
  for (const Bytes& p : PageOf(h, 4001, 5)) EXPECT_EQ(p, Bytes(h.Geo().PageBytes(), 0xFF));
  // The full page of words is still programmed for these erased pages, spare included.
  EXPECT_EQ(s->NumWordsProgPerPageGet(4001, 5), h.Geo().mainWords + h.Geo().spareWords);
  // The two map blocks are not counted as user data.
  EXPECT_TRUE(h.LogHas("Max user data size = " + std::to_string(2112u * 64u * 4000u) + " bytes"));
  h.CheckImagePages(0, 4);
}

INSTANTIATE_TEST_SUITE_P(Width, Header, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("x16") : std::string("x8"); });

TEST(Datalight, BadReservedBlockMovesTheMapBlocks) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(76);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{4095}, {}, V{4094}, V{4093}}}));
  // The map needs two adjacent good blocks, searched from the top, and copy 0 takes the lower one.
  // DUT 0 loses 4095 and uses 4093 and 4094. On DUT 2 block 4095 is good but has no good
  // neighbour, so the pair is 4092 and 4093. DUT 3's bad 4093 lies below the pair and moves
  // nothing.
  EXPECT_EQ(Translate(s, 4000), (V{4093, 4094, 4092, 4094}));
  const Bytes p = MapPage(h, 0, 0);
  EXPECT_EQ(Entry(p, 0), kMapBad);
  EXPECT_EQ(Entry(p, 1), kMapBlk);
  EXPECT_EQ(Entry(p, 2), kMapBlk);
  EXPECT_EQ(Entry(MapPage(h, 3, 1), 2), kMapBad);
  EXPECT_TRUE(h.LogHas("RBA area bad blocks - Skt:0 Index:0"));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
}

TEST(Datalight, ImageBadBlocksReplacedFromTheTop) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(76);
  ASSERT_NE(s, nullptr);
  // DUT 1 also has a bad reserved block, which the cursor passes over.
  EXPECT_FALSE(h.PowerUp({{V{10, 20}, V{10, 4093}, {}, {}}}));
  // DUT 0 uses 4093 for its first bad block. On DUT 1 that block is bad itself, so the same image
  // block goes to 4092.
  EXPECT_EQ(Translate(s, 10), (V{4093, 4092, 10, 10}));
  EXPECT_EQ(Translate(s, 20), (V{4092, 20, 20, 20}));
  const Bytes p = MapPage(h, 0, 0);
  // The parity bit makes the number of ones odd: 10 is binary 1010 with two ones, so bit 31 is
  // set.
  EXPECT_EQ(Entry(p, 2), 0x80000000u + 10);
  EXPECT_EQ(Entry(p, 3), 0x80000000u + 20);
  EXPECT_EQ(Entry(p, 4), kMapFree);
  const Bytes q = MapPage(h, 1, 0);
  EXPECT_EQ(Entry(q, 2), kMapBad);
  EXPECT_EQ(Entry(q, 3), 0x80000000u + 10);
  EXPECT_TRUE(h.LogHas("Main Area bad blocks - Skt:0 Index:2"));
  // The index is that of the map entry used, 3 for block 4092.
  EXPECT_TRUE(h.LogHas("Main Area bad blocks - Skt:1 Index:3"));
  h.CheckLayout();
}

TEST(Datalight, ReserveLimitFailsTheDutWithoutStoppingTheOthers) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(76);
  ASSERT_NE(s, nullptr);
  V ok, over;
  // 94 bad blocks and the two map blocks use up the 96 reserved blocks exactly; one more is too
  // many.
  for (uint32_t b = 1; b <= 94; ++b) ok.push_back(10 * b);
  over = ok;
  over.push_back(2000);
  // 95 image bad blocks need 95 reserved blocks beside the two map blocks:
  // DUT 0 fails, and the DUTs the host goes on with keep their layout.
  EXPECT_FALSE(h.PowerUp({{over, ok, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x1);
  // This message counts DUTs from 1, while the mask above has DUT 0 in bit 0.
  EXPECT_TRUE(h.LogHas("Reserved block array too small, need:95 blocks on DUT1 \n"));
  // Running out of reserve fails the socket and does not raise.
  EXPECT_TRUE(h.Host().Raises().empty());
  // The 94th replacement lands on 4000, the lowest reserved block.
  EXPECT_EQ(Translate(s, 940)[1], 4095u - 95u);
  // The block the reserve could not hold is placed nowhere.
  EXPECT_EQ(Translate(s, 2000)[0], kNone);
  h.CheckLayout(0x1);
}

TEST(Datalight, StopAnswerEndsPowerUp) {
  SchemeHarness h;
  ASSERT_NE(h.Build(76), nullptr);
  // With this policy the failure shown in the test above ends power-up for the whole job, and
  // PowerUp returns true.
  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  V many;
  for (uint32_t b = 1; b <= 95; ++b) many.push_back(b);
  EXPECT_TRUE(h.PowerUp({{{}, {}, many, {}}}));
  EXPECT_TRUE(h.LogHas("Reserved block array too small, need:95 blocks on DUT3 \n"));
}

TEST(Datalight, NoAdjacentFreeReservedPairFailsTheDut) {
  SchemeHarness h;
  ASSERT_NE(h.Build(76), nullptr);
  V alternate;
  // Every second reserved block is bad, so 48 good ones remain, but no two of them are neighbours.
  for (uint32_t b = 4001; b < 4096; b += 2) alternate.push_back(b);  // 48 bad blocks
  EXPECT_FALSE(h.PowerUp({{{}, alternate, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x2);
  EXPECT_TRUE(h.LogHas("No two adjacent good blocks for the block map on DUT2 \n"));
}

TEST(Datalight, FourKiloBytePagesAndSetupChecks) {
  harness::Geometry g;
  // 2048 words on the default 16-bit bus make pages of 4096 bytes.
  g.mainWords = 2048;
  g.spareWords = 64;
  {
    SchemeHarness h(g);
    ASSERT_NE(h.Build(76), nullptr);
    EXPECT_FALSE(h.PowerUp({}));
    const Bytes p = MapPage(h, 0, 0);
    EXPECT_EQ(LE16(p, 22), 2048u);
    EXPECT_EQ(LE16(p, 12), 0x8012u);  // 256 KiB: code 18 with its parity bit
    // The last entry of the larger page: 32 + 4 x 1015 = 4092, four bytes before the main area
    // ends.
    EXPECT_EQ(Entry(p, 1015), kMapFree);
  }
  harness::Geometry big;
  // One block more than the device has, which is refused at Build, before any power-up.
  big.imgBlocks = 4097;
  SchemeHarness h2(big);
  const sim::HostRaise r = RaiseOf([&] { h2.Build(76); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "Image blks exceed device blks");
}

TEST(Datalight, SpecialMarkTableOn16BitDevices) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(76);
  ASSERT_NE(s, nullptr);
  // Asserted first, because the table is read through the returned pointer right after.
  ASSERT_EQ(s->HasSpecialBBmark(), 1);
  const unsigned short* t = s->GetSpecialBBmark();
  EXPECT_EQ((std::vector<unsigned short>(t, t + 7)), (std::vector<unsigned short>{3, 0, 3, 0, 0, 0, 15}));
}

TEST(Datalight, ParityBits) {
  uint16_t v16 = 0x0060;
  // 0x0060 has two ones, so bit 15 is set to make three. Whatever the target bit held before is
  // ignored, as the next case shows.
  EXPECT_TRUE(dlbmp::ParityBitInsert(v16, 1, 15));
  EXPECT_EQ(v16, 0x8060);
  uint32_t v32 = 0x80000007u;  // bit 31 replaced: 3 ones stay odd
  EXPECT_TRUE(dlbmp::ParityBitInsert(v32, 1, 31));
  EXPECT_EQ(v32, 7u);
  // A 16-bit value has no bit 16, so the call reports failure. The scheme's own InsertParityBit,
  // at the end of this test, turns such a failure into a raise.
  EXPECT_FALSE(dlbmp::ParityBitInsert(v16, 1, 16));
  // 128 KiB is 2 to the 17th; 17 is 0x11 with two ones, so its parity bit is set.
  EXPECT_EQ(dlbmp::BlockSizeCode(2048 * 64), 0x8011u);
  EXPECT_EQ(dlbmp::BlockSizeCode(512 * 32), 0x4000u);  // 16 KiB keeps the count
  SchemeHarness h;
  ASSERT_NE(h.Build(76), nullptr);
  const sim::HostRaise r = RaiseOf([&] { V3(h)->InsertParityBit(v32, 1, 32); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "parity bit location invalid");
}

class Layout : public ::testing::TestWithParam<Pattern> {};

TEST_P(Layout, KeepsTheLayoutInvariants) {
  for (uint32_t number : {76u, 210u, 212u}) {
    SchemeHarness h;
    h.ContextSet(std::string(harness::PatternName(GetParam())) + "/" + std::to_string(number));
    ASSERT_NE(h.Build(number), nullptr);
    // PowerUp's answer is not checked, as some patterns may fail a DUT; the failed ones are named
    // to the layout check.
    h.PowerUp(harness::MakePattern(GetParam(), h.Geo(), number));
    h.CheckLayout(h.FailedDuts());
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, Layout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const auto& i) { return std::string(harness::PatternName(i.param)); });

// ---- 4.1 header code ------------------------------------------------------------

// The SmartMedia layout over a 512-byte sector, byte index bits 0-7 only.
Bytes RefCode(const uint8_t* data) {
  // With eight index bits, bytes i and i + 256 feed the same line parities, so the code of 512
  // bytes is that of the two halves XORed together.
  const LineColumnParity p = LineColumnParity::Of(data, 512, 8);
  uint8_t hi = 0, lo = 0, cp = 0;
  for (int i = 7; i >= 0; --i) hi = static_cast<uint8_t>((hi << 1) | p.LP(8 + i));
  for (int i = 7; i >= 0; --i) lo = static_cast<uint8_t>((lo << 1) | p.LP(i));
  for (int i = 5; i >= 0; --i) cp = static_cast<uint8_t>((cp << 1) | p.CP(i));
  // The parities are stored inverted, the six column parities in the upper bits with the two low
  // bits set. Zeros therefore give FF FF FF. A single 1 in bit 0 of byte 0 sets the even-numbered
  // parities, 0x55 in each line byte, and gives AA AA AB.
  return {static_cast<uint8_t>(~hi), static_cast<uint8_t>(~lo),
          static_cast<uint8_t>(((~cp & 0x3F) << 2) | 3)};
}

TEST(Datalight41, HeaderCodeMatchesTheSmartMediaLayout) {
  SchemeHarness h;
  ASSERT_NE(h.Build(210), nullptr);
  auto code = [&](const Bytes& d) {
    // The scheme returns 22 bits with the upper line parities on top, then the lower ones, then
    // the column parities; the shifts bring them into the byte order of RefCode.
    const uint32_t e = V3(h)->DclEccGenerate(d.data(), 512);
    return Bytes{static_cast<uint8_t>(e >> 14), static_cast<uint8_t>(e >> 6),
                 static_cast<uint8_t>((e << 2) | 3)};
  };
  Bytes d(512, 0);
  EXPECT_EQ(code(d), (Bytes{0xFF, 0xFF, 0xFF}));
  d[0] = 1;
  uint8_t sm[3];
  // Compute256 covers only the first 256 bytes, but the second half is zero here and adds nothing
  // to the code.
  Compute256(d.data(), sm);
  EXPECT_EQ(code(d), Bytes(sm, sm + 3));
  EXPECT_EQ(code(d), (Bytes{0xAA, 0xAA, 0xAB}));
  // i * 37 repeats after 256 bytes, and two equal halves would cancel to the code of zeros. The
  // added 11 makes the second half differ.
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i * 37 + (i >> 8) * 11);
  EXPECT_EQ(code(d), RefCode(d.data()));
}

struct SpareCase {
  const char* name;
  bool wide;
  int ecc1, ecc2;  // -1: setting absent
  int headerEcc;   // -1: absent
};

class Spare41 : public ::testing::TestWithParam<SpareCase> {};

// Scheme 210 must write the same map page as 76 for the same bad blocks, apart from the status
// byte and the two code copies. The page of 76 is therefore the base on which the expected page is
// built.
TEST_P(Spare41, StatusByteAndCodeCopies) {
  const SpareCase c = GetParam();
  const harness::Geometry g = c.wide ? harness::Geometry() : Narrow();
  Bytes plain;
  {
    SchemeHarness h(g);
    ASSERT_NE(h.Build(76), nullptr);
    h.PowerUp({{V{10}, {}, {}, {}}});
    plain = MapPage(h, 0, 1);
  }
  SchemeHarness h(g);
  // The settings have to be in place before Build.
  if (c.ecc1 >= 0) h.Host().SettingSet("ECC1 store from", c.ecc1);
  if (c.ecc2 >= 0) h.Host().SettingSet("ECC2 store from", c.ecc2);
  if (c.headerEcc >= 0) h.Host().SettingSet("FlashFX: Header ECC", c.headerEcc);
  ASSERT_NE(h.Build(210), nullptr);
  h.PowerUp({{V{10}, {}, {}, {}}});
  const Bytes p = MapPage(h, 0, 1);
  Bytes expect = plain;
  if (c.headerEcc != 0) {
    // Without settings the copies start at spare bytes 12 and 8.
    const uint32_t e1 = c.ecc1 >= 0 ? c.ecc1 : 12, e2 = c.ecc2 >= 0 ? c.ecc2 : 8;
    // The status byte lands at position ecc2 - 1 of the buffer; in device
    // order on a 16-bit bus that is its pair neighbour.
    expect[2048 + ((e2 - 1) ^ (c.wide ? 1 : 0))] = 0x0F;
    const uint32_t gap = e1 > e2 ? e1 - e2 : e2 - e1;
    const Bytes code = RefCode(p.data());
    // A code is three bytes long, so copies less than three apart would overlap. With both at 20
    // neither is written, yet the status byte at 19 is.
    if (gap >= 3) {
      for (uint32_t at : {e1, e2}) std::copy(code.begin(), code.end(), expect.begin() + 2048 + at);
    }
    EXPECT_TRUE(h.LogHas("Two copies of ECC result stored from #" + std::to_string(e1) + " and #" +
                         std::to_string(e2) + " of spare area, 0 based."));
  }
  EXPECT_EQ(p, expect);
  // The same page again: the buffer is not changed a second time.
  EXPECT_EQ(MapPage(h, 0, 1), expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, Spare41,
                         ::testing::Values(SpareCase{"DefaultsX8", false, -1, -1, -1},
                                           SpareCase{"DefaultsX16", true, -1, -1, -1},
                                           SpareCase{"SamePosition", false, 20, 20, -1},
                                           SpareCase{"Moved", true, 30, 20, -1},
                                           SpareCase{"NoHeaderEcc", true, -1, -1, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Datalight41, HardwareEccLeavesOnlyTheStatusByte) {
  SchemeHarness h(Narrow());
  h.Host().SettingSet("Hardware ECC", 1);
  // The last place for a three-byte code in 64 spare bytes is 61, so 62 is dropped and the
  // position stays 12.
  h.Host().SettingSet("ECC1 store from", 62);  // beyond spare - 3: ignored
  ASSERT_NE(h.Build(210), nullptr);
  h.PowerUp({});
  const Bytes p = MapPage(h, 0, 0);
  // With hardware ECC the status byte moves to byte 3, and the places of both software copies stay
  // erased.
  EXPECT_EQ(p[2048 + 3], 0x0F);
  EXPECT_EQ(p[2048 + 12], 0xFF);
  EXPECT_EQ(p[2048 + 8], 0xFF);
  EXPECT_TRUE(h.LogHas("HW ECC will be used for the header."));
  EXPECT_TRUE(h.LogHas("Block Status is stored at #3th byte of spare area, 0 based. will be updated"));
  EXPECT_EQ(static_cast<BBMgrDatalight_v41*>(h.Scheme())->m_ecc1_pos, 12);
}

// ---- OMAP ---------------------------------------------------------------------------

TEST(DatalightOmap, OnChipEccFromTheBlockCountAndSpareByte3Cleared) {
  for (bool wide : {false, true}) {
    const harness::Geometry g = wide ? harness::Geometry() : Narrow();
    Bytes plain;
    {
      SchemeHarness h(g);
      ASSERT_NE(h.Build(76), nullptr);
      h.PowerUp({});
      plain = MapPage(h, 1, 0);
    }
    SchemeHarness h(g);
    // 60 is above the limit of 51, so the scheme warns and goes back to byte 2.
    h.Host().SettingSet("ECC store from", 60);
    BadBlockMgr* s = h.Build(212);
    ASSERT_NE(s, nullptr);
    // The answer changes at block 4: the first four blocks give 0 and the later ones, map blocks
    // included, give 15.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(s->QueryExpOnChipECCState(b), 0) << b;
    EXPECT_EQ(s->QueryExpOnChipECCState(4), 15);
    EXPECT_EQ(s->QueryExpOnChipECCState(4001), 15);
    EXPECT_TRUE(h.LogHas("WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(h.LogHas("OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    h.PowerUp({});
    Bytes expect = plain;
    // In device order the cleared byte is number 3 on either bus width; the rest of the page
    // equals that of scheme 76.
    expect[2048 + 3] = 0x00;
    EXPECT_EQ(MapPage(h, 1, 0), expect);
  }
}

}  // namespace
