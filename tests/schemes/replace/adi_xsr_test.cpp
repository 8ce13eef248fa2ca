// Scheme 172: the version 2.2 reserved-block-area layout with a skipping
// boot area in blocks 0-7, the partition list up to the first missing
// setting and the scheme's own large-page code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ByteOrder.h"
#include "schemes/replace/BBMgr_ADI_XSR.h"
#include "tests/schemes/replace/TableTestCommon.h"

namespace {

using harness::SchemeHarness;
using namespace repl1;

constexpr uint32_t kDev = 1024;
constexpr uint32_t kR = 1000;  // RBA 1000 .. 1023, the image ends there

enum class Geo { Small8, Small16, Large16 };

// Large16 keeps the Geometry defaults. Small16 overrides only the page sizes, which count words,
// so 512 + 16 words on its 16-bit bus make a page of 1024 + 32 bytes.
harness::Geometry Device(Geo g) {
  harness::Geometry geo;
  geo.devBlocks = kDev;
  geo.imgBlocks = kDev;
  geo.imageBlocks = 4;
  if (g == Geo::Small8) geo.width = 8, geo.mainWords = 512, geo.spareWords = 16, geo.pagesPerBlk = 32;
  if (g == Geo::Small16) geo.mainWords = 512, geo.spareWords = 16, geo.pagesPerBlk = 32;
  return geo;
}

// Must run before Build, which checks these values and raises on a bad one. With the defaults,
// blocks 8 to 511 form the locked area and 512 to 999 the unlocked one; a test that needs another
// value sets it again between this call and Build.
void Settings(SchemeHarness& h, uint32_t boot = 6, uint32_t unlocked = 512) {
  h.Host().SettingSet("Unlocked area: Start block", unlocked);
  h.Host().SettingSet("RBA area: Start block", kR);
  h.Host().SettingSet("RBA area: Number of blocks", kDev - kR);
  h.Host().SettingSet("BootCode SizeBlock", boot);
  h.Host().SettingSet("Partition Table Format start size", 0);
  h.Host().JobParamSet(8, 1);
}

// Start and length are given in bytes, while the table on the device counts blocks: on the
// large-page device 262144 is stored as block 2, since a block has 131072 main bytes.
void Partition(SchemeHarness& h, uint32_t k, uint32_t id, uint32_t attr, uint32_t start, uint32_t len) {
  const std::string p = "Partition " + std::to_string(k) + " ";
  h.Host().SettingSet(p + "ID", id);
  h.Host().SettingSet(p + "Attribute", attr);
  h.Host().SettingSet(p + "Start", start);
  h.Host().SettingSet(p + "Length", len);
}

// The cast is unchecked, so it holds only after Build(172) has succeeded.
BBMgr_ADI_XSR* Scheme(SchemeHarness& h) {
  return static_cast<BBMgr_ADI_XSR*>(h.Scheme());
}

// Callers ask for logical blocks from kR up, whose pages hold tables or stay erased, so the slice
// of image blocks 0 to 3 only fills the argument.
Bytes Page(SchemeHarness& h, uint32_t block, uint32_t page, int dut) {
  ImagePageInfo info = h.Slice(0, 4);
  return PageOf(h, block, page, dut, info);
}

Bytes Head(const Bytes& b, size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<long>(n));
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The 8 signature bytes are copied without a terminator, so sig needs at least 8 characters. The
// block number is that of the partner block, low byte first: 1003 gives EB 03. Bytes 12 to 19 are
// zero and the rest stays erased.
Bytes Pcb(const char* sig, uint16_t block, uint32_t mainBytes) {
  Bytes p(mainBytes, 0xFF);
  memcpy(p.data(), sig, 8);
  p[8] = 1, p[9] = 0, p[10] = static_cast<uint8_t>(block), p[11] = static_cast<uint8_t>(block >> 8);
  std::fill(p.begin() + 12, p.begin() + 20, 0);
  return p;
}

// After the 4-byte header each entry is a bad block and its replacement, both low byte first, the
// replacement counted from kR. Block 700 replaced by 1004 is {700, 4}, stored as BC 02 04 00. The
// length is not checked; a 512-byte page takes 127 entries.
Bytes Map(const std::vector<std::pair<uint16_t, uint16_t>>& e, uint32_t mainBytes) {
  Bytes p(mainBytes, 0xFF);
  p[0] = 0xFE, p[1] = 0xFC, p[2] = 1, p[3] = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    plat::PutLE16(&p[4 + 4 * i], e[i].first);
    plat::PutLE16(&p[6 + 4 * i], e[i].second);
  }
  return p;
}

// The entry count sits at byte 12 and the 16-byte entries follow from byte 16, so an empty list
// still has a signature and a count of zero.
Bytes PartPage(const std::vector<std::array<uint32_t, 4>>& e, uint32_t mainBytes) {
  Bytes p(mainBytes, 0xFF);
  memcpy(p.data(), "XSRPARTI", 8);
  p[8] = 0x00, p[9] = 0x00, p[10] = 0x01, p[11] = 0x00;
  plat::PutLE32(&p[12], static_cast<uint32_t>(e.size()));
  for (size_t i = 0; i < e.size(); ++i) {
    for (int k = 0; k < 4; ++k) plat::PutLE32(&p[16 + 16 * i + 4 * k], e[i][k]);
  }
  return p;
}

// With an address the marker and the code move back by three bytes: 0xFE is at byte 3 and the code
// at 6 to 8, instead of 0 and 3 to 5. The address goes low byte first, so 1000 * 32 = 0x7D00
// becomes 00 7D 00.
Bytes SmallSpare(const Bytes& main, bool address, uint32_t a) {
  Bytes s(16, 0xFF);
  size_t n = 0;
  if (address) {
    s[0] = static_cast<uint8_t>(a), s[1] = static_cast<uint8_t>(a >> 8), s[2] = static_cast<uint8_t>(a >> 16);
    n = 3;
  }
  s[n] = 0xFE;
  const Bytes ecc = LineColumnCode(main.data(), false);
  for (int k = 0; k < 3; ++k) s[n + 3 + k] = ecc[k];
  s[n + 6] = 0, s[n + 7] = 0;
  return s;
}

// The scheme's code read plainly: the parity bits in the order the bus
// width gives, inverted, most significant bit first.
Bytes Code(const uint8_t* data, bool wide) {
  const Parities p = ParitiesOf(data, 512);
  auto lp = [&](int i) { return p.lp[i] ? 1u : 0u; };
  auto cp = [&](int i) { return p.cp[i] ? 1u : 0u; };
  std::vector<uint32_t> bits;
  if (!wide) {
    for (int i = 11; i >= 4; --i) bits.push_back(lp(i));
    bits.push_back(cp(1)), bits.push_back(cp(0));
    for (int i = 17; i >= 12; --i) bits.push_back(lp(i));
    for (int i = 3; i >= 0; --i) bits.push_back(lp(i));
    for (int i = 5; i >= 2; --i) bits.push_back(cp(i));
  } else {
    for (int i = 13; i >= 6; --i) bits.push_back(lp(i));
    for (int i = 3; i >= 0; --i) bits.push_back(cp(i));
    for (int i = 17; i >= 14; --i) bits.push_back(lp(i));
    for (int i = 5; i >= 0; --i) bits.push_back(lp(i));
    bits.push_back(cp(5)), bits.push_back(cp(4));
  }
  Bytes e(3, 0);
  // The first bit pushed lands in bit 7 of e[0]: LP11 on the narrow bus, LP13 on the wide one.
  // Both branches push exactly 24 bits, which this loop relies on.
  for (size_t i = 0; i < 24; ++i) e[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
  for (auto& b : e) b = static_cast<uint8_t>(~b);
  return e;
}

TEST(AdiXsr, CodeOfItsGoldenSectors) {
  for (Geo g : {Geo::Small8, Geo::Large16}) {
    SchemeHarness h(Device(g));
    Settings(h);
    ASSERT_NE(h.Build(172), nullptr);
    uint8_t ecc[3];
    // All-zero data toggles no parity, so the inverted code must be three 0xFF bytes, the same as
    // an erased code field.
    const Bytes zeros(512, 0);
    Scheme(h)->GetECC(zeros.data(), ecc);
    EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xFF, 0xFF, 0xFF}));
    Bytes msg(512);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 41 + (i >> 4));
    Scheme(h)->GetECC(msg.data(), ecc);
    EXPECT_EQ(Bytes(ecc, ecc + 3), Code(msg.data(), g != Geo::Small8));
  }
}

TEST(AdiXsr, SmallPagesWithoutBadBlocks) {
  SchemeHarness h(Device(Geo::Small8));
  Settings(h);
  ASSERT_NE(h.Build(172), nullptr);
  EXPECT_TRUE(h.LogHas("m_usRBAStartNo=1000, m_usRBABlkAmount=24 m_dwBootLoaderBlks = 6"));
  EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), kR + 6);
  EXPECT_EQ(h.Scheme()->NumBlocksReadGet(), kR + 6);
  // The boot loader takes 6 of the blocks 0 to 7, so 6 and 7 are left out, and of the reserved
  // area only the six logical blocks from kR on are selected.
  for (uint32_t b : {6u, 7u, 1006u, 1023u}) EXPECT_FALSE(h.Host().SectorSelected(1, b)) << b;
  for (uint32_t b : {5u, 8u, 1000u, 1005u}) EXPECT_TRUE(h.Host().SectorSelected(1, b)) << b;
  EXPECT_FALSE(h.PowerUp({}));
  // The first four special blocks count up from the start of the reserved area, and the last two
  // count down from its end. Replacements therefore come from the blocks in between.
  const uint32_t special[6] = {1000, 1001, 1002, 1003, 1023, 1022};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(Translate(h.Scheme(), kR + k)[2], special[k]) << k;
  EXPECT_EQ(RaiseOf([&] { Translate(h.Scheme(), kR + 7); }).code, 40u);

  const Bytes upcb = Pcb("ULOCKPCH", 1003, 512), lpcb = Pcb("LOCKPCHD", 1022, 512);
  const Bytes part = PartPage({}, 512), map = Map({}, 512);
  EXPECT_EQ(Page(h, kR + 2, 0, 1), Cat(upcb, SmallSpare(upcb, true, 1000 * 32)));
  EXPECT_EQ(Page(h, kR + 2, 2, 1), Bytes(528, 0xFF));
  // The spare address is not the page's own position: page 4 of block 1002 would be 32068, but the
  // map carries 32002. The expected numbers count from block 1000 here and from block 1023 for the
  // locked tables.
  EXPECT_EQ(Page(h, kR + 2, 4, 1), Cat(map, SmallSpare(map, true, 1000 * 32 + 2)));
  EXPECT_EQ(Page(h, kR + 4, 1, 1), Cat(lpcb, SmallSpare(lpcb, true, 1023 * 32)));
  EXPECT_EQ(Page(h, kR + 4, 3, 1), Cat(part, Bytes(16, 0xFF)));
  EXPECT_EQ(Page(h, kR + 4, 31, 1), Cat(map, SmallSpare(map, false, 0)));
  for (uint32_t k : {0u, 1u, 3u, 5u}) EXPECT_EQ(Page(h, kR + k, 0, 1), Bytes(528, 0xFF)) << k;
}

TEST(AdiXsr, BootAreaSkipsAndTheAreasReplace) {
  SchemeHarness h(Device(Geo::Small8));
  Settings(h);
  ASSERT_NE(h.Build(172), nullptr);
  // DUT 0 has bad blocks in all three areas. Blocks 3 and 7 leave exactly the six good boot blocks
  // needed. Block 8 is locked and takes 1021, the first free block below the special ones at the
  // top; block 700 is unlocked and takes 1004, the first above those at the bottom.
  EXPECT_FALSE(h.PowerUp({{V{3, 7, 8, 700}, V{5}, {}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  const uint32_t boot[6] = {0, 1, 2, 4, 5, 6};
  for (uint32_t l = 0; l < 6; ++l) EXPECT_EQ(Translate(h.Scheme(), l)[0], boot[l]) << l;
  EXPECT_EQ(Translate(h.Scheme(), 8), (V{1021, 8, 8, 8}));
  EXPECT_EQ(Translate(h.Scheme(), 700), (V{1004, 700, 700, 700}));
  h.CheckLayout();
  // Maps store the replacement as an offset from kR: 1021 - 1000 = 21 and 1004 - 1000 = 4.
  const Bytes locked = Map({{8, 21}}, 512), unlocked = Map({{700, 4}}, 512), none = Map({}, 512);
  EXPECT_EQ(Head(Page(h, kR + 4, 4, 0), 512), locked);
  EXPECT_EQ(Head(Page(h, kR + 2, 4, 0), 512), unlocked);
  // The boot area's bad block 5 is in no map.
  EXPECT_EQ(Head(Page(h, kR + 4, 4, 1), 512), none);
  EXPECT_EQ(Head(Page(h, kR + 2, 4, 1), 512), none);
}

TEST(AdiXsr, TooManyBadBlocksInTheBootArea) {
  SchemeHarness h(Device(Geo::Small8));
  Settings(h);
  ASSERT_NE(h.Build(172), nullptr);
  // Three bad blocks among 0 to 7 leave five good ones for a boot loader of six, so DUT 2 fails,
  // which is bit 2 of the mask.
  EXPECT_FALSE(h.PowerUp({{{}, {}, V{1, 2, 3}, {}}}));
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas(
      "There are too many bad blocks in BootLoader Area on the device need:3 blocks of padding on DUT2 \n"));
}

TEST(AdiXsr, PartitionListAndConversion) {
  SchemeHarness h(Device(Geo::Large16));
  Settings(h);
  Partition(h, 1, 0x11, 1, 0, 131072);
  Partition(h, 2, 0x22, 2, 262144, 524288);
  Partition(h, 3, 0x33, 3, 786432, 131072);
  // Partition 4 gets no start or length, so the list must end after three entries although its ID
  // is set.
  h.Host().SettingSet("Partition 4 ID", 0x44);
  h.Host().SettingSet("Partition 4 Attribute", 4);
  h.Host().SettingSet("Partition Table Format start size", 1);
  ASSERT_NE(h.Build(172), nullptr);
  EXPECT_TRUE(h.LogHas("Partition info number is 3 \n"));
  EXPECT_TRUE(
      h.LogHas("Last partition info = 3, ID =   33, Attribute =    3, Start = C0000, m_Length = 20000, \n"));
  EXPECT_FALSE(h.PowerUp({}));
  // Starts and lengths are the byte settings divided by 131072, so 786432 becomes block 6.
  const Bytes part = PartPage({{0x11, 1, 0, 1}, {0x22, 2, 2, 4}, {0x33, 3, 6, 1}}, 2048);
  // LPCB/partition: sectors 2 and 3 are the partition page's first sector.
  const Bytes p0 = Page(h, kR + 4, 0, 2);
  EXPECT_EQ(Bytes(p0.begin() + 1024, p0.begin() + 1536), Head(part, 512));
  EXPECT_EQ(Bytes(p0.begin() + 1536, p0.begin() + 2048), Head(part, 512));
}

TEST(AdiXsr, NoPartitionSettings) {
  SchemeHarness h(Device(Geo::Small8));
  Settings(h);
  ASSERT_NE(h.Build(172), nullptr);
  EXPECT_EQ(Scheme(h)->m_partition_num, 0);
  EXPECT_TRUE(h.LogHas("Partition info number is 0 \n"));
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(Head(Page(h, kR + 4, 2, 0), 512), PartPage({}, 512));
}

TEST(AdiXsr, LargePagesFromTwoSourcePages) {
  SchemeHarness h(Device(Geo::Large16));
  Settings(h);
  ASSERT_NE(h.Build(172), nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, {}, {}, V{600}}}));
  auto spare = [](const Bytes& main) {
    Bytes s(16, 0xFF);
    s[5] = 0xFE;
    const Bytes e = Code(main.data(), true);
    std::copy(e.begin(), e.end(), s.begin() + 8);
    return s;
  };
  // Block 600 lies at or above 512, so it goes into the unlocked map with the first free block,
  // 1004, as its replacement. The page joins two source pages, each giving its first 512 bytes
  // twice: first the filled map, then an empty one.
  const Bytes map = Map({{600, 4}}, 2048), empty = Map({}, 2048);
  Bytes expect;
  for (const Bytes* s : {&map, &map, &empty, &empty}) expect = Cat(expect, Head(*s, 512));
  for (const Bytes* s : {&map, &map, &empty, &empty}) expect = Cat(expect, spare(*s));
  EXPECT_EQ(Page(h, kR + 2, 1, 3), expect);

  const Bytes upcb = Pcb("ULOCKPCH", 1003, 2048);
  const Bytes p0 = Page(h, kR + 2, 0, 3);
  EXPECT_EQ(Head(p0, 512), Head(upcb, 512));
  EXPECT_EQ(Bytes(p0.begin() + 1024, p0.begin() + 2048), Bytes(1024, 0xFF));
  EXPECT_EQ(Bytes(p0.begin() + 2048, p0.begin() + 2064), spare(upcb));
  EXPECT_EQ(Bytes(p0.begin() + 2080, p0.end()), Bytes(32, 0xFF));
  EXPECT_EQ(Page(h, kR + 2, 2, 3), Bytes(2112, 0xFF));
  EXPECT_EQ(Page(h, kR + 3, 0, 3), Bytes(2112, 0xFF));
}

TEST(AdiXsr, SmallPagesOnASixteenBitBusRepeatTheFirstSector) {
  SchemeHarness h(Device(Geo::Small16));
  Settings(h);
  ASSERT_NE(h.Build(172), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  Bytes upcb = Pcb("ULOCKPCH", 1003, 1024);
  // Only the first 512 bytes of the table are used, and the second half of the 1024-byte page
  // repeats them. Each 16-byte spare half then has just its marker at byte 5, with no address and
  // no code.
  std::copy(upcb.begin(), upcb.begin() + 512, upcb.begin() + 512);
  Bytes spare(32, 0xFF);
  spare[5] = 0xFE, spare[21] = 0xFE;
  EXPECT_EQ(Page(h, kR + 2, 0, 0), Cat(upcb, spare));
}

TEST(AdiXsr, SettingChecks) {
  // Each row changes one value from a setup that builds, so the message shows which check fired.
  // The limits are tight: 7 is one below the first block after the boot area, and 1000 is the
  // first reserved block.
  struct {
    uint32_t boot, unlocked, imgBlocks;
    const char* message;
  } cases[] = {
      {6, 7, kDev, "Start of second partition is below UBA start"},
      {6, 1000, kDev, "Start of second partition overlaps with RBA area"},
      {8, 512, kDev, "bootloader block size overlaps with XSR area"},
      {6, 512, kDev - 1, "Image blks do not end at the RBA start"},
  };
  for (const auto& c : cases) {
    harness::Geometry g = Device(Geo::Small8);
    g.imgBlocks = c.imgBlocks;
    SchemeHarness h(g);
    Settings(h, c.boot, c.unlocked);
    const sim::HostRaise r = RaiseOf([&] { h.Build(172); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.file, "BBMgr_ADI_XSR");
  }
}

TEST(AdiXsr, KeepsTheLayoutInvariants) {
  // The lists hit the edges: special blocks at both ends of the reserved area, two bad boot
  // blocks, which is the most that still leaves six, and 511 and 512 on either side of the locked
  // boundary. CheckLayout judges the result, so no addresses are spelled out.
  const harness::BadBlocks lists[] = {
      {{V{1000, 1023}, V{3, 4, 600, 601}, V{7, 511, 512, 999}, V{1001, 1002, 1022}}},
      {{{}, V{10, 20, 30, 40, 50, 60, 70, 80}, V{900, 901, 902}, V{1, 2}}},
  };
  for (const auto& bad : lists) {
    SchemeHarness h(Device(Geo::Small8));
    Settings(h);
    ASSERT_NE(h.Build(172), nullptr);
    EXPECT_FALSE(h.PowerUp(bad));
    EXPECT_EQ(h.FailedDuts(), 0);
    h.CheckLayout();
  }
}

}  // namespace
