// FlashFX 3.3 and Tera schemes 206, 208 and 263: header blocks, replacements
// from the reserve, the "dBBM5.00" header and the header pages' spare.
#include <gtest/gtest.h>

#include <string>

#include "ecc/Hamming512.h"
#include "schemes/ftl/BBMgr_Datalight_FlashFX_Tera.h"
#include "schemes/ftl/BBMgr_Datalight_v33.h"
#include "schemes/ftl/DatalightHeader.h"
#include "tests/schemes/ftl/Common.h"

namespace {

using namespace ftl1;
using harness::Pattern;
using harness::SchemeHarness;

// The tests' device has 4096 blocks, 0 to 4095, so B - 1 is its top block and B - 2 the one below.
constexpr uint32_t B = 4096;
// Set in a table entry whose block holds a header: 0x10000FFF marks block 4095. A plain number is
// a bad block.
constexpr uint32_t kHdr = 0x10000000u;

// The device with two pages per block, so the whole image fits the host.
harness::Geometry TwoPages(uint32_t width = 16) {
  // With two pages per block the image of 4096 blocks takes 4096 x 2 x 2112 bytes, about 17 MB.
  // Both widths give 2112-byte pages, so the tests can use spare offset 2048 for either.
  harness::Geometry g;
  g.pagesPerBlk = 2;
  g.imageBlocks = B;
  if (width == 8) {
    g.mainWords = 2048;
    g.spareWords = 64;
    g.width = 8;
  }
  return g;
}

// Header page of a DUT in device order, and the raw buffer.
Bytes HeaderPage(SchemeHarness& h, uint32_t logical, int dut, uint32_t page = 0) {
  // A 16-bit device's buffer has its byte pairs exchanged; undoing that lets the text and
  // little-endian fields be read at their device offsets.
  return Unswap(PageOf(h, logical, page)[dut], h.Geo().width == 16);
}

const uint8_t* ImagePage(SchemeHarness& h, uint32_t block, uint32_t page) {
  // The result points into the host's image in buffer order, so on a 16-bit device it compares
  // directly with PageOf but needs Unswap before it is compared with HeaderPage.
  return h.Host().Image().data() + (uint64_t{block} * h.Geo().pagesPerBlk + page) * h.Geo().PageBytes();
}

uint32_t Entry(const Bytes& p, uint32_t i) {
  // The table starts at byte 48. Entry i describes physical block 4095 - i, so entry 2, at byte
  // 56, tells what became of block 4093.
  return LE32(p, 48 + 4 * i);
}

TEST(Datalight33, HeaderOfADeviceWithoutBadBlocks) {
  SchemeHarness h(TwoPages());
  BadBlockMgr* s = h.Build(206);
  ASSERT_NE(s, nullptr);
  h.Host().SettingSet("Serial Number", 0x12345678);  // read at Initialize only
  // 96 is the limit scheme 206 takes without a setting; it puts the start of the reserved area at
  // 4096 - 96 = 4000.
  EXPECT_EQ(s->m_blk_bad_max, 96u);
  // The image's blocks from 4000 up are deselected except 4094, which has to stay selected because
  // the header is programmed through it.
  for (uint32_t b = 3990; b < B; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 4000 || b == 4094) << b;
  EXPECT_TRUE(
      h.LogHas("Please note the blocks from #4000 to #4095 of data file will be truncated as this is bad "
               "block reserved "
               "area!\n"));
  // PowerUp returns false when the host goes on and true when a failure stops it.
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(s->NumBlocksProgGet(), B);
  EXPECT_EQ(Translate(s, 4094), (V{4094, 4094, 4094, 4094}));
  EXPECT_EQ(Translate(s, 7), (V{7, 7, 7, 7}));

  const Bytes p = HeaderPage(h, 4094, 1);
  EXPECT_EQ(std::string(p.begin(), p.begin() + 8), "dBBM5.00");
  EXPECT_EQ(LE32(p, 8), 0u);
  EXPECT_EQ(LE32(p, 12), 12u);
  EXPECT_EQ(LE16(p, 16), 2u);
  EXPECT_EQ(p[18], 11);
  EXPECT_EQ(p[19], 0);
  // 98 is the 96 reserved blocks plus the two header blocks, and 3998 below is 4096 - 98.
  EXPECT_EQ(LE16(p, 20), 98u);
  EXPECT_EQ(LE16(p, 22), 0u);
  EXPECT_EQ(LE32(p, 24), 3998u);
  EXPECT_EQ(LE32(p, 28), 98u);
  EXPECT_EQ(LE32(p, 32), 1u);
  EXPECT_EQ(LE32(p, 36), 4095u);
  // Still zero, although the serial number was set after Build.
  EXPECT_EQ(LE32(p, 40), 0u);
  EXPECT_EQ(Entry(p, 0), kHdr + 4095);
  EXPECT_EQ(Entry(p, 1), kHdr + 4094);
  for (uint32_t i = 2; i < 98; ++i) ASSERT_EQ(Entry(p, i), 0xFFFFFFFFu) << i;
  // The 98 entries end at 48 + 4 x 98 = 440, which is also the length the CRC covers.
  for (uint32_t i = 440; i < 2048; ++i) ASSERT_EQ(p[i], 0xFF) << i;
  // The CRC covers the header with its own four bytes zero.
  Bytes z(p.begin(), p.begin() + 440);
  z[44] = z[45] = z[46] = z[47] = 0;
  EXPECT_EQ(LE32(p, 44), dlhdr::Crc32(z.data(), 440));
  // The published check value of CRC-32 pins the function itself; the comparison above would also
  // hold if header and test shared a wrong one.
  EXPECT_EQ(dlhdr::Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);

  // The header page keeps the image's spare; page 1 is the image's page.
  const Bytes raw = PageOf(h, 4094, 0)[1];
  EXPECT_TRUE(std::equal(raw.begin() + 2048, raw.end(), ImagePage(h, 4094, 0) + 2048));
  EXPECT_EQ(PageOf(h, 4094, 1)[2], Bytes(ImagePage(h, 4094, 1), ImagePage(h, 4094, 1) + 2112));
  // Pairs exchanged in the buffer.
  EXPECT_EQ(raw[0], 'B');
  EXPECT_EQ(raw[1], 'd');
}

// One set of bad blocks on DUT 0 and the layout it must give: where the header and the next header
// land, how the table begins, and one translation.
struct BadCase {
  const char* name;
  uint32_t number;
  V bad;
  uint32_t header, next;
  V entries;             // first entries
  uint32_t logical, to;  // a translation on DUT 0
};

class HeaderBlocks : public ::testing::TestWithParam<BadCase> {};

TEST_P(HeaderBlocks, FollowTheBadBlocks) {
  const BadCase& c = GetParam();
  SchemeHarness h(TwoPages());
  // Scheme 263 refuses to build without this setting, so it is given for both schemes.
  h.Host().SettingSet("ECC store from", 32);
  BadBlockMgr* s = h.Build(c.number);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{c.bad, {}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  // The logical block that carries the header is the last one for 263 and the last but one for
  // 206.
  const uint32_t hl = c.number == 263 ? B - 1 : B - 2;
  EXPECT_EQ(Translate(s, hl)[0], c.header);
  EXPECT_EQ(Translate(s, c.logical)[0], c.to);
  const Bytes p = HeaderPage(h, hl, 0);
  // Only the low 24 bits of the field are compared here.
  EXPECT_EQ(LE32(p, 36) & 0xFFFFFF, c.next);
  for (size_t i = 0; i < c.entries.size(); ++i)
    EXPECT_EQ(Entry(p, static_cast<uint32_t>(i)), c.entries[i]) << i;
  h.CheckLayout();
}

// In ImageAndReservedBad the headers take 4095 and 4094, and replacements run down from 4093.
// Block 10 goes to 4093; 4092 is bad, is passed over and is entered under its own number; block 20
// goes to 4091. With 4095 bad the header pair moves down by one: 206 puts the current header on
// the lower block of the pair, 263 on the upper.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderBlocks,
    ::testing::Values(
        BadCase{"TopBad", 206, V{4095}, 4093, 4094, V{4095, kHdr + 4094, kHdr + 4093, 0xFFFFFFFFu}, 4094,
                4093},
        BadCase{"ImageBad", 206, V{10}, 4094, 4095, V{kHdr + 4095, kHdr + 4094, 10, 0xFFFFFFFFu}, 10, 4093},
        BadCase{"ImageAndReservedBad", 206, V{10, 20, 4092}, 4094, 4095,
                V{kHdr + 4095, kHdr + 4094, 10, 4092, 20}, 20, 4091},
        BadCase{"Tera", 263, V{10}, 4095, 4094, V{kHdr + 4095, kHdr + 4094, 10}, 10, 4093},
        BadCase{"TeraTopBad", 263, V{4095}, 4094, 4093, V{4095, kHdr + 4094, kHdr + 4093}, 4095, 4094}),
    [](const auto& i) { return std::string(i.param.name); });

// The reserve size r and the header's logical block hl follow from the setting and the image
// length. A limit of 5000 gives 206 its default of 96, while 20 is taken as it is; 263 defaults to
// 80. A maxAllowed of 0 leaves the setting out.
TEST(Datalight33, ReserveSettingAndShortImage) {
  struct Case {
    uint32_t number, maxAllowed, img;
    uint32_t r, hl;
  };
  for (const Case& c : {Case{206, 5000, B, 96, 4094}, Case{206, 20, B, 20, 4094}, Case{263, 0, B, 80, 4095},
                        Case{206, 0, 4000, 96, 3998}, Case{263, 0, 4000, 80, 3999}}) {
    harness::Geometry g = TwoPages();
    g.imgBlocks = c.img;
    SchemeHarness h(g);
    if (c.maxAllowed != 0) h.Host().SettingSet("BB: max allowed", c.maxAllowed);
    h.Host().SettingSet("ECC store from", 32);
    BadBlockMgr* s = h.Build(c.number);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_blk_bad_max, c.r);
    if (c.img < B) {
      EXPECT_TRUE(
          h.LogHas("WARNNING!!!!Only #4000 blocks had been supported by the algo while this chips has "
                   "#4096 blocks, Please note the block#" +
                   std::to_string(c.hl) +
                   "th within your data file have to be empty, otherwise this BBM CANNOT work "
                   "properly!\n"));
    }
    // For the 4000-block images this covers no block, since B - r is already 4000 or 4016.
    for (uint32_t b = B - c.r; b < c.img; ++b) ASSERT_EQ(h.Host().SectorSelected(1, b), b == c.hl) << b;
    EXPECT_FALSE(h.PowerUp({}));
    // A short image moves only the logical header block: 3998 still lands on physical 4094.
    EXPECT_EQ(Translate(s, c.hl)[0], c.number == 263 ? B - 1 : B - 2);
    EXPECT_EQ(LE16(HeaderPage(h, c.hl, 0), 20), c.r + 2);
  }
}

TEST(Datalight33, ReplacementsBelowTheReserveFailTheDut) {
  SchemeHarness h(TwoPages());
  h.Host().SettingSet("BB: max allowed", 4);
  h.Host().SettingSet("ECC store from", 32);
  BadBlockMgr* s = h.Build(263);
  ASSERT_NE(s, nullptr);
  // Header 4095, next header 4094, replacements 4093 and 4092; the next
  // would be image block 4091.
  EXPECT_FALSE(h.PowerUp({{{}, {}, V{10, 11, 12, 13}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Reserved area too small for the bad blocks at dut2"));
  // Block 10 took 4093, so 11 gets 4092, the lowest reserved block; 12 finds none left and is
  // placed nowhere.
  EXPECT_EQ(Translate(s, 11), (V{11, 11, 4092, 11}));
  EXPECT_EQ(Translate(s, 12)[2], kNone);
  const Bytes p = HeaderPage(h, B - 1, 2);
  EXPECT_EQ(Entry(p, 2), 10u);
  EXPECT_EQ(Entry(p, 3), 11u);
  EXPECT_EQ(Entry(p, 4), 0xFFFFFFFFu);
}

// A reserve of four with three bad blocks leaves one good block, too few for the pair. First only
// 4092 is good and the search for the next header fails; then only 4095 is good and the search for
// the header itself fails.
TEST(Datalight33, NoRoomForTheHeaderPairFailsTheDut) {
  SchemeHarness h(TwoPages());
  h.Host().SettingSet("BB: max allowed", 4);
  ASSERT_NE(h.Build(206), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{4093, 4094, 4095}, {}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x1);
  EXPECT_TRUE(h.LogHas("FAILED to found m_HeaderPhyBlockNext at dut0"));
  // Under the Stop policy the same kind of failure ends power-up, so PowerUp now returns true.
  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_TRUE(h.PowerUp({{{}, V{4092, 4093, 4094}, {}, {}}}));
  EXPECT_TRUE(h.LogHas("FAILED to found m_HeaderPhyBlock at dut1"));
}

// ---- Spare content -------------------------------------------------------------

Bytes Code(const uint8_t* sector) {
  // The sector's code is stored inverted, low byte first, and the top byte of the 32-bit value is
  // dropped.
  const uint32_t e = ~NANDCalcSwEcc(sector, 512);
  return {static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>(e >> 16)};
}

TEST(Datalight33, Bcm5892TagsAndCodes) {
  for (uint32_t width : {8u, 16u}) {
    SCOPED_TRACE(width);
    SchemeHarness h(TwoPages(width));
    // An erased image makes the spare bytes the scheme leaves alone read 0xFF, which the last
    // check relies on.
    h.Host().ImageSet(Bytes(size_t{B} * 2 * 2112, 0xFF));
    ASSERT_NE(h.Build(208), nullptr);
    EXPECT_TRUE(h.LogHas("ECC result store from #32 byte of spare area, 0 based.\n"));
    EXPECT_FALSE(h.PowerUp({}));
    const Bytes p = HeaderPage(h, B - 2, 3);
    const Bytes spare(p.begin() + 2048, p.end());
    EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 6), (Bytes{0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12}));
    for (uint32_t s = 0; s < 4; ++s) {
      // Four codes of three bytes from byte 32 fill 32 to 43; the two tag code bytes follow at 44.
      EXPECT_EQ(Bytes(spare.begin() + 32 + 3 * s, spare.begin() + 35 + 3 * s), Code(p.data() + 512 * s)) << s;
    }
    EXPECT_EQ(Bytes(spare.begin() + 44, spare.begin() + 46), (Bytes{0xC2, 0xC2}));
    EXPECT_EQ(Bytes(spare.begin() + 46, spare.end()), Bytes(18, 0xFF));
  }
}

TEST(Datalight33, Bcm5892PositionSettingAndSmallPages) {
  {
    SchemeHarness h(TwoPages(8));
    // From 52 the four codes would fill bytes 52 to 63 and leave no spare byte for the tag code.
    h.Host().SettingSet("ECC store from", 52);
    ASSERT_NE(h.Build(208), nullptr);
    EXPECT_TRUE(h.LogHas("WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n"));
  }
  SchemeHarness h(TwoPages(8));
  h.Host().SettingSet("ECC store from", 51);
  ASSERT_NE(h.Build(208), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  const Bytes p = HeaderPage(h, B - 2, 0);
  // The last code ends at spare byte 62; the tag code's first byte fits,
  // its second would lie past the page.
  EXPECT_EQ(Bytes(p.begin() + 2048 + 60, p.begin() + 2048 + 63), Code(p.data() + 1536));
  EXPECT_EQ(p.size(), 2112u);
}

TEST(Datalight33, TeraTagsCodesAndMissingSetting) {
  {
    SchemeHarness h(TwoPages());
    const sim::HostRaise r = RaiseOf([&] { h.Build(263); });
    EXPECT_EQ(r.code, 545u);
    EXPECT_EQ(r.message, "<<ECC store from>> missed, check Database !!!");
  }
  SchemeHarness h(TwoPages());
  h.Host().SettingSet("ECC store from", 20);
  ASSERT_NE(h.Build(263), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  const Bytes p = HeaderPage(h, B - 1, 0);
  const Bytes spare(p.begin() + 2048, p.end());
  // The image page is unswapped too, so that both sides are in device order.
  const Bytes image = Unswap(Bytes(ImagePage(h, B - 1, 0), ImagePage(h, B - 1, 0) + 2112), true);
  EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 6), (Bytes{0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12}));
  for (uint32_t s = 0; s < 4; ++s) {
    EXPECT_EQ(Bytes(spare.begin() + 20 + 3 * s, spare.begin() + 23 + 3 * s), Code(p.data() + 512 * s)) << s;
  }
  // The tag code sits at 44 even though the sector codes, starting at 20, end at 31.
  EXPECT_EQ(Bytes(spare.begin() + 44, spare.begin() + 46), (Bytes{0xC2, 0xC2}));
  // Bytes the scheme does not write keep the image's spare.
  EXPECT_EQ(spare[6], image[2048 + 6]);
  EXPECT_EQ(spare[50], image[2048 + 50]);
}

class HeaderLayout : public ::testing::TestWithParam<Pattern> {};

TEST_P(HeaderLayout, KeepsTheLayoutInvariants) {
  harness::Geometry g;
  g.pagesPerBlk = 2;
  for (uint32_t number : {206u, 208u, 263u}) {
    SchemeHarness h(g);
    h.ContextSet(std::string(harness::PatternName(GetParam())) + "/" + std::to_string(number));
    h.Host().SettingSet("ECC store from", 32);
    ASSERT_NE(h.Build(number), nullptr);
    // The result is not checked, since a pattern may leave a DUT without a layout; the mask of
    // failed DUTs goes to the layout check instead.
    h.PowerUp(harness::MakePattern(GetParam(), h.Geo(), number));
    h.CheckLayout(h.FailedDuts());
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, HeaderLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const auto& i) { return std::string(harness::PatternName(i.param)); });

}  // namespace
