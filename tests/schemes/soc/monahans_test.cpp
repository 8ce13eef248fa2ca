// Relocation-table schemes: the NR table in the last page of block 0, the
// replacement blocks taken from the reserve, the spare-area codes of the
// table page and the settings checks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ecc/BchM15.h"
#include "ecc/Hamming256.h"
#include "ecc/PxaParity6.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/soc/Common.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using soc1::Bytes;
using soc1::PageOf;
using soc1::RaiseOf;
using soc1::Translate;
using soc1::V;

// 2048 blocks of 64 pages with 2048 + 64 bytes per page, on an 8- or 16-bit bus.
harness::Geometry Geo(unsigned char width, uint32_t ppb = 64) {
  harness::Geometry g;
  g.devBlocks = 2048;
  g.imgBlocks = 2048;
  g.pagesPerBlk = ppb;
  g.width = width;
  g.mainWords = width == 8 ? 2048 : 1024;
  g.spareWords = width == 8 ? 64 : 32;
  g.imageBlocks = 1;
  return g;
}

// The k-th block counting down from top - 1 (or up from start) that is not bad.
uint32_t Down(const V& bad, uint32_t top, uint32_t k) {
  const std::set<uint32_t> b(bad.begin(), bad.end());
  for (uint32_t c = top; c-- > 0;) {
    if (b.count(c) == 0 && --k == 0) return c;
  }
  return 0xFFFFFFFFu;
}

// The table's head (first 4 + 4R bytes) as the device holds it.
Bytes Head(const V& bad, const V& repl, uint32_t r) {
  Bytes h(4 + 4 * r, 0xFF);
  auto put = [&](size_t at, uint32_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  h[0] = 'N', h[1] = 'R';
  put(2, static_cast<uint32_t>(bad.size()));
  for (size_t j = 0; j < bad.size(); ++j) put(4 + 4 * j, bad[j]), put(6 + 4 * j, repl[j]);
  return h;
}

// The page DUT d receives for the table page, with its head checked against
// the model and everything else against the image (spare codes aside).
void CheckTablePage(SchemeHarness& h, int d, const Bytes& deviceHead, bool eccFields) {
  const uint32_t bytes = h.Geo().PageBytes();
  const uint32_t ppb = h.Geo().pagesPerBlk;
  const soc1::PageOut out = PageOf(h, 0, ppb - 1);
  ASSERT_EQ(out.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  Bytes got = out.Of(d, bytes);
  Bytes want = soc1::ImagePage(h, 0, ppb - 1);
  const Bytes head = h.Geo().width == 16 ? soc1::SwapPairs(deviceHead) : deviceHead;
  std::copy(head.begin(), head.end(), want.begin());
  if (eccFields) {
    // The code fields are checked on their own.
    for (uint32_t i = 2048 + 32; i < 2048 + 64; ++i) got[i] = want[i];
  }
  EXPECT_EQ(got, want) << "DUT " << d;
}

struct Scheme {
  uint32_t id;
  const char* file;
  // Lines: spare size, missing R, R over range, no table space, page range, translation.
  uint16_t lines[6];
};
void PrintTo(const Scheme& s, std::ostream* os) {
  *os << s.id;
}
const Scheme kMonahans[] = {
    {108, "BBMgr_Monahans", {168, 171, 173, 175, 421, 548}},
    {201, "BBMgr_Monahans_AtmelECC", {170, 173, 175, 177, 430, 566}},
    {230, "BBMgr_Monahans_InternalECC", {169, 172, 174, 176, 422, 556}},
    {233, "BBMgr_Monahans_InternalECC_V2", {179, 182, 184, 186, 432, 579}},
    {248, "BBMgr_Monahans_with_BCH_ECC", {183, 186, 188, 190, 436, 568}},
};

class Relocation : public ::testing::TestWithParam<Scheme> {};

TEST_P(Relocation, TablesAndMapsOnBothBusWidths) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(int{width});
    SchemeHarness h(Geo(width));
    h.Host().SettingSet("MON: Number of Reserved blocks", 16);
    BadBlockMgr* s = h.Build(GetParam().id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u - 16u);
    for (uint32_t b = 2030; b < 2048; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < 2032) << b;

    const BadBlocks bad = {{{}, V{5, 2047}, V{5, 6, 100, 2040, 2041}, V{1000}}};
    EXPECT_FALSE(h.PowerUp(bad));
    h.CheckLayout();
    // 2047 is bad, so 5 goes to 2046; 2047 lies in the reserve: 0xFFFF.
    EXPECT_EQ(Translate(s, 5), (V{5, 2046, 2047, 5}));
    EXPECT_EQ(Translate(s, 100), (V{100, 100, 2045, 100}));
    EXPECT_EQ(Translate(s, 1000), (V{1000, 1000, 1000, 2047}));
    CheckTablePage(h, 0, Head({}, {}, 16), false);
    CheckTablePage(h, 1, Head({5, 2047}, {2046, 0xFFFF}, 16), false);
    CheckTablePage(h, 2, Head({5, 6, 100, 2040, 2041}, {2047, 2046, 2045, 0xFFFF, 0xFFFF}, 16), false);
    CheckTablePage(h, 3, Head({1000}, {2047}, 16), false);
    // Image pages elsewhere, the table area's other pages too.
    h.CheckImagePages(0, 1, 0, [](uint32_t b, uint32_t p) { return b != 0 || p != 63; });
  }
}

TEST_P(Relocation, ReplacementsFollowTheNextBlockSetting) {
  SchemeHarness h(Geo(16));
  h.Host().SettingSet("MON: Number of Reserved blocks", 8);
  h.Host().SettingSet("MON: Next Block of Reserved Area", 1500);
  BadBlockMgr* s = h.Build(GetParam().id);
  const V bad = {3, 7, 1497, 1499, 1700};
  EXPECT_FALSE(h.PowerUp({{bad, {}, {}, {}}}));
  V repl;
  for (uint32_t k = 1; k <= bad.size(); ++k) repl.push_back(Down(bad, 1500, k));
  EXPECT_EQ(repl, (V{1498, 1496, 1495, 1494, 1493}));
  for (size_t j = 0; j < bad.size(); ++j) EXPECT_EQ(Translate(s, bad[j])[0], repl[j]) << bad[j];
  // 1497 and 1499 lie at or above N - R = 1492, 1700 too.
  CheckTablePage(h, 0, Head(bad, {1498, 1496, 0xFFFF, 0xFFFF, 0xFFFF}, 8), false);
}

TEST_P(Relocation, TooManyBadBlocksFailTheDut) {
  SchemeHarness h(Geo(8));
  h.Host().SettingSet("MON: Number of Reserved blocks", 4);
  BadBlockMgr* s = h.Build(GetParam().id);
  const BadBlocks bad = {{V{10, 11, 12, 13}, {}, V{10, 11, 12, 13, 14}, {}}};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0x4);
  EXPECT_TRUE(h.LogHas("Found too many bad blocks: 5, on DUT2, max allowed is 4 \n"));
  // The failed DUT has no replacement (and none is read past its four).
  EXPECT_EQ(Translate(s, 14), (V{14, 14, 14, 14}));
  EXPECT_EQ(Translate(s, 13), (V{2044, 13, 13, 13}));

  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_TRUE(h.PowerUp(bad));
}

TEST_P(Relocation, ExhaustedReserveIsRefusedWhenUsed) {
  SchemeHarness h(Geo(8));
  h.Host().SettingSet("MON: Number of Reserved blocks", 2);
  h.Host().SettingSet("MON: Next Block of Reserved Area", 3);
  BadBlockMgr* s = h.Build(GetParam().id);
  EXPECT_FALSE(h.PowerUp({{V{1, 2}, {}, {}, {}}}));
  EXPECT_EQ(Translate(s, 1)[0], 0u);
  const sim::HostRaise r = RaiseOf([&] { Translate(s, 2); });
  EXPECT_EQ(r.code, 40u);
  EXPECT_EQ(r.line, GetParam().lines[5]);
  EXPECT_EQ(r.file, GetParam().file);
}

TEST_P(Relocation, SettingChecks) {
  struct Case {
    uint32_t reserved;  // 0xFFFFFFFF: not set
    uint32_t spareWords;
    int line;  // index into the scheme's lines; -1 passes
    const char* message;
  };
  const Case cases[] = {
      {16, 48, 0, "Only Large page devices supportted by this BBM now"},
      {0xFFFFFFFF, 64, 1, "Missed Special Feature 'MON: Number of Reserved blocks'"},
      {2049, 64, 2, "the value of 'MON: Number of Reserved blocks' is over range!"},
      {2048, 64, 3, "No Enough space for the BB table\n"},
      {511, 64, 3, "No Enough space for the BB table\n"},
      {510, 64, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reserved);
    harness::Geometry g = Geo(8);
    g.spareWords = c.spareWords;
    SchemeHarness h(g);
    if (c.reserved != 0xFFFFFFFF) h.Host().SettingSet("MON: Number of Reserved blocks", c.reserved);
    if (c.line < 0) {
      EXPECT_NE(h.Build(GetParam().id), nullptr);
      continue;
    }
    const sim::HostRaise r = RaiseOf([&] { h.Build(GetParam().id); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.line, GetParam().lines[c.line]);
    EXPECT_EQ(r.file, GetParam().file);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST_P(Relocation, TableAreaPagesAndRanges) {
  SchemeHarness h(Geo(8));
  h.Host().SettingSet("MON: Number of Reserved blocks", 16);
  h.Host().SettingSet("MON: Force filling FF to reserved bad block tables", 1);
  BadBlockMgr* s = h.Build(GetParam().id);
  EXPECT_FALSE(h.PowerUp({}));
  for (uint32_t p = 38; p < 64; ++p) {
    const soc1::PageOut out = PageOf(h, 0, p);
    if (p < 40) {
      EXPECT_EQ(out.Of(0, 2112), soc1::ImagePage(h, 0, p)) << p;
    } else if (p < 63) {
      EXPECT_EQ(out.mode, BadBlockMgr::DATA_MODE_COMMON) << p;
      for (auto* d : out.data) EXPECT_EQ(d, nullptr) << p;
    } else {
      EXPECT_EQ(out.Of(3, 4), (Bytes{'N', 'R', 0, 0}));
    }
  }
  for (auto [block, page] : {std::pair<uint32_t, uint32_t>{2032, 0}, {0, 64}}) {
    const sim::HostRaise r = RaiseOf([&] { PageOf(h, block, page); });
    EXPECT_EQ(r.code, 40u);
    EXPECT_EQ(r.line, GetParam().lines[4]);
  }
  (void)s;

  // With 16 pages per block there is no table area: every page is the image's.
  SchemeHarness small(Geo(8, 16));
  small.Host().SettingSet("MON: Number of Reserved blocks", 16);
  small.Host().SettingSet("MON: Force filling FF to reserved bad block tables", 1);
  ASSERT_NE(small.Build(GetParam().id), nullptr);
  EXPECT_FALSE(small.PowerUp({{V{3}, V{3}, V{3}, V{3}}}));
  small.CheckImagePages(0, 1);
}

INSTANTIATE_TEST_SUITE_P(Schemes, Relocation, ::testing::ValuesIn(kMonahans),
                         [](const ::testing::TestParamInfo<Scheme>& i) {
                           return std::to_string(i.param.id);
                         });

// ---- Spare-area codes of the table page ----------------------------------------

// The six code bytes of sector s as the table page carries them.
Bytes CodeField(const Bytes& page, uint32_t s) {
  return Bytes(page.begin() + 2048 + 40 + 6 * s, page.begin() + 2048 + 46 + 6 * s);
}

TEST(RelocationEcc, SixByteCodePerSector) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(int{width});
    SchemeHarness h(Geo(width));
    h.Host().SettingSet("MON: Number of Reserved blocks", 16);
    h.Host().SettingSet("Spare area", 4);
    ASSERT_NE(h.Build(108), nullptr);
    EXPECT_FALSE(h.PowerUp({{V{9}, {}, {}, {}}}));
    const Bytes page = PageOf(h, 0, 63).Of(0, 2112);
    CheckTablePage(h, 0, Head({9}, {2047}, 16), true);
    for (uint32_t s = 0; s < 4; ++s) {
      uint8_t ecc[6];
      ECC_Monahans_6BYTE(page.data() + 512 * s, ecc, width / 8);
      const Bytes want(ecc, ecc + 6);
      EXPECT_EQ(CodeField(page, s), width == 16 ? soc1::SwapPairs(want) : want) << s;
    }
  }
}

TEST(RelocationEcc, SmartMediaCodesAndTheirByteSwapSetting) {
  struct Case {
    unsigned char width;
    uint32_t swapSetting;  // 0xFFFFFFFF: not set
    bool exchanged;
  };
  for (const Case& c : {Case{8, 1, false}, Case{8, 0xFFFFFFFF, false}, Case{16, 0xFFFFFFFF, true},
                        Case{16, 0, true}, Case{16, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.swapSetting));
    SchemeHarness h(Geo(c.width));
    h.Host().SettingSet("MON: Number of Reserved blocks", 16);
    h.Host().SettingSet("Spare area", 1);
    if (c.swapSetting != 0xFFFFFFFF) h.Host().SettingSet("ECC Byte Swap Enable", c.swapSetting);
    ASSERT_NE(h.Build(201), nullptr);
    EXPECT_FALSE(h.PowerUp({}));
    const Bytes page = PageOf(h, 0, 63).Of(2, 2112);
    for (uint32_t s = 0; s < 4; ++s) {
      uint8_t ecc[6];
      ECC_Monahans_2_3BByte(page.data() + 512 * s, ecc);
      const Bytes want(ecc, ecc + 6);
      EXPECT_EQ(CodeField(page, s), c.exchanged ? soc1::SwapPairs(want) : want) << s;
    }
  }
}

TEST(RelocationEcc, NoSpareSettingKeepsTheImageSpare) {
  SchemeHarness h(Geo(16));
  h.Host().SettingSet("MON: Number of Reserved blocks", 16);
  h.Host().SettingSet("Spare area", 0);
  ASSERT_NE(h.Build(108), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  CheckTablePage(h, 1, Head({}, {}, 16), false);
}

// The boot-ROM code of a page in device byte order, as spare bytes 32-61
// hold it on the device.
Bytes BootRomField(const Bytes& devicePage) {
  uint8_t ecc[30];
  CalBootRomEcc(devicePage.data(), ecc);
  Bytes f(30);
  for (int m = 0; m < 30; ++m) f[m] = ecc[29 - m];
  return f;
}

TEST(RelocationEcc, OnChipRoomAndEccStatePerBlock) {
  struct Case {
    uint32_t id;
    int32_t blockCnt;  // "OMAP ECC Block Cnt"; -2: not set
    bool sixByteCode;
    int firstOn;  // first logical block answered 15
  };
  for (const Case& c : {Case{230, -2, false, 0}, Case{233, -2, true, 1}, Case{233, 0, false, 0},
                        Case{233, 3, true, 3}, Case{233, -1, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.blockCnt));
    SchemeHarness h(Geo(16));
    h.Host().SettingSet("MON: Number of Reserved blocks", 16);
    h.Host().SettingSet("Spare area", 1);
    if (c.blockCnt != -2) h.Host().SettingSet("OMAP ECC Block Cnt", static_cast<uint32_t>(c.blockCnt));
    BadBlockMgr* s = h.Build(c.id);
    ASSERT_NE(s, nullptr);
    for (int b = 0; b < 6; ++b) EXPECT_EQ(s->QueryExpOnChipECCState(b), b < c.firstOn ? 0 : 15) << b;
    EXPECT_FALSE(h.PowerUp({}));
    const Bytes page = PageOf(h, 0, 63).Of(0, 2112);
    Bytes image = soc1::ImagePage(h, 0, 63);
    for (uint32_t sec = 0; sec < 4; ++sec) {
      const uint32_t at = 2048 + 8 + 16 * sec;
      if (c.sixByteCode) {
        uint8_t ecc[6];
        ECC_Monahans_6BYTE(page.data() + 512 * sec, ecc, 2);
        EXPECT_EQ(CodeField(page, sec), soc1::SwapPairs(Bytes(ecc, ecc + 6))) << sec;
      } else {
        EXPECT_EQ(Bytes(page.begin() + at, page.begin() + at + 8), Bytes(8, 0xFF)) << sec;
        EXPECT_EQ(Bytes(page.begin() + at - 8, page.begin() + at),
                  Bytes(image.begin() + at - 8, image.begin() + at));
      }
    }
  }
}

TEST(RelocationEcc, BootRomCodeOverTheBufferOrTheDeviceOrder) {
  struct Case {
    uint32_t id;
    unsigned char width;
  };
  for (const Case& c : {Case{225, 8}, Case{225, 16}, Case{248, 8}, Case{248, 16}}) {
    SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.width));
    SchemeHarness h(Geo(c.width));
    h.Host().SettingSet("MON: Number of Reserved blocks", 16);
    h.Host().SettingSet("RBA area: Number of blocks", 16);
    if (c.id == 248) h.Host().SettingSet("Spare area", 1);  // 225 always writes it
    ASSERT_NE(h.Build(c.id), nullptr);
    EXPECT_FALSE(h.PowerUp({{{}, V{77}, {}, {}}}));
    const size_t blocks = h.Host().MemOutstandingBlocks();
    const Bytes buf = PageOf(h, 0, 63).Of(1, 2112);
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), blocks);
    const bool exchanged = c.width == 16;
    const Bytes device = exchanged ? soc1::SwapPairs(buf) : buf;
    const Bytes field(device.begin() + 2048 + 32, device.begin() + 2048 + 62);
    // 225 codes the buffer as it stands, 248 the page in device order.
    EXPECT_EQ(field, BootRomField(c.id == 225 ? buf : device));
    const Bytes image = soc1::ImagePage(h, 0, 63);
    EXPECT_EQ(Bytes(buf.begin() + 2048 + 62, buf.end()), Bytes(image.begin() + 2048 + 62, image.end()));
    EXPECT_EQ(Bytes(buf.begin() + 2048, buf.begin() + 2048 + 32),
              Bytes(image.begin() + 2048, image.begin() + 2048 + 32));
  }
}

// ---- Boot ROM reserve ---------------------------------------------------------------

TEST(BootRom, UpwardReserveFromItsStartBlock) {
  SchemeHarness h(Geo(8));
  h.Host().SettingSet("RBA area: Number of blocks", 16);
  h.Host().SettingSet("Reserved block direction", 0);
  h.Host().SettingSet("RBA area: Start block", 100);
  BadBlockMgr* s = h.Build(225);
  EXPECT_FALSE(h.PowerUp({{V{5, 100}, V{5, 101, 103}, {}, {}}}));
  EXPECT_EQ(Translate(s, 5), (V{101, 100, 5, 5}));
  EXPECT_EQ(Translate(s, 100), (V{102, 100, 100, 100}));
  EXPECT_EQ(Translate(s, 101), (V{101, 102, 101, 101}));
  EXPECT_EQ(Translate(s, 103), (V{103, 104, 103, 103}));
  // N = S + R = 116: the entries for 100 and up carry 0xFFFF.
  CheckTablePage(h, 0, Head({5, 100}, {101, 0xFFFF}, 16), true);
  CheckTablePage(h, 1, Head({5, 101, 103}, {100, 0xFFFF, 0xFFFF}, 16), true);
  // Only the device's top R blocks are deselected.
  EXPECT_TRUE(h.Host().SectorSelected(1, 100));
  EXPECT_FALSE(h.Host().SectorSelected(1, 2032));
  EXPECT_EQ(s->NumBlocksProgGet(), 2032u);
  // The table area of block 0 stays the image's.
  h.CheckImagePages(0, 1, 0, [](uint32_t b, uint32_t p) { return b != 0 || p != 63; });
}

TEST(BootRom, PresetStartAndTopOfTheReserve) {
  struct Case {
    int32_t start;       // -1: not set
    uint32_t direction;  // 2: not set
    uint32_t bad;
    uint32_t replacement;
    uint16_t field;
  };
  // 4096 blocks: R preset 81 and S = 4015 whatever R the setting gives.
  for (const Case& c :
       {Case{-1, 2, 7, 4095, 4095}, Case{-1, 0, 7, 4015, 4015}, Case{4090, 0, 7, 4090, 4090},
        Case{4090, 1, 7, 4095, 4095}, Case{1000, 1, 7, 1029, 1029}, Case{1000, 5, 1001, 1000, 0xFFFF}}) {
    SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.direction));
    harness::Geometry g = Geo(8);
    g.devBlocks = g.imgBlocks = 4096;
    SchemeHarness h(g);
    h.Host().SettingSet("RBA area: Number of blocks", 30);
    if (c.start >= 0) h.Host().SettingSet("RBA area: Start block", static_cast<uint32_t>(c.start));
    if (c.direction != 2) h.Host().SettingSet("Reserved block direction", c.direction);
    BadBlockMgr* s = h.Build(225);
    EXPECT_FALSE(h.PowerUp({{V{c.bad}, {}, {}, {}}}));
    EXPECT_EQ(Translate(s, c.bad)[0], c.replacement);
    CheckTablePage(h, 0, Head({c.bad}, {c.field}, 30), true);
  }
}

TEST(BootRom, SettingChecks) {
  struct Case {
    uint32_t reserved;  // 0xFFFFFFFF: not set
    uint16_t line;
    const char* message;
  };
  for (const Case& c : {Case{0xFFFFFFFF, 170, "Missed Special Feature 'RBA area: Number of blocks'"},
                        Case{2049, 172, "the value of 'RBA area: Number of blocks' is over range!"},
                        Case{511, 173, "No Enough space for the BB table\n"}}) {
    SchemeHarness h(Geo(16));
    h.Host().SettingSet("MON: Number of Reserved blocks", 16);
    if (c.reserved != 0xFFFFFFFF) h.Host().SettingSet("RBA area: Number of blocks", c.reserved);
    const sim::HostRaise r = RaiseOf([&] { h.Build(225); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.file, "BBMgr_BootRom");
    EXPECT_EQ(r.message, c.message);
  }
  // The code reads 2080 bytes: a 512 + 64-byte page is refused.
  harness::Geometry g = Geo(8);
  g.mainWords = 512;
  for (uint32_t id : {225u, 248u}) {
    SchemeHarness h(g);
    h.Host().SettingSet("MON: Number of Reserved blocks", 16);
    h.Host().SettingSet("RBA area: Number of blocks", 16);
    h.Host().SettingSet("Spare area", 1);
    const sim::HostRaise r = RaiseOf([&] { h.Build(id); });
    EXPECT_EQ(r.code, 553u) << id;
    EXPECT_EQ(r.message, "Only Large page devices supportted by this BBM now") << id;
  }
}

TEST(RelocationEcc, CodesStayInsideTheSpareOfALargerPage) {
  // 4096 main bytes with the 64-byte spare: the codes of sectors 0 to 3 fill
  // it; sectors 4 to 7 have no room and get none.
  harness::Geometry g = Geo(8);
  g.mainWords = 4096;
  SchemeHarness h(g);
  h.Host().SettingSet("MON: Number of Reserved blocks", 16);
  h.Host().SettingSet("Spare area", 1);
  ASSERT_NE(h.Build(108), nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  const Bytes page = PageOf(h, 0, 63).Of(0, 4160);
  for (uint32_t s = 0; s < 4; ++s) {
    uint8_t ecc[6];
    ECC_Monahans_6BYTE(page.data() + 512 * s, ecc, 1);
    EXPECT_EQ(Bytes(page.begin() + 4096 + 40 + 6 * s, page.begin() + 4096 + 46 + 6 * s), Bytes(ecc, ecc + 6));
  }
  EXPECT_EQ(page.size(), 4160u);
}

}  // namespace
